import { describe, expect, test } from "vitest";
import {
  cropToUvRect,
  displayBox,
  displayBoxCentre,
  layerPlacement,
  mat3Multiply,
  mat3Rotate,
  mat3Scale,
  mat3Translate,
  quarterTurns,
  type Mat3,
} from "./displayBox";

const apply = (m: Mat3, x: number, y: number): [number, number] => [m[0] * x + m[3] * y + m[6], m[1] * x + m[4] * y + m[7]];

describe("quarterTurns", () => {
  test.each([
    [0, 0],
    [90, 90],
    [-90, 270],
    [45, 90],
    [-45, 0],
    [135, 180],
    [-180, 180],
    [450, 90],
    [NaN, 0],
    [Infinity, 0],
  ])("%d → %d", (deg, q) => {
    expect(quarterTurns(deg)).toBe(q);
  });
});

describe("displayBox", () => {
  test("rotated 1080p picture letterboxed in a 1080p frame", () => {
    const b = displayBox({ width: 1920, height: 1080, rotation: 90 }, 1920, 1080, null);
    expect(b).toEqual({
      displayW: 1080,
      displayH: 1920,
      mediaRotation: 90,
      halfW: 303.75,
      halfH: 540,
      centreX: 0,
      centreY: 0,
      rotation: 0,
      anchorPxX: 0,
      anchorPxY: 0,
      crop: { left: 0, right: 0, top: 0, bottom: 0 },
    });
  });

  test("landscape picture cropped into a vertical frame", () => {
    const b = displayBox({ width: 1920, height: 1080 }, 1080, 1920, { fit: "crop" });
    const ex = (1 - 0.5625 / (1920 / 1080)) / 2;
    expect([b.halfW, b.halfH]).toEqual([540, 960]);
    expect(b.crop).toEqual({ left: ex, right: ex, top: 0, bottom: 0 });
    expect(ex).toBeCloseTo(0.3418, 4);
  });

  test("vertical picture cropped into a landscape frame crops top and bottom, within the user's crop", () => {
    const b = displayBox({ width: 1000, height: 2000 }, 2000, 1000, { fit: "crop", cropTop: 0.1, cropBottom: 0.1 });
    // Visible 1000×1600 (a = 0.625) into a 2:1 box: ey = (1 − 0.625 / 2) / 2.
    const ey = (1 - 0.625 / 2) / 2;
    expect(b.crop.top).toBe(0.1 + ey * 0.8);
    expect(b.crop.bottom).toBe(0.1 + ey * 0.8);
    expect([b.crop.left, b.crop.right]).toEqual([0, 0]);
    expect([b.halfW, b.halfH]).toEqual([1000, 500]);
  });

  test("mirroring makes the half size negative and the anchor follows", () => {
    const b = displayBox({ width: 100, height: 100 }, 100, 100, { scaleX: -1, anchorX: 1, anchorY: 0.5, positionX: 0.5, positionY: -1 });
    expect([b.halfW, b.halfH, b.anchorPxX, b.anchorPxY, b.centreX, b.centreY]).toEqual([-50, 50, -50, 25, 25, -50]);
  });

  test("zero scale or a picture without size has no size", () => {
    const b = displayBox({ width: 100, height: 100 }, 100, 100, { scaleY: 0 });
    expect([b.halfW, b.halfH]).toEqual([0, 0]);
    expect(displayBox({ width: 0, height: 0 }, 100, 100, { fit: "crop" }).crop).toEqual({ left: 0, right: 0, top: 0, bottom: 0 });
  });

  test("letterbox with crops fits the visible part", () => {
    const b = displayBox({ width: 200, height: 100 }, 100, 100, { cropLeft: 0.25, cropRight: 0.25 });
    expect([b.halfW, b.halfH]).toEqual([50, 50]);
  });

  test("the centre turns about the anchor, clockwise for a positive angle", () => {
    const b = displayBox({ width: 200, height: 100 }, 200, 100, { rotation: 90, anchorX: 1 });
    const c = displayBoxCentre(b);
    expect(c.x).toBeCloseTo(100, 9);
    expect(c.y).toBeCloseTo(100, 9);
    expect(displayBoxCentre(displayBox({ width: 10, height: 10 }, 10, 10, { positionX: 1 }))).toEqual({ x: 5, y: 0 });
  });
});

describe("matrices", () => {
  test("column-major layout and product order", () => {
    expect(mat3Translate(3, 4)).toEqual([1, 0, 0, 0, 1, 0, 3, 4, 1]);
    expect(mat3Scale(2, 5)).toEqual([2, 0, 0, 0, 5, 0, 0, 0, 1]);
    // Translate after scale: T × S maps (1, 1) to (2 + 3, 5 + 4).
    expect(apply(mat3Multiply(mat3Translate(3, 4), mat3Scale(2, 5)), 1, 1)).toEqual([5, 9]);
    expect(apply(mat3Multiply(mat3Scale(2, 5), mat3Translate(3, 4)), 1, 1)).toEqual([8, 25]);
    const r = mat3Rotate(90);
    const [x, y] = apply(r, 1, 0);
    expect(x).toBeCloseTo(0, 12);
    expect(y).toBeCloseTo(1, 12); // counter-clockwise in a y-up frame
  });

  test.each([
    [0, [0.1, 0.3, 0.8, 0.6]],
    [90, [0.4, 0.1, 0.7, 0.8]],
    [180, [0.2, 0.4, 0.9, 0.7]],
    [270, [0.3, 0.2, 0.6, 0.9]],
  ])("cropToUvRect at %d", (r, uv) => {
    expect(cropToUvRect({ left: 0.1, right: 0.2, top: 0.3, bottom: 0.4 }, r)).toEqual(uv);
  });

  test("layerPlacement maps the unit quad into clip space", () => {
    const p = layerPlacement({ width: 1920, height: 1080 }, 1920, 1080, { scaleX: 0.5, scaleY: 0.5, positionX: 0.5 });
    expect(apply(p.matrix, 1, 1)).toEqual([1, 0.5]);
    expect(apply(p.matrix, -1, -1)).toEqual([0, -0.5]);
    expect(p.uv).toEqual([0, 0, 1, 1]);
  });

  test("layerPlacement turns the picture clockwise and applies the media rotation first", () => {
    const turned = layerPlacement({ width: 1080, height: 1080 }, 1080, 1080, { rotation: 90 });
    const [x, y] = apply(turned.matrix, 1, 0);
    expect(x).toBeCloseTo(0, 12);
    expect(y).toBeCloseTo(-1, 12);

    const portrait = layerPlacement({ width: 1920, height: 1080, rotation: 90 }, 1920, 1080, { cropLeft: 0.1 });
    const box = displayBox({ width: 1920, height: 1080, rotation: 90 }, 1920, 1080, { cropLeft: 0.1 });
    const [ax, ay] = apply(portrait.matrix, 1, 0);
    expect(ax).toBeCloseTo(0, 12);
    expect(ay).toBeCloseTo((box.halfH * 2) / 1080, 12);
    const [bx, by] = apply(portrait.matrix, 0, 1);
    expect(bx).toBeCloseTo((-box.halfW * 2) / 1920, 12);
    expect(by).toBeCloseTo(0, 12);
    expect(portrait.uv).toEqual([0, 0.1, 1, 1]);
  });

  test("a zero frame size counts as 1", () => {
    const p = layerPlacement({ width: 10, height: 10 }, 0, 0, null);
    expect(p.matrix.every(Number.isFinite)).toBe(true);
  });
});
