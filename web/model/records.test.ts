import { describe, expect, test } from "vitest";
import {
  cloneKeyframes,
  clipEnd,
  defaultTracks,
  rangesOverlap,
  shiftClipKeyframes,
  shiftKeyframes,
  transitionHeadTail,
  transitionZone,
} from "./records";
import { clip } from "./testing/fixtures";
import type { KeyframeChannels, TransitionAlignment } from "./types";

describe("transitionZone", () => {
  test.each([
    ["center", 100, 5, { start: 98, end: 103 }, { head: 2, tail: 3 }],
    ["start", 100, 5, { start: 100, end: 105 }, { head: 0, tail: 5 }],
    ["end", 100, 5, { start: 95, end: 100 }, { head: 5, tail: 0 }],
    ["center", 100, 4, { start: 98, end: 102 }, { head: 2, tail: 2 }],
    ["center", 0, 6, { start: -3, end: 3 }, { head: 3, tail: 3 }],
    ["sideways", 100, 5, { start: 98, end: 103 }, { head: 2, tail: 3 }], // any other value is centred
  ])("%s at %d for %d", (alignment, editFrame, durFrames, zone, headTail) => {
    const t = { editFrame, durFrames, alignment: alignment as TransitionAlignment };
    expect(transitionZone(t)).toEqual(zone);
    expect(transitionHeadTail(t)).toEqual(headTail);
  });
});

describe("ranges", () => {
  test.each([
    [0, 10, 10, 20, false],
    [0, 10, 9, 20, true],
    [5, 6, 0, 10, true],
    [0, 10, -5, 0, false],
  ])("[%d, %d) and [%d, %d) overlap: %s", (a, b, c, d, expected) => {
    expect(rangesOverlap(a, b, c, d)).toBe(expected);
    expect(rangesOverlap(c, d, a, b)).toBe(expected);
  });

  test("clipEnd is exclusive", () => {
    expect(clipEnd({ recStart: 10, recDur: 5 })).toBe(15);
  });
});

describe("keyframe copies", () => {
  const channels: KeyframeChannels = {
    scaleX: [{ id: "a", offset: 0, value: 1, interp: "bezier", bezier: { x1: 0.1, y1: 0.2, x2: 0.3, y2: 0.4 } }],
    opacity: [],
    gainDb: [
      { id: "b", offset: -3, value: -6, interp: "linear", bezier: null },
      { id: "c", offset: 7, value: 0, interp: "hold", bezier: undefined as unknown as null },
    ],
  };

  test("deep copy without empty channels, in key order", () => {
    const copy = cloneKeyframes(channels)!;
    expect(Object.keys(copy)).toEqual(["scaleX", "gainDb"]);
    expect(copy.gainDb![1].bezier).toBeNull();
    expect(copy.scaleX![0].bezier).toEqual(channels.scaleX![0].bezier);
    expect(copy.scaleX![0].bezier).not.toBe(channels.scaleX![0].bezier);
    expect(cloneKeyframes({ opacity: [] })).toBeNull();
    expect(cloneKeyframes(null)).toBeNull();
  });

  test("shifting moves every offset and leaves the source alone", () => {
    const shifted = shiftKeyframes(channels, 10)!;
    expect(shifted.gainDb!.map((k) => k.offset)).toEqual([7, 17]);
    expect(channels.gainDb![0].offset).toBe(-3);
    expect(shiftKeyframes({ opacity: [] }, 5)).toBeNull();
    expect(shiftKeyframes(channels, 0)).toEqual(cloneKeyframes(channels));
  });

  test("shiftClipKeyframes replaces a clip's keyframes and ignores a clip without any", () => {
    const c = clip("a", "V1", 0, 10, { keyframes: cloneKeyframes(channels) });
    const before = c.keyframes;
    shiftClipKeyframes(c, -2);
    expect(c.keyframes).not.toBe(before);
    expect(c.keyframes!.scaleX![0].offset).toBe(-2);
    const plain = clip("b", "V1", 0, 10);
    shiftClipKeyframes(plain, 4);
    expect(plain.keyframes).toBeNull();
  });
});

test("defaultTracks draws ids in order V1, A1, A2", () => {
  const ids = ["x", "y", "z"];
  const tracks = defaultTracks(() => ids.shift()!);
  expect(tracks.map((t) => [t.id, t.name, t.kind, t.index])).toEqual([
    ["x", "V1", "video", 0],
    ["y", "A1", "audio", 0],
    ["z", "A2", "audio", 1],
  ]);
});
