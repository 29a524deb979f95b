// Placement of a transformed picture in an output frame: the display box
// (pixels, origin at the frame centre, y up) and the compositor's matrix.
import { normalizeTransform } from "./transform";
import type { Transform } from "./types";

export interface Crop {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

export interface DisplayBox {
  /** The source's size after its own rotation. */
  displayW: number;
  displayH: number;
  mediaRotation: 0 | 90 | 180 | 270;
  /** Half the drawn size; negative when mirrored. */
  halfW: number;
  halfH: number;
  centreX: number;
  centreY: number;
  rotation: number;
  anchorPxX: number;
  anchorPxY: number;
  /** Fractions of the displayed picture, including the extra crop of "crop" fitting. */
  crop: Crop;
}

export interface Picture {
  width: number;
  height: number;
  rotation?: number;
}

/** 3×3 matrix, column-major: element (row r, column c) at c × 3 + r. */
export type Mat3 = number[];

export function quarterTurns(degrees: number): 0 | 90 | 180 | 270 {
  if (!Number.isFinite(degrees)) return 0;
  const r = Math.round(degrees / 90) * 90;
  return (((r % 360) + 360) % 360) as 0 | 90 | 180 | 270;
}

export function displayBox(picture: Picture, frameW: number, frameH: number, transform: Partial<Transform> | null): DisplayBox {
  const t = normalizeTransform(transform);
  const r = quarterTurns(picture.rotation ?? 0);
  const turned = r === 90 || r === 270;
  const displayW = turned ? picture.height : picture.width;
  const displayH = turned ? picture.width : picture.height;
  const cw = displayW * (1 - t.cropLeft - t.cropRight);
  const ch = displayH * (1 - t.cropTop - t.cropBottom);
  const bw = frameW * Math.abs(t.scaleX);
  const bh = frameH * Math.abs(t.scaleY);
  let hw = 0;
  let hh = 0;
  let ex = 0;
  let ey = 0;
  if (cw > 0 && ch > 0 && bw > 0 && bh > 0) {
    if (t.fit === "letterbox") {
      const k = Math.min(bw / cw, bh / ch);
      hw = (cw * k) / 2;
      hh = (ch * k) / 2;
    } else {
      hw = bw / 2;
      hh = bh / 2;
      const a = cw / ch;
      const b = bw / bh;
      if (a > b) ex = (1 - b / a) / 2;
      else if (a < b) ey = (1 - a / b) / 2;
    }
  }
  const halfW = t.scaleX < 0 ? -hw : hw;
  const halfH = t.scaleY < 0 ? -hh : hh;
  const spanX = 1 - t.cropLeft - t.cropRight;
  const spanY = 1 - t.cropTop - t.cropBottom;
  return {
    displayW,
    displayH,
    mediaRotation: r,
    halfW,
    halfH,
    centreX: (t.positionX * frameW) / 2,
    centreY: (t.positionY * frameH) / 2,
    rotation: t.rotation,
    anchorPxX: t.anchorX * halfW,
    anchorPxY: t.anchorY * halfH,
    crop: {
      left: t.cropLeft + ex * spanX,
      right: t.cropRight + ex * spanX,
      top: t.cropTop + ey * spanY,
      bottom: t.cropBottom + ey * spanY,
    },
  };
}

/** The picture's centre after turning about the anchor. */
export function displayBoxCentre(box: DisplayBox): { x: number; y: number } {
  const th = (-box.rotation * Math.PI) / 180;
  const c = Math.cos(th);
  const s = Math.sin(th);
  const ax = box.anchorPxX;
  const ay = box.anchorPxY;
  return {
    x: box.centreX + ax + (-ax * c + ay * s),
    y: box.centreY + ay + (-ax * s - ay * c),
  };
}

export function mat3Scale(sx: number, sy: number): Mat3 {
  return [sx, 0, 0, 0, sy, 0, 0, 0, 1];
}

export function mat3Translate(tx: number, ty: number): Mat3 {
  return [1, 0, 0, 0, 1, 0, tx, ty, 1];
}

/** Counter-clockwise rotation of a y-up frame. */
export function mat3Rotate(degrees: number): Mat3 {
  const a = (degrees * Math.PI) / 180;
  const c = Math.cos(a);
  const s = Math.sin(a);
  return [c, s, 0, -s, c, 0, 0, 0, 1];
}

/** a × b */
export function mat3Multiply(a: Mat3, b: Mat3): Mat3 {
  const out = new Array<number>(9);
  for (let c = 0; c < 3; c++) {
    for (let r = 0; r < 3; r++) {
      out[c * 3 + r] = a[r] * b[c * 3] + a[3 + r] * b[c * 3 + 1] + a[6 + r] * b[c * 3 + 2];
    }
  }
  return out;
}

/** Display-side crops mapped onto the texture: [uMin, vMin, uMax, vMax]. */
export function cropToUvRect(crop: Crop, mediaRotation: number): [number, number, number, number] {
  let l = crop.left;
  let r = crop.right;
  let t = crop.top;
  let b = crop.bottom;
  if (mediaRotation === 90) [l, r, t, b] = [crop.bottom, crop.top, crop.left, crop.right];
  else if (mediaRotation === 180) [l, r, t, b] = [crop.right, crop.left, crop.bottom, crop.top];
  else if (mediaRotation === 270) [l, r, t, b] = [crop.top, crop.bottom, crop.right, crop.left];
  return [l, t, 1 - r, 1 - b];
}

/** Maps the unit quad (y up, texture row 0 at the top) into the frame's clip space. */
export function layerPlacement(
  picture: Picture,
  frameW: number,
  frameH: number,
  transform: Partial<Transform> | null,
): { matrix: Mat3; uv: [number, number, number, number] } {
  const box = displayBox(picture, frameW, frameH, transform);
  const w = frameW === 0 ? 1 : frameW;
  const h = frameH === 0 ? 1 : frameH;
  const steps = [
    mat3Scale(2 / w, 2 / h),
    mat3Translate(box.centreX, box.centreY),
    mat3Translate(box.anchorPxX, box.anchorPxY),
    mat3Rotate(-box.rotation),
    mat3Translate(-box.anchorPxX, -box.anchorPxY),
    mat3Scale(box.halfW, box.halfH),
    mat3Rotate(box.mediaRotation),
  ];
  const matrix = steps.reduce((acc, m) => mat3Multiply(acc, m));
  return { matrix, uv: cropToUvRect(box.crop, box.mediaRotation) };
}
