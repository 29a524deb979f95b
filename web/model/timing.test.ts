import { describe, expect, test } from "vitest";
import { WrenlyError } from "./errors";
import type { MediaInfo, PoolMedia } from "./media";
import type { Rational } from "./rational";
import {
  assertConformable,
  availableRecFrames,
  headHandle,
  mediaFrameCount,
  needsConform,
  recordFramesForSource,
  sameMediaRate,
  sequenceFrameSeconds,
  sourceEndExclusive,
  sourceFrameAt,
  sourceFrameAtSeconds,
  sourceFrameSeconds,
  sourceRange,
  speedOffset,
  tailHandle,
} from "./timing";

function media(
  rate: Rational,
  nbFrames: number | null,
  extra: Partial<MediaInfo> = {},
  ptsTable: number[] | null = null,
  id = "m1",
): PoolMedia {
  return {
    id,
    info: {
      durationSec: 10,
      hasVideo: true,
      hasAudio: false,
      width: 16,
      height: 16,
      frameRate: rate,
      isVfr: false,
      nbFrames,
      ...extra,
    },
    ptsTable,
  };
}

const at24 = { frameRate: { num: 24, den: 1 } };
const clip = (srcIn: number, recDur: number, speed: Rational | null = null) => ({ srcIn, recDur, speed });

describe("conform decision", () => {
  test.each([
    ["same rate", media({ num: 24, den: 1 }, 10), at24, false],
    ["equal fps written differently", media({ num: 48, den: 2 }, 10), at24, false],
    ["other rate", media({ num: 25, den: 1 }, 10), at24, true],
    ["23.976 in 24", media({ num: 24000, den: 1001 }, 10), at24, true],
    ["VFR at the same nominal rate", media({ num: 24, den: 1 }, 10, { isVfr: true }), at24, true],
  ])("%s", (_n, m, settings, expected) => {
    expect(needsConform(m, settings)).toBe(expected);
  });

  test("a bad media rate is a range error", () => {
    expect(() => needsConform(media({ num: 0, den: 1 }, 10), at24)).toThrowError("invalid frame rate 0/1");
  });

  test("sameMediaRate compares fps", () => {
    expect(sameMediaRate(media({ num: 48, den: 2 }, 1).info, media({ num: 24, den: 1 }, 1).info)).toBe(true);
    expect(sameMediaRate(media({ num: 25, den: 1 }, 1).info, media({ num: 24, den: 1 }, 1).info)).toBe(false);
  });

  const vfrNoTable = media({ num: 24, den: 1 }, 100, { isVfr: true }, null, "vfr1");
  const message = "media vfr1 is VFR with no PTS table — re-probe it before conforming (cannot map frames without drift)";

  test.each([
    ["assertConformable", () => assertConformable(vfrNoTable, at24)],
    ["sourceFrameAt", () => sourceFrameAt(clip(0, 10), vfrNoTable, at24, 1)],
    ["recordFramesForSource", () => recordFramesForSource(vfrNoTable, at24, 0, 10)],
    ["availableRecFrames", () => availableRecFrames(clip(0, 10), vfrNoTable, at24)],
    ["headHandle", () => headHandle(clip(5, 10), vfrNoTable, at24)],
    ["tailHandle", () => tailHandle(clip(5, 10), vfrNoTable, at24)],
    ["an empty table counts as none", () => assertConformable({ ...vfrNoTable, ptsTable: [] }, at24)],
  ])("VFR without a table: %s throws FRAME_LOCK_VIOLATION", (_n, call) => {
    expect(call).toThrowError(new WrenlyError("FRAME_LOCK_VIOLATION", message));
    try {
      call();
    } catch (e) {
      expect((e as WrenlyError).code).toBe("FRAME_LOCK_VIOLATION");
    }
  });

  test("constant-rate media at another rate is conformable", () => {
    expect(() => assertConformable(media({ num: 25, den: 1 }, 10), at24)).not.toThrow();
  });
});

describe("frame counts and seconds", () => {
  test.each([
    [media({ num: 24, den: 1 }, 77), 77],
    [media({ num: 25, den: 1 }, null, { durationSec: 2.02, hasVideo: false }), 51], // 50.5 rounds up
    [media({ num: 24, den: 1 }, null, { durationSec: 0, hasVideo: false }), 1],
  ])("mediaFrameCount %#", (m, n) => {
    expect(mediaFrameCount(m)).toBe(n);
  });

  test("source seconds: constant rate by arithmetic, VFR by the sorted table", () => {
    const cfr = { media: media({ num: 25, den: 1 }, 10).info, ptsTable: null };
    expect(sourceFrameSeconds(5, cfr)).toBe(0.2);
    expect(sourceFrameAtSeconds(0.22, cfr)).toBe(6); // 5.5 rounds up
    const vfr = { media: media({ num: 25, den: 1 }, 4, { isVfr: true }).info, ptsTable: [0.5, 0, 0.25, 1] };
    expect(sourceFrameSeconds(2, vfr)).toBe(0.5);
    expect(sourceFrameAtSeconds(0.8, vfr)).toBe(3);
    // A table on constant-rate media is ignored.
    expect(sourceFrameSeconds(2, { media: cfr.media, ptsTable: [9, 9, 9] })).toBe(0.08);
  });

  test("sequenceFrameSeconds", () => {
    expect(sequenceFrameSeconds({ frameRate: { num: 30000, den: 1001 } })).toBe(1001 / 30000);
  });
});

