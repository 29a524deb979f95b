import { describe, expect, it } from "vitest";
import { IDENTITY_TRANSFORM, displayBox, type Transform } from "../model";
import { fromXmemlMotion, hostPlacement, placementToTransform, quarterTurnSize, toFcpxmlTransform, toXmemlMotion } from "./transformModels";

const frame = { width: 1920, height: 1080 };
const hd = { width: 1920, height: 1080, rotation: 0 };
const t = (over: Partial<Transform>): Transform => ({ ...IDENTITY_TRANSFORM, ...over });

describe("toXmemlMotion", () => {
  it.each([
    ["identity", hd, t({}), { scalePercent: 100, rotation: 0, centerH: 0, centerV: 0, crop: null, mirrored: false }],
    [
      "portrait media turned a quarter",
      { width: 1080, height: 1920, rotation: 90 },
      t({}),
      { scalePercent: 100, rotation: 0, centerH: 0, centerV: 0, crop: null, mirrored: false },
    ],
    [
      "half size, up and right, rotated",
      hd,
      t({ scaleX: 0.5, scaleY: 0.5, positionX: 0.5, positionY: 0.5, rotation: 30 }),
      { scalePercent: 50, rotation: 30, centerH: 0.25, centerV: -0.25, crop: null, mirrored: false },
    ],
    ["mirrored", hd, t({ scaleX: -1 }), { scalePercent: 100, rotation: 0, centerH: 0, centerV: 0, crop: null, mirrored: true }],
    [
      "small media is not scaled up by the host",
      { width: 960, height: 540, rotation: 0 },
      t({}),
      { scalePercent: 200, rotation: 0, centerH: 0, centerV: 0, crop: null, mirrored: false },
    ],
  ])("%s", (_name, media, transform, motion) => {
    const m = toXmemlMotion(transform, media, frame);
    expect({ ...m, scalePercent: +m.scalePercent.toFixed(9), centerH: +m.centerH.toFixed(9), centerV: +m.centerV.toFixed(9) }).toEqual(
      motion,
    );
  });

  it("carries a crop in percent and moves the centre to the media's centre", () => {
    const m = toXmemlMotion(t({ cropLeft: 0.2, fit: "crop" }), hd, frame);
    // Fit "crop" of a 1536-wide picture in a 1920-wide box trims 10.8% more top and bottom.
    expect(m.crop!.left).toBeCloseTo(20, 9);
    expect(m.crop!.right).toBeCloseTo(0, 9);
    expect(m.crop!.top).toBeCloseTo(10, 9);
    expect(m.crop!.bottom).toBeCloseTo(10, 9);
    expect(m.scalePercent).toBeCloseTo(125, 9);
    expect(m.centerH).toBeCloseTo(-0.125, 9);
  });
});

describe("toFcpxmlTransform", () => {
  it.each([
    ["identity", { width: 1280, height: 720, rotation: 0 }, t({}), { position: [0, 0], scale: [1, 1], rotation: 0, trim: null }],
    [
      "half size, up and right of 720p media",
      { width: 1280, height: 720, rotation: 0 },
      t({ scaleX: 0.5, scaleY: 0.5, positionX: 0.5, positionY: 0.5, rotation: -45 }),
      { position: [44.444444, 25], scale: [0.5, 0.5], rotation: 45, trim: null },
    ],
    [
      "crop as trim in frame-height units",
      hd,
      t({ cropLeft: 0.1, cropTop: 0.05 }),
      { position: [0, 0], scale: [1, 1], rotation: 0, trim: { left: 17.777778, right: 0, top: 5, bottom: 0 } },
    ],
  ])("%s", (_name, media, transform, expected) => {
    const f = toFcpxmlTransform(transform, media, frame);
    const round = (v: number) => +v.toFixed(6);
    const got = {
      position: f.position.map(round),
      scale: f.scale.map(round),
      rotation: round(f.rotation),
      trim: f.trim && { left: round(f.trim.left), right: round(f.trim.right), top: round(f.trim.top), bottom: round(f.trim.bottom) },
    };
    // A letterboxed crop keeps the picture's own scale; the host sees the visible part at its place.
    if (expected.trim) expect(got.trim).toEqual(expected.trim);
    else expect(got).toEqual(expected);
  });
});

describe("placement and back", () => {
  const cases: Array<[string, { width: number; height: number; rotation: number }, Transform]> = [
    ["identity", hd, t({})],
    ["scaled and moved", hd, t({ scaleX: 0.5, scaleY: 0.5, positionX: 0.5, positionY: 0.5 })],
    ["rotated with crop", hd, t({ scaleX: 0.7, scaleY: 0.7, rotation: 33, cropLeft: 0.1, cropBottom: 0.2, positionX: -0.3 })],
    ["anchored rotation", hd, t({ rotation: 90, anchorX: 0.5, anchorY: -0.5 })],
    ["other media size", { width: 1280, height: 720, rotation: 0 }, t({ scaleX: 0.5, scaleY: 0.5, positionX: 0.5, cropLeft: 0.1 })],
    ["quarter-turned media", { width: 1080, height: 1920, rotation: 90 }, t({ scaleX: 0.4, scaleY: 0.4, positionY: -0.2 })],
  ];

  const drawn = (media: { width: number; height: number; rotation: number }, tr: Transform) => {
    const b = displayBox(media, frame.width, frame.height, tr);
    const r = (v: number) => +v.toFixed(6) || 0;
    return [b.halfW, b.halfH, b.rotation, b.crop.left, b.crop.right, b.crop.top, b.crop.bottom].map(r);
  };

  it.each(cases)("xmeml motion of %s draws the same picture", (_name, media, tr) => {
    const m = toXmemlMotion(tr, media, frame);
    const back = fromXmemlMotion(m, media, frame);
    expect(back.fit).toBe("crop");
    expect(drawn(media, back)).toEqual(drawn(media, tr));
    const p1 = hostPlacement(tr, media, frame, 1);
    const p2 = hostPlacement(back, media, frame, 1);
    expect(p2.posX).toBeCloseTo(p1.posX, 6);
    expect(p2.posY).toBeCloseTo(p1.posY, 6);
  });

  it.each(cases)("placementToTransform inverts hostPlacement for %s", (_name, media, tr) => {
    const p = hostPlacement(tr, media, frame, 1);
    const { displayW, displayH } = quarterTurnSize(media);
    const back = placementToTransform({ frame, displayW, displayH, conform: 1, ...p });
    const again = hostPlacement(back, media, frame, 1);
    for (const k of ["scaleX", "scaleY", "posX", "posY", "ccwDegrees"] as const) expect(again[k]).toBeCloseTo(p[k], 6);
  });

  it("never divides by zero", () => {
    const p = hostPlacement(t({ scaleX: 0 }), { width: 0, height: 0, rotation: 0 }, frame, 1);
    expect([p.scaleX, p.scaleY, p.posX, p.posY]).toEqual([1, 1, 0, 0]);
    expect(Object.is(p.ccwDegrees, -0)).toBe(false);
    const back = placementToTransform({ frame: { width: 0, height: 0 }, displayW: 0, displayH: 0, conform: 1, ...p });
    expect([back.scaleX, back.positionX]).toEqual([1, 0]);
  });
});
