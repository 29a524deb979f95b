import { describe, expect, test } from "vitest";
import { clip } from "./testing/fixtures";
import {
  clampOr,
  effectiveOpacity,
  effectiveTransform,
  IDENTITY_TRANSFORM,
  isIdentityTransform,
  normalizeTransform,
  TRANSFORM_LIMITS,
} from "./transform";
import type { Deliverable, Transform } from "./types";

const I = IDENTITY_TRANSFORM;

describe("clampOr", () => {
  test.each([
    [15, 10],
    [-5, 0],
    [3, 3],
    [Infinity, 7],
    [-Infinity, 7],
    [NaN, 7],
    ["3", 7],
    [undefined, 7],
  ])("clampOr(%j, 0, 10, 7) = %d", (v, expected) => {
    expect(clampOr(v, 0, 10, 7)).toBe(expected);
  });
});

describe("normalizeTransform", () => {
  test.each<[string, Partial<Transform> | null, Partial<Transform>]>([
    ["null is the identity", null, {}],
    ["empty is the identity", {}, {}],
    [
      "opposite crops over 0.999 scale down together",
      { cropLeft: 0.6, cropRight: 0.6 },
      { cropLeft: 0.6 * (0.999 / 1.2), cropRight: 0.6 * (0.999 / 1.2) },
    ],
    ["crops at exactly 0.999 stay", { cropTop: 0.5, cropBottom: 0.499 }, { cropTop: 0.5, cropBottom: 0.499 }],
    ["each crop clamps first", { cropTop: 2, cropBottom: -1 }, { cropTop: 1 * (0.999 / 1), cropBottom: 0 }],
    ["scale clamps", { scaleX: 250, scaleY: -250 }, { scaleX: 100, scaleY: -100 }],
    ["infinite rotation is neutral", { rotation: Infinity }, { rotation: 0 }],
    ["position clamps", { positionX: 11, positionY: -10.5 }, { positionX: 10, positionY: -10 }],
    ["anchors clamp", { anchorX: 20, anchorY: NaN }, { anchorX: 10, anchorY: 0 }],
    ["rotation clamps", { rotation: -4000 }, { rotation: -3600 }],
    ["unknown fit is letterbox", { fit: "stretch" as Transform["fit"] }, { fit: "letterbox" }],
    ["crop fit stays", { fit: "crop" }, { fit: "crop" }],
  ])("%s", (_n, input, changes) => {
    expect(normalizeTransform(input)).toEqual({ ...I, ...changes });
  });

  test("the documented example: 0.6 and 0.6 give 0.4995", () => {
    const t = normalizeTransform({ cropLeft: 0.6, cropRight: 0.6 });
    expect(t.cropLeft).toBeCloseTo(0.4995, 15);
    expect(t.cropRight).toBe(t.cropLeft);
  });

  test("the result is a fresh record", () => {
    const t = normalizeTransform(null);
    t.scaleX = 3;
    expect(I.scaleX).toBe(1);
    expect(Object.isFrozen(I)).toBe(true);
  });

  test("limits table", () => {
    expect(TRANSFORM_LIMITS.scaleX).toEqual({ neutral: 1, min: -100, max: 100 });
    expect(TRANSFORM_LIMITS.rotation).toEqual({ neutral: 0, min: -3600, max: 3600 });
    expect(TRANSFORM_LIMITS.cropBottom).toEqual({ neutral: 0, min: 0, max: 1 });
  });

  test("isIdentityTransform is exact and includes fit", () => {
    expect(isIdentityTransform({ ...I })).toBe(true);
    expect(isIdentityTransform({ ...I, fit: "crop" })).toBe(false);
    expect(isIdentityTransform({ ...I, positionX: 1e-12 })).toBe(false);
  });
});

describe("effective transform and opacity", () => {
  const own: Transform = { ...I, scaleX: 2 };
  const over: Transform = { ...I, scaleX: 500, positionX: 0.5 };
  const deliverable = (
    fit: Transform["fit"],
    overrides: Record<string, Transform> = {},
    opacity: Record<string, number> = {},
  ): Deliverable => ({
    id: "d",
    name: "D",
    kind: "video",
    audio: null,
    width: 1080,
    height: 1920,
    fit,
    bitrate: null,
    overrides,
    opacityOverrides: opacity,
  });

  test.each<[string, Transform | null, Deliverable | null, Transform]>([
    ["no transform, master", null, null, { ...I }],
    ["own transform, master", own, null, own],
    ["own transform clamped", { ...I, scaleY: 999 }, null, { ...I, scaleY: 100 }],
    ["override wins and is normalised", own, deliverable("letterbox", { a: over }), { ...over, scaleX: 100 }],
    ["own transform in a deliverable without an override", own, deliverable("crop", { b: over }), own],
    ["identity with the deliverable's fit", null, deliverable("crop"), { ...I, fit: "crop" }],
  ])("%s", (_n, transform, d, expected) => {
    expect(effectiveTransform(clip("a", "V1", 0, 1, { transform }), d)).toEqual(expected);
  });

  test("an inherited property name is no override", () => {
    expect(effectiveTransform(clip("constructor", "V1", 0, 1), deliverable("crop"))).toEqual({ ...I, fit: "crop" });
    expect(effectiveOpacity(clip("toString", "V1", 0, 1, { opacity: 0.5 }), deliverable("crop"))).toBe(0.5);
  });

  test.each<[string, number, Record<string, number> | null, number]>([
    ["clip opacity", 0.4, null, 0.4],
    ["override", 0.4, { a: 0.9 }, 0.9],
    ["override of 0", 0.4, { a: 0 }, 0],
    ["clamped", 3, null, 1],
    ["not a number", NaN, null, 1],
  ])("opacity: %s", (_n, opacity, overrides, expected) => {
    const d = overrides ? deliverable("letterbox", {}, overrides) : null;
    expect(effectiveOpacity(clip("a", "V1", 0, 1, { opacity }), d)).toBe(expected);
  });
});
