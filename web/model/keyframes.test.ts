import { describe, expect, test } from "vitest";
import {
  channelKeyframes,
  channelsForRole,
  channelValueAt,
  clampChannelValue,
  easedProgress,
  EASING_PRESETS,
  hasKeyframes,
  KEYFRAME_CHANNELS,
  keyframeChannelSpecs,
  keyframedOpacity,
  keyframedTransform,
  keyframeValueAt,
  normalizeBezier,
  solveEasing,
  staticChannelValue,
  thinAutomation,
  TRANSFORM_CHANNELS,
} from "./keyframes";
import { clip } from "./testing/fixtures";
import { IDENTITY_TRANSFORM } from "./transform";
import type { BezierHandles, Deliverable, Interp, Keyframe } from "./types";

const k = (offset: number, value: number, interp: Interp = "linear", bezier: BezierHandles | null = null): Keyframe => ({
  id: `k${offset}`,
  offset,
  value,
  interp,
  bezier,
});

describe("channel table", () => {
  test("thirteen channels in order, eleven of them transform channels", () => {
    expect(KEYFRAME_CHANNELS).toEqual([
      "opacity",
      "scaleX",
      "scaleY",
      "positionX",
      "positionY",
      "rotation",
      "anchorX",
      "anchorY",
      "cropLeft",
      "cropRight",
      "cropTop",
      "cropBottom",
      "gainDb",
    ]);
    expect(TRANSFORM_CHANNELS).toEqual(KEYFRAME_CHANNELS.slice(1, 12));
    expect(channelsForRole("audio")).toEqual(["gainDb"]);
    expect(channelsForRole("video")).toHaveLength(12);
    expect(keyframeChannelSpecs.gainDb).toEqual({ role: "audio", label: "Level", neutral: 0, min: -96, max: 12, step: 0.5, unit: "dB" });
    expect(keyframeChannelSpecs.rotation).toEqual({
      role: "video",
      label: "Rotation",
      neutral: 0,
      min: -3600,
      max: 3600,
      step: 1,
      unit: "°",
    });
    expect(keyframeChannelSpecs.scaleY.unit).toBe("×");
    expect(EASING_PRESETS["ease-out"]).toEqual({ x1: 0, y1: 0, x2: 0.58, y2: 1 });
  });

  test.each([
    ["opacity", 7, 1],
    ["opacity", NaN, 1],
    ["gainDb", -200, -96],
    ["gainDb", 20, 12],
    ["rotation", Infinity, 0],
    ["scaleX", -101, -100],
    ["cropTop", 0.25, 0.25],
  ] as const)("clampChannelValue(%s, %d) = %d", (channel, v, expected) => {
    expect(clampChannelValue(channel, v)).toBe(expected);
  });
});

describe("keyframeValueAt", () => {
  test("hold keeps the earlier value up to the next key", () => {
    const keys = [k(0, 0, "hold"), k(10, 1)];
    expect([9.99, 10, -5, 20, 0].map((o) => keyframeValueAt(keys, o, 99))).toEqual([0, 1, 0, 1, 0]);
  });

  test.each<[Interp, BezierHandles | null, number]>([
    ["linear", null, 5],
    ["ease-in-out", null, 5], // symmetric curve
    ["ease-in", null, 3.154],
    ["ease-out", null, 6.846],
    ["bezier", { x1: 0, y1: 0, x2: 1, y2: 1 }, 5], // the straight curve
    ["bezier", null, 5], // no handles: linear
    ["hold", null, 0],
  ])("%s at the middle of 0 → 10", (interp, bezier, expected) => {
    expect(keyframeValueAt([k(0, 0, interp, bezier), k(10, 10)], 5, NaN)).toBeCloseTo(expected, 3);
  });

  test("a key exactly at the offset begins the segment; the segment's earlier key sets the curve", () => {
    const keys = [k(0, 0, "linear"), k(10, 10, "hold"), k(20, 20, "linear"), k(30, 0)];
    expect([5, 10, 15, 20, 25, 30].map((o) => keyframeValueAt(keys, o, NaN))).toEqual([5, 10, 10, 20, 10, 0]);
  });

  test("fractional offsets", () => {
    expect(keyframeValueAt([k(0, 0), k(4, 1)], 1.5, NaN)).toBe(0.375);
  });

  test("overshooting handles pass above the later value", () => {
    const keys = [k(0, 0, "bezier", { x1: 0.2, y1: 0, x2: 0.8, y2: 1.5 }), k(10, 10)];
    const peak = Math.max(...[6, 7, 8, 9].map((o) => keyframeValueAt(keys, o, NaN)));
    expect(peak).toBeGreaterThan(10);
  });

  test("fallbacks", () => {
    expect(keyframeValueAt([], 3, 7)).toBe(7);
    expect(keyframeValueAt(undefined, 3, 7)).toBe(7);
    expect(keyframeValueAt([k(0, NaN), k(10, 1)], -1, 7)).toBe(7);
    expect(keyframeValueAt([k(0, 0), k(10, Infinity)], 5, 7)).toBe(7);
    expect(keyframeValueAt([k(5, 2)], 0, 7)).toBe(2);
  });
});

