import { describe, expect, it } from "vitest";
import { isIdentityLayer } from "./inPage";

const layer = { width: 1920, height: 1080, rotation: 0, opacity: 1, color: null, transform: null };

describe("which pictures go to the encoder as decoded", () => {
  it.each([
    ["a full-frame layer without transform, letterboxed", {}, "letterbox", true],
    ["the same, cropped to fill", {}, "crop", true],
    ["a neutral grade and an identity transform", { color: { exposure: 0, contrast: 1, saturation: 1, temperature: 0, tint: 0 }, transform: { scaleX: 1, fit: "crop" } }, "letterbox", true],
    ["faded", { opacity: 0.5 }, "letterbox", false],
    ["graded", { color: { exposure: 0.25 } }, "letterbox", false],
    ["tinted", { color: { tint: 3 } }, "letterbox", false],
    ["scaled", { transform: { scaleX: 1.01, scaleY: 1.01 } }, "letterbox", false],
    ["moved", { transform: { positionX: 10 } }, "letterbox", false],
    ["rotated", { transform: { rotation: 180 } }, "letterbox", false],
    ["cropped", { transform: { cropLeft: 0.1 } }, "letterbox", false],
    ["of another size", { width: 1280, height: 720 }, "letterbox", false],
    ["a rotated medium", { rotation: 180 }, "letterbox", false],
  ] as const)("%s: %s", (_name, change, fit, expected) => {
    expect(isIdentityLayer({ ...layer, ...change } as Parameters<typeof isIdentityLayer>[0], 1920, 1080, fit)).toBe(expected);
  });
});
