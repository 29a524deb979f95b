import { describe, expect, it } from "vitest";
import {
  behaviorProfileById,
  DEFAULT_BEHAVIOR,
  DEFAULT_PROFILE_ID,
  effectiveBehavior,
  isKeymapProfileId,
  keymapProfileIds,
  listBehaviorProfiles,
  resolveProfileId,
} from "./behavior";

describe("behaviour profiles", () => {
  it("lists the four personalities in order with their labels and behaviours", () => {
    expect(keymapProfileIds).toEqual(["finalcut", "premiere", "avid", "resolve"]);
    const table = listBehaviorProfiles().map((p) => [p.id, p.label, p.shortLabel, { ...p.behavior }]);
    expect(table).toEqual([
      [
        "finalcut",
        "Final Cut Pro",
        "FCP",
        { ...DEFAULT_BEHAVIOR, dragDropMode: "splice", dragInsertToggle: false, deleteRipples: true, defaultTrim: "ripple" },
      ],
      ["premiere", "Adobe Premiere Pro", "PPro", { ...DEFAULT_BEHAVIOR }],
      [
        "avid",
        "Avid Media Composer",
        "Avid",
        {
          ...DEFAULT_BEHAVIOR,
          dragClips: false,
          dragInsertToggle: false,
          snappingDefault: false,
          marqueeSelect: false,
          defaultTrim: "ripple",
          shuttleRates: [1, 2, 3, 5, 8],
        },
      ],
      ["resolve", "DaVinci Resolve", "Resolve", { ...DEFAULT_BEHAVIOR, dragInsertToggle: false }],
    ]);
    expect({ ...DEFAULT_BEHAVIOR }).toEqual({
      dragClips: true,
      dragDropMode: "overwrite",
      dragInsertToggle: true,
      deleteRipples: false,
      snappingDefault: true,
      marqueeSelect: true,
      defaultTrim: "resize",
      shuttleRates: [1, 2, 4, 8, 16],
      transitionSeconds: 1,
    });
  });

  it("falls back to premiere for an empty or unknown id", () => {
    expect(DEFAULT_PROFILE_ID).toBe("premiere");
    for (const id of ["", "vegas", "Premiere", null, undefined]) {
      expect(resolveProfileId(id)).toBe("premiere");
      expect(behaviorProfileById(id).id).toBe("premiere");
    }
    expect(resolveProfileId("avid")).toBe("avid");
    expect(isKeymapProfileId("resolve")).toBe(true);
    expect(isKeymapProfileId("toString")).toBe(false);
  });

  it("segment modes override drags and deletes", () => {
    const avid = behaviorProfileById("avid");
    expect(effectiveBehavior(avid, "off")).toBe(avid.behavior);
    expect(effectiveBehavior(avid, "splice")).toEqual({
      ...avid.behavior,
      dragClips: true,
      dragInsertToggle: false,
      dragDropMode: "splice",
      deleteRipples: true,
    });
    const finalcut = behaviorProfileById("finalcut");
    expect(effectiveBehavior(finalcut, "overwrite")).toEqual({
      ...finalcut.behavior,
      dragDropMode: "overwrite",
      deleteRipples: false,
    });
  });
});
