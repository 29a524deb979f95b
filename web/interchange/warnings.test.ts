import { describe, expect, it } from "vitest";
import { ExportWarnings, MATERIAL_WARNING_CODES, classifyWarning, materialWarnings } from "./warnings";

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

  it("classifies every code the writers and the importer use", () => {
    const material =
      "BAD_CLIPITEM EXOTIC_RATE GAP_DROPPED KEYFRAMES_DROPPED LAYERS_FLATTENED MALFORMED MEDIA_UNRESOLVED NO_SEQUENCE OVERLAP_DROPPED SPEED_DROPPED TRANSFORM_DROPPED TRANSITIONS_DROPPED UNSUPPORTED_VERSION NOT_IMPLEMENTED";
    const inherent =
      "COLOR_DROPPED DELIVERABLES_DROPPED EFFECTS_DROPPED GAIN_DROPPED LINKS_DROPPED MARKERS_DROPPED MEDIA_OFFLINE MIXED_RATES MULTICAM_FLATTENED NAME_SANITIZED NESTED_FLATTENED OPACITY_DROPPED RATE_ASSUMED REEL_TRUNCATED SETTINGS_DROPPED TRACK_STATE_DROPPED TRANSFORM_APPROXIMATED TRANSITIONS_APPROXIMATED UNSUPPORTED_FEATURE ANYTHING_ELSE";
    for (const code of material.split(" ")) expect([code, classifyWarning(code)]).toEqual([code, "material"]);
    for (const code of inherent.split(" ")) expect([code, classifyWarning(code)]).toEqual([code, "inherent"]);
    expect(MATERIAL_WARNING_CODES.size).toBe(14);
  });
});
