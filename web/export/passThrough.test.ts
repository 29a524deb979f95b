import { describe, expect, it } from "vitest";
import { MediaPool, type SequenceDoc } from "../model";
import { parseTimeline } from "../ops/testing/notation";
import { isIdentityLayer, passesThroughWhole } from "./inPage";

const layer = { width: 1920, height: 1080, rotation: 0, opacity: 1, color: null, transform: null };

describe("which pictures go to the encoder as decoded", () => {
  it.each([
    ["a full-frame layer without transform, letterboxed", {}, "letterbox", true],
    ["the same, cropped to fill", {}, "crop", true],
    [
      "a neutral grade and an identity transform",
      { color: { exposure: 0, contrast: 1, saturation: 1, temperature: 0, tint: 0 }, transform: { scaleX: 1, fit: "crop" } },
      "letterbox",
      true,
    ],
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

  // The movie's colour tags come from its first frame, so decoded frames pass
  // through only when every frame can.
  const pool = new MediaPool();
  for (const id of ["c", "d"]) {
    pool.add({
      id,
      info: {
        durationSec: 10,
        hasVideo: true,
        hasAudio: false,
        width: 1920,
        height: 1080,
        frameRate: { num: 30, den: 1 },
        isVfr: false,
        nbFrames: 300,
      },
      ptsTable: null,
    });
  }
  const whole = (text: string, change: (doc: SequenceDoc) => void = () => {}) => {
    const doc = parseTimeline(text);
    doc.settings = { ...doc.settings, width: 1920, height: 1080 };
    change(doc);
    return passesThroughWhole({ doc, pool, rotationOf: () => 0, deliverable: null }, doc.durationFrames(), 1920, 1080, "letterbox");
  };
  it.each([
    ["one untouched shot", "V1: A0-60@15#c", undefined, true],
    ["two untouched shots of one medium", "V1: A0-30@15#c B30-60@100#c", undefined, true],
    ["shots of two media", "V1: A0-30#c B30-60#d", undefined, false],
    ["a gap between shots", "V1: A0-30#c B40-60#c", undefined, false],
    [
      "one graded shot among untouched ones",
      "V1: A0-30#c B30-60#c",
      (doc: SequenceDoc) => (doc.clips[1].color = { exposure: 0.5, contrast: 1, saturation: 1, temperature: 0, tint: 0 }),
      false,
    ],
    ["a second track over the first", "V1: A0-60#c; V2: B10-20#c", undefined, false],
  ] as const)("%s: %s", (_name, text, change, expected) => {
    expect(whole(text, change)).toBe(expected);
  });
});
