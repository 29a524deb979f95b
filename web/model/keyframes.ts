// Animatable channels, interpolation with bezier easing, the animated value
// of a clip at an offset, and thinning of recorded automation.
import { effectiveOpacity, effectiveTransform, IDENTITY_TRANSFORM, normalizeTransform } from "./transform";
import type { BezierHandles, Clip, Deliverable, Interp, Keyframe, KeyframeChannel, TrackKind, Transform } from "./types";

export interface KeyframeChannelSpec {
  role: TrackKind;
  label: string;
  neutral: number;
  min: number;
  max: number;
  step: number;
  unit: string;
}

const spec = (role: TrackKind, label: string, neutral: number, min: number, max: number, step: number, unit: string) =>
  Object.freeze({ role, label, neutral, min, max, step, unit });

export const keyframeChannelSpecs: Readonly<Record<KeyframeChannel, KeyframeChannelSpec>> = Object.freeze({
  opacity: spec("video", "Opacity", 1, 0, 1, 0.01, ""),
  scaleX: spec("video", "Scale X", 1, -100, 100, 0.01, "×"),
  scaleY: spec("video", "Scale Y", 1, -100, 100, 0.01, "×"),
  positionX: spec("video", "Position X", 0, -10, 10, 0.01, ""),
  positionY: spec("video", "Position Y", 0, -10, 10, 0.01, ""),
  rotation: spec("video", "Rotation", 0, -3600, 3600, 1, "°"),
  anchorX: spec("video", "Anchor X", 0, -10, 10, 0.01, ""),
  anchorY: spec("video", "Anchor Y", 0, -10, 10, 0.01, ""),
  cropLeft: spec("video", "Crop Left", 0, 0, 1, 0.01, ""),
  cropRight: spec("video", "Crop Right", 0, 0, 1, 0.01, ""),
  cropTop: spec("video", "Crop Top", 0, 0, 1, 0.01, ""),
  cropBottom: spec("video", "Crop Bottom", 0, 0, 1, 0.01, ""),
  gainDb: spec("audio", "Level", 0, -96, 12, 0.5, "dB"),
});

export const KEYFRAME_CHANNELS: readonly KeyframeChannel[] = Object.freeze(Object.keys(keyframeChannelSpecs) as KeyframeChannel[]);

export type TransformChannel = Exclude<KeyframeChannel, "opacity" | "gainDb">;

export const TRANSFORM_CHANNELS: readonly TransformChannel[] = Object.freeze(
  KEYFRAME_CHANNELS.filter((c): c is TransformChannel => c !== "opacity" && c !== "gainDb"),
);

export const EASING_PRESETS: Readonly<Record<"ease-in" | "ease-out" | "ease-in-out", Readonly<BezierHandles>>> = Object.freeze({
  "ease-in": Object.freeze({ x1: 0.42, y1: 0, x2: 1, y2: 1 }),
  "ease-out": Object.freeze({ x1: 0, y1: 0, x2: 0.58, y2: 1 }),
  "ease-in-out": Object.freeze({ x1: 0.42, y1: 0, x2: 0.58, y2: 1 }),
});

export interface AutomationPoint {
  offset: number;
  value: number;
}

type KeyedClip = Pick<Clip, "keyframes">;

export function channelsForRole(role: TrackKind): KeyframeChannel[] {
  return KEYFRAME_CHANNELS.filter((c) => keyframeChannelSpecs[c].role === role);
}

export function channelKeyframes(clip: KeyedClip, channel: KeyframeChannel): Keyframe[] | undefined {
  const keys = clip.keyframes?.[channel];
  return keys && keys.length > 0 ? keys : undefined;
}

export function hasKeyframes(clip: KeyedClip, channel?: KeyframeChannel): boolean {
  if (!clip.keyframes) return false;
  if (channel !== undefined) return channelKeyframes(clip, channel) !== undefined;
  return KEYFRAME_CHANNELS.some((c) => channelKeyframes(clip, c) !== undefined);
}

export function staticChannelValue(clip: Pick<Clip, "opacity" | "gainDb" | "transform">, channel: KeyframeChannel): number {
  if (channel === "opacity") return clip.opacity;
  if (channel === "gainDb") return clip.gainDb;
  return (clip.transform ?? IDENTITY_TRANSFORM)[channel];
}

export function channelValueAt(
  clip: Pick<Clip, "opacity" | "gainDb" | "transform" | "keyframes">,
  channel: KeyframeChannel,
  offset: number,
): number {
  return keyframeValueAt(channelKeyframes(clip, channel), offset, staticChannelValue(clip, channel));
}

const clamp01 = (p: number): number => (p < 0 ? 0 : p > 1 ? 1 : p);

