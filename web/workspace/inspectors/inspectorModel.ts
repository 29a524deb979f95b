// What the inspectors show and send, as plain functions: the control tables,
// speed arithmetic, framing batches, typed timecode and the on-picture
// overlay's geometry. No SolidJS, no DOM.
import {
  channelKeyframes,
  channelsForRole,
  deliverableById,
  effectiveTransform,
  formatTimecode,
  hasKeyframes,
  isReversed,
  keyframeChannelSpecs,
  normalizeSpeed,
  type Clip,
  type Deliverable,
  type Grade,
  type Interp,
  type KeyframeChannel,
  type OverlayAnchor,
  type Rational,
  type Selection,
  type SequenceDoc,
  type SequenceSettings,
  type Transform,
} from "../../model";
import type { EditOp } from "../../ops";

export const SPEED_PRESETS: readonly { label: string; speed: Rational | null }[] = [
  { label: "¼×", speed: { num: 1, den: 4 } },
  { label: "½×", speed: { num: 1, den: 2 } },
  { label: "1×", speed: null },
  { label: "2×", speed: { num: 2, den: 1 } },
  { label: "4×", speed: { num: 4, den: 1 } },
];

export const GRADE_SLIDERS: readonly { key: keyof Grade; label: string; step: number; min: number; max: number }[] = [
  { key: "exposure", label: "Exposure", step: 0.05, min: -4, max: 4 },
  { key: "contrast", label: "Contrast", step: 0.02, min: 0.25, max: 4 },
  { key: "saturation", label: "Saturation", step: 0.02, min: 0, max: 4 },
  { key: "temperature", label: "Temp", step: 1, min: -100, max: 100 },
  { key: "tint", label: "Tint", step: 1, min: -100, max: 100 },
];

export const TRANSFORM_SLIDERS: readonly {
  key: "positionX" | "positionY" | "rotation";
  label: string;
  min: number;
  max: number;
  step: number;
  show: (v: number) => string;
}[] = [
  { key: "positionX", label: "Position X", min: -1.5, max: 1.5, step: 0.005, show: (v) => v.toFixed(2) },
  { key: "positionY", label: "Position Y", min: -1.5, max: 1.5, step: 0.005, show: (v) => v.toFixed(2) },
  { key: "rotation", label: "Rotation", min: -180, max: 180, step: 1, show: (v) => `${v.toFixed(0)}°` },
];

export const CROP_FIELDS: readonly { key: "cropLeft" | "cropRight" | "cropTop" | "cropBottom"; label: string }[] = [
  { key: "cropLeft", label: "L" },
  { key: "cropRight", label: "R" },
  { key: "cropTop", label: "T" },
  { key: "cropBottom", label: "B" },
];

export const PIP_CORNERS: readonly { corner: OverlayAnchor; glyph: string }[] = [
  { corner: "top-left", glyph: "↖" },
  { corner: "top-right", glyph: "↗" },
  { corner: "bottom-left", glyph: "↙" },
  { corner: "bottom-right", glyph: "↘" },
];

export const SPLIT_PRESETS: readonly {
  glyph: string;
  pane: number;
  of: number;
  orientation: "vertical" | "horizontal";
  title: string;
}[] = [
  { glyph: "◧", pane: 0, of: 2, orientation: "vertical", title: "Left half of a 2-up split" },
  { glyph: "◨", pane: 1, of: 2, orientation: "vertical", title: "Right half of a 2-up split" },
  { glyph: "◰", pane: 0, of: 3, orientation: "vertical", title: "Left third of a 3-up split" },
  { glyph: "▤", pane: 0, of: 2, orientation: "horizontal", title: "Top half of a horizontal split" },
];

export const INTERPOLATION_CHOICES: readonly { id: Interp; label: string; hint: string }[] = [
  { id: "linear", label: "Linear", hint: "A straight line to the next keyframe. Constant rate of change." },
  { id: "ease-in", label: "Ease in", hint: "Starts slowly and accelerates — a move that gathers itself." },
  { id: "ease-out", label: "Ease out", hint: "Starts fast and settles — a move that arrives gently." },
  { id: "ease-in-out", label: "Ease both", hint: "Slow at both ends, quick through the middle. The default for a push-in." },
  { id: "hold", label: "Hold", hint: "No change at all until the next keyframe, then a step. For a cut, not a move." },
  {
    id: "bezier",
    label: "Bezier",
    hint: "Custom handles — including overshoot, which is what an anticipation is made of.",
  },
];

export const OVERLAY_CORNERS: readonly { cx: 1 | -1; cy: 1 | -1; cursor: string }[] = [
  { cx: -1, cy: 1, cursor: "nwse-resize" },
  { cx: 1, cy: 1, cursor: "nesw-resize" },
  { cx: -1, cy: -1, cursor: "nesw-resize" },
  { cx: 1, cy: -1, cursor: "nwse-resize" },
];

