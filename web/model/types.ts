// Records that make up a sequence document. Frame fields are integers at the
// sequence's frame rate; clip and zone ends are exclusive.
import type { Rational } from "./rational";

export interface SequenceSettings {
  frameRate: Rational;
  width: number;
  height: number;
  /** Timecode of frame 0, as a frame count. */
  startTcFrames: number;
  dropFrame: boolean;
  audioSampleRate: number;
}

/** In and out marks; the out mark is inclusive. */
export interface Marks {
  inFrame: number | null;
  outFrame: number | null;
}

export type TrackKind = "video" | "audio";

export interface Track {
  id: string;
  kind: TrackKind;
  /** Place among the tracks of its kind, unique within the kind. */
  index: number;
  name: string;
  muted: boolean;
  solo: boolean;
  locked: boolean;
}

export interface Grade {
  exposure: number;
  contrast: number;
  saturation: number;
  temperature: number;
  tint: number;
}

export type Fit = "letterbox" | "crop";

export interface Transform {
  scaleX: number;
  scaleY: number;
  positionX: number;
  positionY: number;
  rotation: number;
  anchorX: number;
  anchorY: number;
  cropLeft: number;
  cropRight: number;
  cropTop: number;
  cropBottom: number;
  fit: Fit;
}

export type KeyframeChannel =
  | "opacity"
  | "scaleX"
  | "scaleY"
  | "positionX"
  | "positionY"
  | "rotation"
  | "anchorX"
  | "anchorY"
  | "cropLeft"
  | "cropRight"
  | "cropTop"
  | "cropBottom"
  | "gainDb";

export type Interp = "hold" | "linear" | "ease-in" | "ease-out" | "ease-in-out" | "bezier";

export interface BezierHandles {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export interface Keyframe {
  id: string;
  /** Frames from the clip's recStart; may be negative or past the clip's end. */
  offset: number;
  value: number;
  interp: Interp;
  bezier: BezierHandles | null;
}

/** Channel → keyframes in ascending offset order; an unanimated channel is absent. */
export type KeyframeChannels = Partial<Record<KeyframeChannel, Keyframe[]>>;

export interface Clip {
  id: string;
  trackId: string;
  mediaId: string;
  role: TrackKind;
  recStart: number;
  recDur: number;
  /** Source frame shown at recStart; for a reversed clip the highest frame it shows. */
  srcIn: number;
  linkedGroupId: string | null;
  gainDb: number;
  opacity: number;
  color: Grade | null;
  transform: Transform | null;
  keyframes: KeyframeChannels | null;
  /** Null is normal forward speed, never 1/1. */
  speed: Rational | null;
  label: string;
}

/**
 * The clip's fields in the order of its JSON form. The copies, readers and
 * writers that spell them out by hand (for speed) keep this order; a test
 * holds them to it.
 */
export const CLIP_FIELDS = [
  "id",
  "trackId",
  "mediaId",
  "role",
  "recStart",
  "recDur",
  "srcIn",
  "linkedGroupId",
  "gainDb",
  "opacity",
  "color",
  "transform",
  "keyframes",
  "speed",
  "label",
] as const satisfies readonly (keyof Clip)[];
// A field of the type missing from the list fails the type check here.
const everyClipField: Record<Exclude<keyof Clip, (typeof CLIP_FIELDS)[number]>, never> = {};
void everyClipField;

export type TransitionKind = "cross-dissolve" | "audio-crossfade";
export type TransitionAlignment = "center" | "start" | "end";
export type FadeShape = "linear" | "equal-power" | "exponential";

export interface TransitionRecord {
  id: string;
  trackId: string;
  /** The cut it sits on. */
  editFrame: number;
  durFrames: number;
  kind: TransitionKind;
  alignment: TransitionAlignment;
  fadeShape: FadeShape;
}

export interface Marker {
  id: string;
  frame: number;
  label: string;
  /** #RRGGBB */
  color: string;
}

export interface DeliverableAudio {
  format: "wav" | "m4a";
  sampleRate: number;
  channels: 1 | 2;
  bitDepth: 16 | 24 | 32;
}

export interface Deliverable {
  id: string;
  name: string;
  kind: TrackKind;
  audio: DeliverableAudio | null;
  width: number;
  height: number;
  fit: Fit;
  bitrate: number | null;
  /** Clip id → framing of that clip in this output. */
  overrides: Record<string, Transform>;
  /** Clip id → opacity 0..1 in this output. */
  opacityOverrides: Record<string, number>;
}

/** A cut on one track. */
export interface EditPoint {
  trackId: string;
  frame: number;
}

/** An empty span of one track, end exclusive. */
export interface GapSpan {
  trackId: string;
  start: number;
  end: number;
}

export interface Selection {
  clipIds: string[];
  editPoints: EditPoint[];
  gap?: GapSpan;
}

export function emptySelection(): Selection {
  return { clipIds: [], editPoints: [] };
}
