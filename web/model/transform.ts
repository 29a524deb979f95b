// Limits and normalisation of a clip's transform, and which transform and
// opacity a clip has in an output (the master or a deliverable).
import type { Clip, Deliverable, Transform } from "./types";

export type TransformNumberField = Exclude<keyof Transform, "fit">;

export interface Limit {
  neutral: number;
  min: number;
  max: number;
}

export const TRANSFORM_LIMITS: Readonly<Record<TransformNumberField, Limit>> = Object.freeze({
  scaleX: { neutral: 1, min: -100, max: 100 },
  scaleY: { neutral: 1, min: -100, max: 100 },
  positionX: { neutral: 0, min: -10, max: 10 },
  positionY: { neutral: 0, min: -10, max: 10 },
  rotation: { neutral: 0, min: -3600, max: 3600 },
  anchorX: { neutral: 0, min: -10, max: 10 },
  anchorY: { neutral: 0, min: -10, max: 10 },
  cropLeft: { neutral: 0, min: 0, max: 1 },
  cropRight: { neutral: 0, min: 0, max: 1 },
  cropTop: { neutral: 0, min: 0, max: 1 },
  cropBottom: { neutral: 0, min: 0, max: 1 },
});

/** Two opposite crops together never exceed this. */
export const CROP_SUM_LIMIT = 0.999;

export const IDENTITY_TRANSFORM: Readonly<Transform> = Object.freeze({
  scaleX: 1,
  scaleY: 1,
  positionX: 0,
  positionY: 0,
  rotation: 0,
  anchorX: 0,
  anchorY: 0,
  cropLeft: 0,
  cropRight: 0,
  cropTop: 0,
  cropBottom: 0,
  fit: "letterbox",
});

const NUMBER_FIELDS = Object.keys(TRANSFORM_LIMITS) as TransformNumberField[];

/** v clamped into [min, max] when it is a finite number, else fallback. */
export function clampOr(v: unknown, min: number, max: number, fallback: number): number {
  if (typeof v !== "number" || !Number.isFinite(v)) return fallback;
  // + 0 turns −0 into 0, which JSON cannot tell apart anyway.
  return v < min ? min : v > max ? max : v + 0;
}

export function normalizeCropPair(a: unknown, b: unknown): [number, number] {
  let x = clampOr(a, 0, 1, 0);
  let y = clampOr(b, 0, 1, 0);
  const sum = x + y;
  if (sum > CROP_SUM_LIMIT) {
    const k = CROP_SUM_LIMIT / sum;
    x *= k;
    y *= k;
  }
  return [x, y];
}

export function normalizeTransform(t: Partial<Transform> | null | undefined): Transform {
  if (t == null) return { ...IDENTITY_TRANSFORM };
  const out = { ...IDENTITY_TRANSFORM };
  for (const f of NUMBER_FIELDS) {
    if (f.startsWith("crop")) continue;
    const l = TRANSFORM_LIMITS[f];
    out[f] = clampOr(t[f], l.min, l.max, l.neutral);
  }
  [out.cropLeft, out.cropRight] = normalizeCropPair(t.cropLeft, t.cropRight);
  [out.cropTop, out.cropBottom] = normalizeCropPair(t.cropTop, t.cropBottom);
  out.fit = t.fit === "letterbox" || t.fit === "crop" ? t.fit : "letterbox";
  return out;
}

export function isIdentityTransform(t: Transform): boolean {
  for (const f of NUMBER_FIELDS) if (t[f] !== IDENTITY_TRANSFORM[f]) return false;
  return t.fit === IDENTITY_TRANSFORM.fit;
}

const hasOwn = (o: object, k: string): boolean => Object.prototype.hasOwnProperty.call(o, k);

export function effectiveTransform(clip: Pick<Clip, "id" | "transform">, deliverable: Deliverable | null | undefined): Transform {
  if (deliverable && hasOwn(deliverable.overrides, clip.id)) return normalizeTransform(deliverable.overrides[clip.id]);
  if (clip.transform) return normalizeTransform(clip.transform);
  if (deliverable) return normalizeTransform({ ...IDENTITY_TRANSFORM, fit: deliverable.fit });
  return { ...IDENTITY_TRANSFORM };
}

export function effectiveOpacity(clip: Pick<Clip, "id" | "opacity">, deliverable: Deliverable | null | undefined): number {
  const v = deliverable && hasOwn(deliverable.opacityOverrides, clip.id) ? deliverable.opacityOverrides[clip.id] : clip.opacity;
  return clampOr(v, 0, 1, 1);
}
