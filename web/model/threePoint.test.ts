import { describe, expect, test } from "vitest";
import { WrenlyError } from "./errors";
import type { PoolMedia } from "./media";
import { resolvePlacement, type PlacementRequest } from "./threePoint";

const clip25: PoolMedia = {
  id: "m",
  info: {
    durationSec: 1,
    hasVideo: true,
    hasAudio: false,
    width: 16,
    height: 16,
    frameRate: { num: 24, den: 1 },
    isVfr: false,
    nbFrames: 25,
  },
  ptsTable: null,
};
const settings = { frameRate: { num: 24, den: 1 } };
const req = (p: Partial<PlacementRequest>): PlacementRequest => ({
  media: clip25,
  settings,
  seqIn: null,
  seqOutExcl: null,
  srcIn: 0,
  ...p,
});

describe("resolvePlacement", () => {
  test.each([
    ["no edit point", req({}), { error: "no edit point — set a mark or park the playhead" }],
    // Checked in order: a negative in and a source past the end give the first error.
    ["edit point before 0", req({ seqIn: -1, srcIn: 99 }), { error: "the edit point is before the start of the sequence" }],
    ["source in past the end", req({ seqIn: 0, srcIn: 25 }), { error: "the source in point is past the end of the media" }],
    ["empty source range", req({ seqIn: 0, srcIn: 10, srcOutExcl: 10 }), { error: "the source range is empty" }],
    [
      "empty source range beats empty sequence range",
      req({ seqIn: 5, seqOutExcl: 5, srcIn: 3, srcOutExcl: 2 }),
      { error: "the source range is empty" },
    ],
    ["back-timed with too little room", req({ seqOutExcl: 10 }), { error: "the source is longer than the room before the out point" }],
    ["empty sequence range", req({ seqIn: 10, seqOutExcl: 10 }), { error: "the sequence range is empty" }],
    ["back-timed", req({ seqOutExcl: 100 }), { recStart: 75, recDur: 25, srcIn: 0 }],
    ["back-timed exactly to 0", req({ seqOutExcl: 25 }), { recStart: 0, recDur: 25, srcIn: 0 }],
    ["both marks: the sequence range wins", req({ seqIn: 100, seqOutExcl: 110 }), { recStart: 100, recDur: 10, srcIn: 0 }],
    ["both marks: a short source stays short", req({ seqIn: 100, seqOutExcl: 200, srcIn: 20 }), { recStart: 100, recDur: 5, srcIn: 20 }],
    ["only an in", req({ seqIn: 7, srcIn: 5, srcOutExcl: 9 }), { recStart: 7, recDur: 4, srcIn: 5 }],
    ["negative source in is 0", req({ seqIn: 0, srcIn: -5 }), { recStart: 0, recDur: 25, srcIn: 0 }],
    ["source out past the end is the end", req({ seqIn: 0, srcIn: 20, srcOutExcl: 99 }), { recStart: 0, recDur: 5, srcIn: 20 }],
    ["null source out is the end", req({ seqIn: 0, srcIn: 20, srcOutExcl: null }), { recStart: 0, recDur: 5, srcIn: 20 }],
  ])("%s", (_n, request, expected) => {
    expect(resolvePlacement(request)).toEqual(expected);
  });

  test("a conformed count uses the media's rate", () => {
    const m50 = { ...clip25, info: { ...clip25.info, frameRate: { num: 48, den: 1 }, nbFrames: 48 } };
    expect(resolvePlacement(req({ media: m50, seqIn: 0 }))).toEqual({ recStart: 0, recDur: 24, srcIn: 0 });
  });

  test("VFR media without a table throws", () => {
    const vfr = { ...clip25, info: { ...clip25.info, isVfr: true } };
    expect(() => resolvePlacement(req({ media: vfr, seqIn: 0 }))).toThrowError(WrenlyError);
  });
});