describe("sourceFrameAt", () => {
  test.each([
    // [description, media rate, sequence rate, srcIn, speed, offset, expected]
    ["25 in 24, offset 1", { num: 25, den: 1 }, { num: 24, den: 1 }, 0, null, 1, 1],
    ["25 in 24, offset 12 (12.5 rounds up)", { num: 25, den: 1 }, { num: 24, den: 1 }, 0, null, 12, 13],
    ["25 in 24, offset 24", { num: 25, den: 1 }, { num: 24, den: 1 }, 0, null, 24, 25],
    ["23.976 in 24, offset 1000", { num: 24000, den: 1001 }, { num: 24, den: 1 }, 0, null, 1000, 999],
    ["23.976 in 24, offset 1001", { num: 24000, den: 1001 }, { num: 24, den: 1 }, 0, null, 1001, 1000],
    ["50 in 25 from 10", { num: 50, den: 1 }, { num: 25, den: 1 }, 10, null, 3, 16],
    ["50 in 25 at double speed", { num: 50, den: 1 }, { num: 25, den: 1 }, 10, { num: 2, den: 1 }, 3, 22],
    ["50 in 25 reversed", { num: 50, den: 1 }, { num: 25, den: 1 }, 100, { num: -1, den: 1 }, 3, 94],
    ["50 in 25, before the clip", { num: 50, den: 1 }, { num: 25, den: 1 }, 0, null, -2, -4],
    ["unconformed", { num: 24, den: 1 }, { num: 24, den: 1 }, 7, null, 5, 12],
    ["unconformed 3/1", { num: 24, den: 1 }, { num: 24, den: 1 }, 0, { num: 3, den: 1 }, 3, 9],
    ["unconformed 1/2", { num: 24, den: 1 }, { num: 24, den: 1 }, 10, { num: 1, den: 2 }, 3, 11],
    ["unconformed 1/2 before the clip rounds down", { num: 24, den: 1 }, { num: 24, den: 1 }, 10, { num: 1, den: 2 }, -1, 9],
    ["unconformed reversed 2/3", { num: 24, den: 1 }, { num: 24, den: 1 }, 50, { num: -2, den: 3 }, 4, 48],
  ])("%s", (_n, rate, seqRate, srcIn, speed, offset, expected) => {
    expect(sourceFrameAt(clip(srcIn, 10, speed), media(rate, 1000), { frameRate: seqRate }, offset)).toBe(expected);
  });

  test("speedOffset rounds down, also below zero", () => {
    expect([speedOffset({ speed: { num: 1, den: 2 } }, -1), speedOffset({ speed: { num: -1, den: 2 } }, 3)]).toEqual([-1, -1]);
    expect(speedOffset({ speed: null }, -7)).toBe(-7);
  });

  test("VFR media maps through the nearest presentation time", () => {
    const pts = [0, 0.03, 0.05, 0.1, 0.13, 0.2];
    const m = media({ num: 30, den: 1 }, 6, { isVfr: true }, pts);
    const settings = { frameRate: { num: 20, den: 1 } }; // 0.05 s per record frame
    expect([0, 1, 2, 3, 4].map((o) => sourceFrameAt(clip(0, 4), m, settings, o))).toEqual([0, 2, 3, 4, 5]);
  });

  test("a reversed clip counts down from srcIn", () => {
    const c = clip(50, 10, { num: -1, den: 1 });
    const m = media({ num: 24, den: 1 }, 100);
    expect([0, 1, 2].map((o) => sourceFrameAt(c, m, at24, o))).toEqual([50, 49, 48]);
    expect(sourceRange(c, m, at24)).toEqual({ start: 41, endExcl: 51 });
    expect(sourceEndExclusive(c, m, at24)).toBe(51);
    expect(headHandle(c, m, at24)).toBe(100 - 51);
  });

  test("sourceRange and sourceEndExclusive forward", () => {
    const m = media({ num: 24, den: 1 }, 100);
    expect(sourceRange(clip(10, 5), m, at24)).toEqual({ start: 10, endExcl: 15 });
    expect(sourceEndExclusive(clip(10, 5), m, at24)).toBe(15);
    // At speed 3 the frame after the last one shown lies before the range end.
    const fast = clip(0, 4, { num: 3, den: 1 });
    expect(sourceRange(fast, m, at24)).toEqual({ start: 0, endExcl: 12 });
    expect(sourceEndExclusive(fast, m, at24)).toBe(10);
  });
});