// ---- The inspected clip ----

/** The first selected clip that still exists. */
export function inspectedClip(doc: SequenceDoc, selection: Selection): Clip | null {
  const id = selection.clipIds[0];
  return id === undefined ? null : doc.clipById(id);
}

export function previewedDeliverable(doc: SequenceDoc, previewId: string | null): Deliverable | null {
  return deliverableById(doc, previewId);
}

// ---- Speed ----

/** "1×", "50%", "−200%", "33.3%". */
export function speedLabel(speed: Rational | null): string {
  const size = speed ? Math.abs(speed.num / speed.den) : 1;
  const sign = isReversed(speed) ? "−" : "";
  if (size === 1) return `${sign}1×`;
  const pct = size * 100;
  const rounded = Math.round(pct * 10) / 10;
  return `${sign}${Number.isInteger(rounded) ? rounded.toFixed(0) : rounded.toFixed(1)}%`;
}

/** The preset's ratio in the clip's current direction. */
export function presetSpeed(preset: Rational | null, current: Rational | null): Rational | null {
  const base = preset ?? { num: 1, den: 1 };
  const num = isReversed(current) ? -Math.abs(base.num) : Math.abs(base.num);
  return normalizeSpeed({ num, den: base.den });
}

/** The same size in the other direction. */
export function reversedSpeed(current: Rational | null): Rational | null {
  const size = current ? { num: Math.abs(current.num), den: Math.abs(current.den) } : { num: 1, den: 1 };
  return normalizeSpeed(isReversed(current) ? size : { num: -size.num, den: size.den });
}

/** The preset whose ratio equals the speed's size. */
export function activeSpeedPreset(speed: Rational | null): string | null {
  const size = speed ? Math.abs(speed.num / speed.den) : 1;
  return SPEED_PRESETS.find((p) => (p.speed ? p.speed.num / p.speed.den : 1) === size)?.label ?? null;
}

// ---- Framing batches ----

export function framingOp(deliverable: Deliverable | null, clip: Clip, partial: Partial<Transform>): EditOp {
  if (!deliverable) return { name: "set_clip_transform", args: { clipId: clip.id, transform: partial } };
  return {
    name: "set_deliverable_override",
    args: { deliverableId: deliverable.id, clipId: clip.id, transform: { ...effectiveTransform(clip, deliverable), ...partial } },
  };
}

export function framingOpacityOp(deliverable: Deliverable | null, clipId: string, opacity: number): EditOp {
  if (deliverable) return { name: "set_deliverable_override", args: { deliverableId: deliverable.id, clipId, opacity } };
  return { name: "set_clip_opacity", args: { clipId, opacity } };
}

export function resetFramingOps(deliverable: Deliverable | null, clipId: string): EditOp[] {
  if (deliverable) {
    return [{ name: "set_deliverable_override", args: { deliverableId: deliverable.id, clipId, transform: null, opacity: null } }];
  }
  return [
    { name: "set_clip_transform", args: { clipId, transform: null } },
    { name: "set_clip_opacity", args: { clipId, opacity: 1 } },
  ];
}

/** The deliverable has neither override for the clip. */
export function inheritsMaster(deliverable: Deliverable, clipId: string): boolean {
  const has = (o: object) => Object.prototype.hasOwnProperty.call(o, clipId);
  return !has(deliverable.overrides) && !has(deliverable.opacityOverrides);
}

/** A slider shows an out-of-range value at its end. */
export const clampToRange = (v: number, min: number, max: number): number => (v < min ? min : v > max ? max : v);

// ---- Keyframes ----

/** The channel rows the editor lists for a clip. */
export function visibleChannels(clip: Clip): KeyframeChannel[] {
  const any = hasKeyframes(clip);
  return channelsForRole(clip.role).filter((c) => any || c === "opacity" || c === "gainDb" || channelKeyframes(clip, c) !== undefined);
}

export function formatChannelNumber(channel: KeyframeChannel, value: number): string {
  return value.toFixed(keyframeChannelSpecs[channel].step < 0.1 ? 2 : 1);
}

/** The offset the channel value is read at: the playhead inside the clip, else its first frame. */
export function readOffset(clip: Clip, playhead: number): number {
  const offset = playhead - clip.recStart;
  return offset >= 0 && offset < clip.recDur ? offset : 0;
}

/** A timecode, or the plain frame number when the stored settings cannot give one. */
export function safeTimecode(settings: SequenceSettings, frame: number): string {
  try {
    return formatTimecode(settings.startTcFrames + frame, settings.frameRate, settings.dropFrame);
  } catch {
    return String(frame);
  }
}

export function keyframePositionLabel(settings: SequenceSettings, clip: Clip, offset: number): string {
  const frame = clip.recStart + offset;
  return frame >= 0 ? safeTimecode(settings, frame) : `${offset}f`;
}

// ---- Typed timecode ----

