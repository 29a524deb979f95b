import { describe, expect, it } from "vitest";
import { ExportWarnings, classifyWarning, materialWarnings } from "./warnings";

describe("ExportWarnings", () => {
  it("keeps the first warning per code and subject", () => {
    const w = new ExportWarnings();
    w.add("MEDIA_UNRESOLVED", "a", "m1");
    w.add("MEDIA_UNRESOLVED", "b", "m1");
    w.add("MEDIA_UNRESOLVED", "c", "m2");
    w.add("SETTINGS_DROPPED", "x");
    w.add("SETTINGS_DROPPED", "y");
    w.add("SETTINGS_DROPPED", "z", "");
    expect(w.list).toEqual([
      { code: "MEDIA_UNRESOLVED", message: "a", subject: "m1" },
      { code: "MEDIA_UNRESOLVED", message: "c", subject: "m2" },
      { code: "SETTINGS_DROPPED", message: "x" },
    ]);
    expect(w.length).toBe(3);
  });

  it("picks the first warning of each material code", () => {
    const list = [
      { code: "SPEED_DROPPED", message: "1", subject: "c1" },
      { code: "COLOR_DROPPED", message: "2" },
      { code: "SPEED_DROPPED", message: "3", subject: "c2" },
      { code: "MEDIA_UNRESOLVED", message: "4" },
    ];
    expect(materialWarnings(list)).toEqual([list[0], list[3]]);
  });

  it.each([
    ["LAYERS_FLATTENED", "material"],
    ["UNSUPPORTED_VERSION", "material"],
    ["NOT_IMPLEMENTED", "material"],
    ["COLOR_DROPPED", "inherent"],
    ["TRANSFORM_APPROXIMATED", "inherent"],
    ["ANYTHING_ELSE", "inherent"],
  ])("classifies %s as %s", (code, cls) => {
    expect(classifyWarning(code)).toBe(cls);
  });
});
