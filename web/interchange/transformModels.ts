// Turns a clip's Transform into the placement models of other editors and back.
import { IDENTITY_TRANSFORM, displayBox, displayBoxCentre, normalizeTransform, type Transform } from "../model";

export interface CropFractions {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

export interface HostPlacement {
  scaleX: number;
  scaleY: number;
  posX: number;
  posY: number;
  ccwDegrees: number;
  crop: CropFractions;
}

export interface FcpxmlTransform {
  position: [number, number];
  scale: [number, number];
  rotation: number;
  trim: CropFractions | null;
}

export interface XmemlMotion {
  scalePercent: number;
  rotation: number;
  centerH: number;
  centerV: number;
  crop: CropFractions | null;
  mirrored: boolean;
}

export interface MediaGeometry {
  width: number;
  height: number;
  rotation?: number;
}

export interface FrameSize {
  width: number;
  height: number;
}

/** Negative zero and non-finite quotients become the default. */
function div(a: number, b: number, dflt: number): number {
  if (b === 0) return dflt;
  const q = a / b;
  return Number.isFinite(q) ? nz(q) : dflt;
}

function nz(v: number): number {
  return v === 0 ? 0 : v;
}

export function quarterTurnSize(media: MediaGeometry): { displayW: number; displayH: number } {
  const q = (((Math.round((media.rotation ?? 0) / 90) * 90) % 360) + 360) % 360;
  return q === 90 || q === 270 ? { displayW: media.height, displayH: media.width } : { displayW: media.width, displayH: media.height };
}

function rotate(x: number, y: number, ccwDegrees: number): [number, number] {
  const t = (ccwDegrees * Math.PI) / 180;
  const c = Math.cos(t);
  const s = Math.sin(t);
  return [x * c - y * s, x * s + y * c];
}

export function hostPlacement(
  transform: Transform | null | undefined,
  media: MediaGeometry,
  frame: FrameSize,
  base: number,
): HostPlacement {
  const box = displayBox(
    { width: media.width, height: media.height, rotation: media.rotation ?? 0 },
    frame.width,
    frame.height,
    normalizeTransform(transform ?? undefined),
  );
  const crop = box.crop;
  const visW = box.displayW * (1 - crop.left - crop.right) * base;
  const visH = box.displayH * (1 - crop.top - crop.bottom) * base;
  const scaleX = div(2 * box.halfW, visW, 1);
  const scaleY = div(2 * box.halfH, visH, 1);
  const ccwDegrees = nz(-box.rotation);
  const c = displayBoxCentre(box);
  const [ox, oy] = rotate(
    ((crop.left - crop.right) / 2) * box.displayW * base * scaleX,
    ((crop.bottom - crop.top) / 2) * box.displayH * base * scaleY,
    ccwDegrees,
  );
  return {
    scaleX,
    scaleY,
    posX: nz(c.x - ox),
    posY: nz(c.y - oy),
    ccwDegrees,
    crop: { left: nz(crop.left), right: nz(crop.right), top: nz(crop.top), bottom: nz(crop.bottom) },
  };
}

export interface PlacementInput {
  frame: FrameSize;
  displayW: number;
  displayH: number;
  conform: number;
  scaleX: number;
  scaleY: number;
  posX: number;
  posY: number;
  ccwDegrees: number;
  crop: CropFractions;
}

export function placementToTransform(p: PlacementInput): Transform {
  const { crop } = p;
  const visW = p.displayW * (1 - crop.left - crop.right) * p.conform;
  const visH = p.displayH * (1 - crop.top - crop.bottom) * p.conform;
  const halfW = (p.scaleX * visW) / 2;
  const halfH = (p.scaleY * visH) / 2;
  const [ox, oy] = rotate(
    ((crop.left - crop.right) / 2) * p.displayW * p.conform * p.scaleX,
    ((crop.bottom - crop.top) / 2) * p.displayH * p.conform * p.scaleY,
    p.ccwDegrees,
  );
  const cx = p.posX + ox;
  const cy = p.posY + oy;
  return normalizeTransform({
    ...IDENTITY_TRANSFORM,
    scaleX: div(2 * halfW, p.frame.width, 1),
    scaleY: div(2 * halfH, p.frame.height, 1),
    positionX: div(2 * cx, p.frame.width, 0),
    positionY: div(2 * cy, p.frame.height, 0),
    rotation: nz(-p.ccwDegrees),
    cropLeft: crop.left,
    cropRight: crop.right,
    cropTop: crop.top,
    cropBottom: crop.bottom,
    fit: "crop",
  });
}

/** The scale at which a host fits the media into the frame before its own transform. */
export function hostFitScale(media: MediaGeometry, frame: FrameSize): number {
  const { displayW, displayH } = quarterTurnSize(media);
  if (displayW <= 0 || displayH <= 0) return 1;
  return Math.min(frame.width / displayW, frame.height / displayH);
}

export function toFcpxmlTransform(transform: Transform | null | undefined, media: MediaGeometry, frame: FrameSize): FcpxmlTransform {
  const base = hostFitScale(media, frame);
  const p = hostPlacement(transform, media, frame, base);
  const { displayW, displayH } = quarterTurnSize(media);
  const u = div(100, frame.height, 0);
  const c = p.crop;
  const trim =
    c.left === 0 && c.right === 0 && c.top === 0 && c.bottom === 0
      ? null
      : {
          left: nz(c.left * displayW * base * u),
          right: nz(c.right * displayW * base * u),
          top: nz(c.top * displayH * base * u),
          bottom: nz(c.bottom * displayH * base * u),
        };
  return {
    position: [nz(p.posX * u), nz(p.posY * u)],
    scale: [p.scaleX, p.scaleY],
    rotation: p.ccwDegrees,
    trim,
  };
}

export function toXmemlMotion(transform: Transform | null | undefined, media: MediaGeometry, frame: FrameSize): XmemlMotion {
  const p = hostPlacement(transform, media, frame, 1);
  const c = p.crop;
  const crop =
    c.left === 0 && c.right === 0 && c.top === 0 && c.bottom === 0
      ? null
      : { left: nz(c.left * 100), right: nz(c.right * 100), top: nz(c.top * 100), bottom: nz(c.bottom * 100) };
  return {
    scalePercent: Math.abs(p.scaleX) * 100,
    rotation: nz(-p.ccwDegrees),
    centerH: div(p.posX, frame.width, 0),
    centerV: div(-p.posY, frame.height, 0),
    crop,
    mirrored: p.scaleX < 0 || p.scaleY < 0,
  };
}

export function fromXmemlMotion(
  motion: { scalePercent: number; rotation: number; centerH: number; centerV: number; crop: CropFractions | null },
  media: MediaGeometry,
  frame: FrameSize,
): Transform {
  const { displayW, displayH } = quarterTurnSize(media);
  const s = motion.scalePercent / 100;
  const c = motion.crop;
  return placementToTransform({
    frame,
    displayW,
    displayH,
    conform: 1,
    scaleX: s,
    scaleY: s,
    posX: motion.centerH * frame.width,
    posY: -motion.centerV * frame.height,
    ccwDegrees: -motion.rotation,
    crop: c
      ? { left: c.left / 100, right: c.right / 100, top: c.top / 100, bottom: c.bottom / 100 }
      : { left: 0, right: 0, top: 0, bottom: 0 },
  });
}