export { parseTypedTimecode, timecodeInputFilter } from "../../model/typedTimecode";

// ---- Overlay geometry (normalized: x −1 left … 1 right, y −1 bottom … 1 top) ----

export interface Box {
  left: number;
  right: number;
  bottom: number;
  top: number;
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export function transformBox(t: Transform): Box {
  const sx = Math.abs(t.scaleX);
  const sy = Math.abs(t.scaleY);
  return { left: t.positionX - sx, right: t.positionX + sx, bottom: t.positionY - sy, top: t.positionY + sy };
}

export function toPixel(rect: Rect, x: number, y: number): { x: number; y: number } {
  return { x: rect.left + ((x + 1) / 2) * rect.width, y: rect.top + ((1 - y) / 2) * rect.height };
}

export function fromPixel(rect: Rect, px: number, py: number): { x: number; y: number } {
  return { x: ((px - rect.left) / rect.width) * 2 - 1, y: 1 - ((py - rect.top) / rect.height) * 2 };
}

export function boxPixelRect(rect: Rect, t: Transform): Rect & { rotation: number } {
  const b = transformBox(t);
  const a = toPixel(rect, b.left, b.top);
  const z = toPixel(rect, b.right, b.bottom);
  return { left: a.x, top: a.y, width: Math.max(0, z.x - a.x), height: Math.max(0, z.y - a.y), rotation: t.rotation };
}

// The knob's centre sits this far above the top edge's centre.
const KNOB_REACH = 21;

/**
 * Whether the knob above the box would fall outside the monitor area (a picture
 * that fills the monitor's height leaves no room above it): it then sits the
 * same distance inside the top edge, where it can still be grabbed.
 */
export function knobOutsideArea(
  box: { left: number; top: number; width: number; height: number; rotation: number },
  area: { width: number; height: number } | null,
): boolean {
  if (!area) return false;
  const theta = (box.rotation * Math.PI) / 180;
  const reach = box.height / 2 + KNOB_REACH;
  const x = box.left + box.width / 2 + reach * Math.sin(theta);
  const y = box.top + box.height / 2 - reach * Math.cos(theta);
  const margin = 5;
  return x < margin || y < margin || x > area.width - margin || y > area.height - margin;
}

export function pointInTransformBox(t: Transform, x: number, y: number, aspect: number): boolean {
  const b = transformBox(t);
  const cx = (b.left + b.right) / 2;
  const cy = (b.bottom + b.top) / 2;
  const dx = (x - cx) * aspect;
  const dy = y - cy;
  const th = (t.rotation * Math.PI) / 180;
  const u = (dx * Math.cos(th) - dy * Math.sin(th)) / aspect;
  const w = dx * Math.sin(th) + dy * Math.cos(th);
  return Math.abs(u) <= (b.right - b.left) / 2 && Math.abs(w) <= (b.top - b.bottom) / 2;
}

/** The top unmuted video clip at the playhead whose framing box holds the point. */
export function pickClipAt(
  doc: SequenceDoc,
  deliverable: Deliverable | null,
  playhead: number,
  x: number,
  y: number,
  aspect: number,
): Clip | null {
  const tracks = doc
    .tracksOf("video")
    .filter((t) => !t.muted)
    .sort((a, b) => b.index - a.index);
  for (const track of tracks) {
    const clip = doc.clipAt(track.id, playhead);
    if (clip && pointInTransformBox(effectiveTransform(clip, deliverable), x, y, aspect)) return clip;
  }
  return null;
}

/** The box from a fixed corner to the pointer; Shift makes both halves the larger. */
export function cornerDragBox(fx: number, fy: number, x: number, y: number, shift: boolean): Partial<Transform> {
  let hw = Math.max(0.02, Math.abs(x - fx) / 2);
  let hh = Math.max(0.02, Math.abs(y - fy) / 2);
  if (shift) hw = hh = Math.max(hw, hh);
  return {
    scaleX: hw,
    scaleY: hh,
    positionX: x >= fx ? fx + hw : fx - hw,
    positionY: y >= fy ? fy + hh : fy - hh,
  };
}

export function dragAngle(x: number, y: number, cx: number, cy: number): number {
  return (Math.atan2(x - cx, y - cy) * 180) / Math.PI;
}

export function snapRotation(angle: number, shift: boolean): number {
  const r = shift ? Math.round(angle / 15) * 15 : Math.round(angle);
  return r + 0;
}

/** "<scale>% · <x>, <y> · <rotation>°", with the previewed deliverable's name. */
export function overlayReadout(t: Transform, deliverable: Deliverable | null): string {
  const text = `${(t.scaleX * 100).toFixed(0)}% · ${t.positionX.toFixed(2)}, ${t.positionY.toFixed(2)} · ${t.rotation.toFixed(0)}°`;
  return deliverable ? `${text} → ${deliverable.name}` : text;
}