describe("record frames and handles", () => {
  const ten = media({ num: 24, den: 1 }, 10);

  test.each([
    ["empty range", 5, 5, null, 0],
    ["reversed range", 6, 5, null, 0],
    ["normal speed", 2, 9, null, 7],
    ["3/1 rounds up", 0, 10, { num: 3, den: 1 }, 4],
    ["1/2", 0, 10, { num: 1, den: 2 }, 20],
    ["-2/1 uses |num|", 0, 9, { num: -2, den: 1 }, 5],
  ])("unconformed: %s", (_n, from, to, speed, expected) => {
    expect(recordFramesForSource(ten, at24, from, to, speed)).toBe(expected);
  });

  test.each([
    // 25 fps media in 24: 25 source frames span 24/25 s → 24 record frames (+1 for the first).
    ["25 in 24", media({ num: 25, den: 1 }, 100), at24, 0, 25, null, 24],
    ["24 in 25", media({ num: 24, den: 1 }, 100), { frameRate: { num: 25, den: 1 } }, 0, 24, null, 24],
    ["50 in 25 at 1/2", media({ num: 50, den: 1 }, 100), { frameRate: { num: 25, den: 1 } }, 0, 11, { num: 1, den: 2 }, 11],
    ["23.976 in 24 exact ratio", media({ num: 24000, den: 1001 }, 2000), at24, 0, 1001, null, 1002],
  ])("conformed: %s", (_n, m, settings, from, to, speed, expected) => {
    expect(recordFramesForSource(m, settings, from, to, speed)).toBe(expected);
  });

  test("speed 3/1 without conform: four record frames from 0, head handle 3 from 10", () => {
    const fast = { num: 3, den: 1 };
    expect(availableRecFrames(clip(0, 1, fast), ten, at24)).toBe(4);
    expect(headHandle(clip(10, 1, fast), media({ num: 24, den: 1 }, 20), at24)).toBe(3);
  });

  test.each([
    ["forward", clip(3, 4), 3, 3],
    ["forward at 1/2", clip(3, 4, { num: 1, den: 2 }), 6, 10],
    ["reversed", clip(6, 4, { num: -1, den: 1 }), 3, 3],
    ["reversed 2/1", clip(6, 2, { num: -2, den: 1 }), 1, 2],
    ["longer than the source", clip(8, 5), 8, 0],
  ])("unconformed handles: %s", (_n, c, head, tail) => {
    expect(headHandle(c, ten, at24)).toBe(head);
    expect(tailHandle(c, ten, at24)).toBe(tail);
  });

  test("conformed handles: 50 fps media in a 25 fps sequence", () => {
    const m = media({ num: 50, den: 1 }, 100);
    const s = { frameRate: { num: 25, den: 1 } };
    expect(headHandle(clip(10, 5), m, s)).toBe(5);
    expect(tailHandle(clip(10, 5), m, s)).toBe(45 - 5);
    expect(headHandle(clip(90, 5, { num: -1, den: 1 }), m, s)).toBe(4);
    expect(availableRecFrames(clip(90, 5, { num: -1, den: 1 }), m, s)).toBe(46);
  });

  test("VFR handles use presentation times", () => {
    const m = media({ num: 30, den: 1 }, 5, { isVfr: true }, [0, 0.1, 0.2, 0.4, 0.5]);
    const s = { frameRate: { num: 10, den: 1 } };
    expect(headHandle(clip(2, 1), m, s)).toBe(2);
    expect(availableRecFrames(clip(2, 1), m, s)).toBe(4);
  });

  // A reversed clip's first frame past the media end has no frames to play:
  // counting from frame 0 would let an impossible clip pass a length check.
  test.each([
    ["unconformed", ten, at24],
    ["conformed", media({ num: 48, den: 1 }, 10), at24],
  ])("reversed clip starting past the media end: %s", (_n, m, s) => {
    const c = clip(14, 3, { num: -1, den: 1 });
    expect(availableRecFrames(c, m, s)).toBe(0);
    expect(tailHandle(c, m, s)).toBe(0);
    expect(headHandle(c, m, s)).toBeLessThan(0);
  });

  test("a reversed clip on the last frame has the whole media", () => {
    expect(availableRecFrames(clip(9, 1, { num: -1, den: 1 }), ten, at24)).toBe(10);
    expect(headHandle(clip(9, 1, { num: -1, den: 1 }), ten, at24)).toBe(0);
  });
});