describe("easing", () => {
  test("solveEasing ends and clamps x handles only", () => {
    expect(solveEasing(EASING_PRESETS["ease-in"], -1)).toBe(0);
    expect(solveEasing(EASING_PRESETS["ease-in"], 1)).toBe(1);
    expect(solveEasing({ x1: 0, y1: 0, x2: 1, y2: 1 }, 0.3)).toBe(0.3);
    // x handles outside 0..1 behave as clamped.
    expect(solveEasing({ x1: -3, y1: 0, x2: 7, y2: 1 }, 0.3)).toBe(0.3);
    expect(solveEasing({ x1: 0.5, y1: 2, x2: 0.5, y2: -1 }, 0.5)).toBeCloseTo(0.5, 6);
  });

  test("the solved point lies on the curve", () => {
    const h = { x1: 0.9, y1: 0.1, x2: 0.1, y2: 0.9 }; // steep in the middle: Newton needs help there
    for (const x of [0.01, 0.2, 0.45, 0.5, 0.55, 0.8, 0.99]) {
      const y = solveEasing(h, x);
      expect(y).toBeGreaterThanOrEqual(0);
      expect(y).toBeLessThanOrEqual(1);
    }
    expect(solveEasing(h, 0.5)).toBeCloseTo(0.5, 5);
  });

  test("easedProgress", () => {
    expect(easedProgress("hold", null, 0.7)).toBe(0);
    expect(easedProgress("linear", null, 1.5)).toBe(1);
    expect(easedProgress("linear", null, -0.5)).toBe(0);
    expect(easedProgress("ease-in", null, 0.5)).toBeCloseTo(0.3154, 4);
  });

  test.each([
    [null, { x1: 0, y1: 0, x2: 1, y2: 1 }],
    ["x", { x1: 0, y1: 0, x2: 1, y2: 1 }],
    [
      { x1: 2, y1: 3, x2: -1, y2: -2 },
      { x1: 1, y1: 3, x2: 0, y2: -2 },
    ],
    [
      { x1: NaN, y1: "1", x2: 0.3 },
      { x1: 0, y1: 0, x2: 0.3, y2: 1 },
    ],
  ])("normalizeBezier(%j)", (h, expected) => {
    expect(normalizeBezier(h)).toEqual(expected);
  });
});

