import { describe, expect, it } from "vitest";
import { IDENTITY_TRANSFORM, SequenceDoc, type Transform } from "../../model";
import { parseTimeline } from "../../ops/testing/notation";
import {
  cornerDragBox,
  dragAngle,
  knobOutsideArea,
  keyframePositionLabel,
  parseTypedTimecode,
  pickClipAt,
  pointInTransformBox,
  presetSpeed,
  reversedSpeed,
  snapRotation,
  speedLabel,
  timecodeInputFilter,
} from "./inspectorModel";

const at24 = { num: 24, den: 1 };

describe("parseTypedTimecode", () => {
  it.each([
    ["1000", at24, 240],
    ["1:00:00:00", at24, 86_400],
    ["12", at24, 12],
    ["1::2", at24, 26],
    ["01:00", at24, 24],
    ["0100", at24, 24],
    ["10;00", at24, 240],
    ["1:99", at24, 123],
    [" 12345678 ", at24, 12 * 86_400 + 34 * 1440 + 56 * 24 + 78],
    ["1:00", { num: 30000, den: 1001 }, 30],
    ["5", { num: 1, den: 10 }, 5],
    ["123456789", at24, null],
    ["1:2:3:4:5", at24, null],
    ["12a", at24, null],
    ["", at24, null],
    [":::", at24, null],
    ["-5", at24, null],
  ])("%j at %j → %s", (text, rate, frames) => {
    expect(parseTypedTimecode(text, rate)).toBe(frames);
  });

  it("the field filter keeps digits, colons and semicolons only", () => {
    expect(timecodeInputFilter("01:a0;0 2.x")).toBe("01:0;02");
  });
});

describe("speed", () => {
  it.each([
    [null, "1×"],
    [{ num: -1, den: 1 }, "−1×"],
    [{ num: 1, den: 2 }, "50%"],
    [{ num: -2, den: 1 }, "−200%"],
    [{ num: 1, den: 3 }, "33.3%"],
  ])("speed %j reads %s", (speed, text) => {
    expect(speedLabel(speed)).toBe(text);
  });

  it.each([
    ["½× on a reversed clip", { num: 1, den: 2 }, { num: -1, den: 1 }, { num: -1, den: 2 }],
    ["1× on a reversed clip", null, { num: -1, den: 1 }, { num: -1, den: 1 }],
    ["1× on a forward clip", null, { num: 2, den: 1 }, null],
    ["4× on a reversed half-speed clip", { num: 4, den: 1 }, { num: -1, den: 2 }, { num: -4, den: 1 }],
  ])("%s", (_name, preset, current, sent) => {
    expect(presetSpeed(preset, current)).toEqual(sent);
  });

  it.each([
    [
      { num: 2, den: 1 },
      { num: -2, den: 1 },
    ],
    [
      { num: -1, den: 2 },
      { num: 1, den: 2 },
    ],
    [null, { num: -1, den: 1 }],
    [{ num: -1, den: 1 }, null],
  ])("Reverse on %j sends %j", (current, sent) => {
    expect(reversedSpeed(current)).toEqual(sent);
  });
});

describe("overlay geometry", () => {
  const t = (patch: Partial<Transform>): Transform => ({ ...IDENTITY_TRANSFORM, ...patch });

  // A 400 × 225 picture in a 500 × 300 monitor area, by where it stands and how it is turned.
  it.each([
    ["centred, with room above", { left: 50, top: 37.5, rotation: 0 }, false],
    ["touching the area's top", { left: 50, top: 0, rotation: 0 }, true],
    ["touching the top, turned on its side", { left: 50, top: 0, rotation: 90 }, false],
    ["touching the top, turned right over", { left: 50, top: 75, rotation: 180 }, true],
    ["no area measured yet", null, false],
  ])("the knob stays inside the box when above it would leave the area: %s", (_name, at, inside) => {
    const area = at ? { width: 500, height: 300 } : null;
    expect(knobOutsideArea({ left: 0, top: 0, rotation: 0, ...at, width: 400, height: 225 }, area)).toBe(inside);
  });

  it("a corner drag keeps the opposite corner, flips past it with positive scales, Shift takes the larger half", () => {
    expect(cornerDragBox(-1, -1, 0, 0.5, false)).toEqual({ scaleX: 0.5, scaleY: 0.75, positionX: -0.5, positionY: -0.25 });
    const flipped = cornerDragBox(-1, -1, -1.6, -1.2, false);
    const round = (o: object) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, Math.round(v * 1000) / 1000]));
    expect(round(flipped)).toEqual({ scaleX: 0.3, scaleY: 0.1, positionX: -1.3, positionY: -1.1 });
    expect(cornerDragBox(0, 0, 0.2, -0.6, true)).toEqual({ scaleX: 0.3, scaleY: 0.3, positionX: 0.3, positionY: -0.3 });
    expect(cornerDragBox(0, 0, 0, 0, false)).toEqual({ scaleX: 0.02, scaleY: 0.02, positionX: 0.02, positionY: 0.02 });
  });

  it.each([
    [37, true, 30],
    [38, true, 45],
    [-7.4, true, 0],
    [37.4, false, 37],
    [-172.6, false, -173],
  ])("rotation %s with shift %s → %s", (angle, shift, out) => {
    expect(snapRotation(angle, shift)).toBe(out);
  });

  it("the knob angle is measured clockwise from straight up", () => {
    expect(dragAngle(0, 1, 0, 0)).toBe(0);
    expect(dragAngle(1, 0, 0, 0)).toBe(90);
    expect(dragAngle(-1, 0, 0, 0)).toBe(-90);
  });

  it("a rotated box holds points along its own axes, in picture proportions", () => {
    const box = t({ scaleX: 0.5, scaleY: 0.1, rotation: 90 });
    expect(pointInTransformBox(box, 0.4, 0, 1)).toBe(false);
    expect(pointInTransformBox(box, 0, 0.4, 1)).toBe(true);
    expect(pointInTransformBox(t({ scaleX: 0.5, scaleY: 0.5 }), 0.5, 0.5, 16 / 9)).toBe(true);
    expect(pointInTransformBox(t({ scaleX: 0.5, scaleY: 0.5 }), 0.51, 0, 16 / 9)).toBe(false);
  });

  it("the double-click pick takes the higher track when its box holds the point, skipping muted tracks", () => {
    const doc = parseTimeline("V1: A0-48; V2: B0-48");
    doc.clipById("B")!.transform = t({ scaleX: 0.28, scaleY: 0.28, positionX: 0.68, positionY: 0.68 });
    expect(pickClipAt(doc, null, 10, 0.7, 0.7, 16 / 9)?.id).toBe("B");
    expect(pickClipAt(doc, null, 10, -0.5, 0, 16 / 9)?.id).toBe("A");
    expect(pickClipAt(doc, null, 60, 0, 0, 16 / 9)).toBeNull();
    doc.trackById("V2")!.muted = true;
    expect(pickClipAt(doc, null, 10, 0.7, 0.7, 16 / 9)?.id).toBe("A");
  });
});

describe("keyframe position", () => {
  it("reads a timecode, the offset in frames before the start, or the frame when the stored rate cannot drop frames", () => {
    const doc: SequenceDoc = parseTimeline("V1: A10-48");
    const clip = doc.clipById("A")!;
    expect(keyframePositionLabel(doc.settings, clip, 14)).toBe("00:00:01:00");
    expect(keyframePositionLabel(doc.settings, clip, -12)).toBe("-12f");
    expect(keyframePositionLabel({ ...doc.settings, dropFrame: true }, clip, 14)).toBe("24");
  });
});