export function bezierAt(t: number, p1: number, p2: number): number {
  const u = 1 - t;
  return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

export function bezierSlope(t: number, p1: number, p2: number): number {
  const u = 1 - t;
  return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

/** The eased value at progress x of a curve from (0, 0) to (1, 1). */
export function solveEasing(h: BezierHandles, x: number): number {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const x1 = Math.min(1, Math.max(0, h.x1));
  const x2 = Math.min(1, Math.max(0, h.x2));
  const { y1, y2 } = h;
  if (x1 === 0 && x2 === 1 && y1 === 0 && y2 === 1) return x;
  let t = x;
  for (let i = 0; i < 8; i++) {
    const s = bezierSlope(t, x1, x2);
    if (Math.abs(s) < 1e-6) break;
    const e = bezierAt(t, x1, x2) - x;
    if (Math.abs(e) < 1e-7) return bezierAt(t, y1, y2);
    t -= e / s;
  }
  // Newton did not settle: bisect from the start.
  t = x;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 24; i++) {
    const e = bezierAt(t, x1, x2) - x;
    if (Math.abs(e) < 1e-7) break;
    if (e > 0) hi = t;
    else lo = t;
    t = (lo + hi) / 2;
  }
  return bezierAt(t, y1, y2);
}

export function easedProgress(interp: Interp, bezier: BezierHandles | null | undefined, p: number): number {
  switch (interp) {
    case "hold":
      return 0;
    case "bezier":
      return bezier ? solveEasing(bezier, clamp01(p)) : clamp01(p);
    case "ease-in":
    case "ease-out":
    case "ease-in-out":
      return solveEasing(EASING_PRESETS[interp], clamp01(p));
    default:
      return clamp01(p);
  }
}

/** The animated value at an offset (which may be fractional). */
export function keyframeValueAt(keys: readonly Keyframe[] | null | undefined, offset: number, fallback: number): number {
  if (!keys || keys.length === 0) return fallback;
  const first = keys[0];
  if (offset <= first.offset) return Number.isFinite(first.value) ? first.value : fallback;
  const last = keys[keys.length - 1];
  if (offset >= last.offset) return Number.isFinite(last.value) ? last.value : fallback;
  // The last key at or before the offset begins the segment.
  let lo = 0;
  let hi = keys.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >>> 1;
    if (keys[mid].offset <= offset) lo = mid;
    else hi = mid;
  }
  const a = keys[lo];
  const b = keys[hi];
  const p = (offset - a.offset) / (b.offset - a.offset);
  const v = a.value + (b.value - a.value) * easedProgress(a.interp, a.bezier, p);
  return Number.isFinite(v) ? v : fallback;
}

export function keyframedTransform(
  clip: Pick<Clip, "id" | "transform" | "keyframes">,
  deliverable: Deliverable | null | undefined,
  offset: number,
): Transform {
  const base = effectiveTransform(clip, deliverable);
  if (!clip.keyframes) return base;
  let animated: Transform | null = null;
  for (const ch of TRANSFORM_CHANNELS) {
    const keys = channelKeyframes(clip, ch);
    if (!keys) continue;
    animated ??= { ...base };
    animated[ch] = keyframeValueAt(keys, offset, base[ch]);
  }
  return animated ? normalizeTransform(animated) : base;
}

export function keyframedOpacity(
  clip: Pick<Clip, "id" | "opacity" | "keyframes">,
  deliverable: Deliverable | null | undefined,
  offset: number,
): number {
  const base = effectiveOpacity(clip, deliverable);
  const keys = channelKeyframes(clip, "opacity");
  if (!keys) return base;
  return clamp01(keyframeValueAt(keys, offset, base));
}

export function normalizeBezier(h: unknown): BezierHandles {
  const o = (typeof h === "object" && h !== null ? h : {}) as Record<string, unknown>;
  const num = (v: unknown, d: number): number => (typeof v === "number" && Number.isFinite(v) ? v : d);
  return {
    x1: clamp01(num(o.x1, 0)),
    y1: num(o.y1, 0),
    x2: clamp01(num(o.x2, 1)),
    y2: num(o.y2, 1),
  };
}

export function clampChannelValue(channel: KeyframeChannel, value: number): number {
  const s = keyframeChannelSpecs[channel];
  if (!Number.isFinite(value)) return s.neutral;
  return Math.min(s.max, Math.max(s.min, value));
}

/** Douglas–Peucker on value distance over the points in offset order. */
export function thinAutomation(points: readonly AutomationPoint[], tolerance: number): AutomationPoint[] {
  const copy = (p: AutomationPoint): AutomationPoint => ({ offset: p.offset, value: p.value });
  if (points.length <= 2) return points.map(copy);
  // Indices into `points` in offset order (stable), so survivors keep their input order.
  const order = points.map((_, i) => i).sort((a, b) => points[a].offset - points[b].offset);
  const keep = new Uint8Array(points.length);
  keep[order[0]] = 1;
  keep[order[order.length - 1]] = 1;
  const stack: [number, number][] = [[0, order.length - 1]];
  while (stack.length > 0) {
    const [i, j] = stack.pop()!;
    if (j - i < 2) continue;
    const a = points[order[i]];
    const b = points[order[j]];
    let best = -1;
    let bestDistance = -1;
    for (let k = i + 1; k < j; k++) {
      const p = points[order[k]];
      const expected = b.offset === a.offset ? a.value : a.value + ((b.value - a.value) * (p.offset - a.offset)) / (b.offset - a.offset);
      const d = Math.abs(p.value - expected);
      if (d > bestDistance) {
        bestDistance = d;
        best = k;
      }
    }
    if (bestDistance > tolerance) {
      keep[order[best]] = 1;
      stack.push([i, best], [best, j]);
    }
  }
  return points.filter((_, i) => keep[i] === 1).map(copy);
}