describe("clip channels", () => {
  const d: Deliverable = {
    id: "d",
    name: "D",
    kind: "video",
    audio: null,
    width: 1080,
    height: 1920,
    fit: "crop",
    bitrate: null,
    overrides: { a: { ...IDENTITY_TRANSFORM, scaleX: 3, positionY: 0.5 } },
    opacityOverrides: { a: 0.2 },
  };

  test("static values and presence", () => {
    const c = clip("a", "V1", 0, 10, {
      opacity: 0.5,
      gainDb: -6,
      transform: { ...IDENTITY_TRANSFORM, rotation: 45 },
      keyframes: { opacity: [] },
    });
    expect(staticChannelValue(c, "opacity")).toBe(0.5);
    expect(staticChannelValue(c, "gainDb")).toBe(-6);
    expect(staticChannelValue(c, "rotation")).toBe(45);
    expect(staticChannelValue(clip("b", "V1", 0, 1), "scaleY")).toBe(1);
    expect(channelKeyframes(c, "opacity")).toBeUndefined();
    expect(hasKeyframes(c)).toBe(false);
    c.keyframes = { gainDb: [k(0, -3)] };
    expect([hasKeyframes(c), hasKeyframes(c, "gainDb"), hasKeyframes(c, "opacity")]).toEqual([true, true, false]);
    expect(channelValueAt(c, "gainDb", 5)).toBe(-3);
    expect(channelValueAt(c, "rotation", 5)).toBe(45);
  });

  test("animated channels win over a deliverable's override and are normalised", () => {
    const c = clip("a", "V1", 0, 10, { keyframes: { scaleX: [k(0, 1), k(10, 300)], opacity: [k(0, 0), k(10, 2)] } });
    expect(keyframedTransform(c, d, 5)).toEqual({ ...IDENTITY_TRANSFORM, scaleX: 100, positionY: 0.5 });
    expect(keyframedTransform(c, null, 0)).toEqual({ ...IDENTITY_TRANSFORM });
    expect(keyframedTransform(c, null, 2)).toEqual({ ...IDENTITY_TRANSFORM, scaleX: 1 + 299 * 0.2 });
    expect(keyframedOpacity(c, d, 2.5)).toBe(0.5);
    expect(keyframedOpacity(c, d, 9)).toBe(1); // 1.8 clamps to 1
    const still = clip("a", "V1", 0, 10, { opacity: 0.7 });
    expect(keyframedOpacity(still, d, 3)).toBe(0.2);
    expect(keyframedOpacity(still, null, 3)).toBe(0.7);
    expect(keyframedTransform(still, d, 3)).toEqual({ ...IDENTITY_TRANSFORM, scaleX: 3, positionY: 0.5 });
    // Only opacity or gain keys leave the transform as it is.
    const gainOnly = clip("a", "V1", 0, 10, { keyframes: { gainDb: [k(0, 1)] } });
    expect(keyframedTransform(gainOnly, null, 3)).toEqual({ ...IDENTITY_TRANSFORM });
  });
});

describe("thinAutomation", () => {
  const ramp = Array.from({ length: 100 }, (_, i) => ({ offset: i, value: i * 0.5 }));

  test("a straight ramp keeps only its ends", () => {
    expect(thinAutomation(ramp, 1e-9)).toEqual([ramp[0], ramp[99]]);
  });

  test("a spike above the tolerance stays with both ends", () => {
    const flat = Array.from({ length: 50 }, (_, i) => ({ offset: i, value: i === 20 ? 5 : 0 }));
    expect(thinAutomation(flat, 0.1)).toEqual([
      { offset: 0, value: 0 },
      { offset: 19, value: 0 },
      { offset: 20, value: 5 },
      { offset: 21, value: 0 },
      { offset: 49, value: 0 },
    ]);
    // At a tolerance equal to the distance the spike goes (strictly greater is needed).
    expect(thinAutomation(flat, 5)).toEqual([flat[0], flat[49]]);
  });

  test("copies, two points or fewer unchanged, survivors in input order", () => {
    const two = [
      { offset: 5, value: 1 },
      { offset: 0, value: 2 },
    ];
    const out = thinAutomation(two, 1);
    expect(out).toEqual(two);
    expect(out[0]).not.toBe(two[0]);
    // Sorted: (0, 0) (5, 9) (7, 4.5) (10, 0); (7, 4.5) lies 0.9 off the line from (5, 9) to (10, 0).
    const shuffled = [
      { offset: 10, value: 0 },
      { offset: 5, value: 9 },
      { offset: 0, value: 0 },
      { offset: 7, value: 4.5 },
    ];
    expect(thinAutomation(shuffled, 0.5)).toEqual(shuffled);
    expect(thinAutomation(shuffled, 1)).toEqual(shuffled.slice(0, 3));
  });

  test("the first of equally distant points is chosen", () => {
    const pts = [
      { offset: 0, value: 0 },
      { offset: 1, value: 1 },
      { offset: 2, value: -1 },
      { offset: 3, value: 0 },
    ];
    expect(thinAutomation(pts, 0.5)).toEqual(pts);
  });
});
