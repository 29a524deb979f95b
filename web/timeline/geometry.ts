// The arithmetic of the timeline view: frames ↔ pixels under a zoom and a
// scroll, tracks stacked into lanes below the ruler, the gain lane inside
// audio lanes, the hit test and the ruler's tick spacing. Pure functions of
// the document, a viewport and the track heights, shared by the canvas, the
// headers and the gestures so that what is drawn and what is hit agree.
import {
  channelKeyframes,
  channelValueAt,
  clipEnd,
  nearestMarker,
  transitionZone,
  type Clip,
  type Keyframe,
  type Marker,
  type SequenceDoc,
  type Track,
  type TrackKind,
  type TransitionRecord,
} from "../model";

export const RULER_HEIGHT_PX = 24;
export const MARKER_BAND_PX = 10;
export const MARKER_HIT_PX = 5;
export const DEFAULT_TRACK_HEIGHT_PX = 48;
export const TRACK_GAP_PX = 2;
export const EDGE_ZONE_PX = 6;
export const TRACK_HEIGHT_LIMITS = Object.freeze({ min: 22, max: 160 });
export const GAIN_LANE_INSET_PX = 6;
export const GAIN_LANE_MIN_TRACK_PX = 28;
export const AUTOMATION_HIT_PX = 6;
export const GAIN_LANE_RANGE = Object.freeze({ min: -48, max: 12 });

export interface Viewport {
  /** Pixels per frame. */
  zoom: number;
  /** Frame at the canvas's left edge; may be fractional. */
  scrollFrame: number;
  /** Canvas width in CSS pixels. */
  width: number;
}

export interface TrackHeights {
  video: number;
  audio: number;
}

export const DEFAULT_TRACK_HEIGHTS: Readonly<TrackHeights> = Object.freeze({
  video: DEFAULT_TRACK_HEIGHT_PX,
  audio: DEFAULT_TRACK_HEIGHT_PX,
});

export interface Lane {
  track: Track;
  y: number;
  height: number;
}

export interface GainLane {
  y: number;
  height: number;
}

export type TimelineHit =
  | { kind: "marker"; marker: Marker; frame: number }
  | { kind: "ruler"; frame: number }
  | { kind: "none"; frame: number }
  | { kind: "automation"; clip: Clip; channel: "gainDb"; frame: number; value: number; keyframe: Keyframe | null }
  | { kind: "transition"; transition: TransitionRecord }
  | { kind: "clip"; clip: Clip; zone: "edge-in" | "edge-out" | "body" }
  | { kind: "lane"; track: Track; frame: number };

export function frameToX(frame: number, v: Viewport): number {
  return (frame - v.scrollFrame) * v.zoom;
}

export function xToFrame(x: number, v: Viewport): number {
  // + 0 turns the −0 of a rounded −0.5 into 0.
  return Math.round(x / v.zoom + v.scrollFrame) + 0;
}

export function visibleFrameRange(v: Viewport): { inFrame: number; outFrame: number } {
  return { inFrame: Math.floor(v.scrollFrame), outFrame: Math.ceil(v.scrollFrame + v.width / v.zoom) + 1 };
}

export function laneHeight(kind: TrackKind, heights: TrackHeights): number {
  return kind === "video" ? heights.video : heights.audio;
}

/** Highest video track on top, V1 just above A1, then the audio tracks downwards. */
export function screenOrder(doc: SequenceDoc): Track[] {
  return [...doc.tracksOf("video").reverse(), ...doc.tracksOf("audio")];
}

export function trackLanes(doc: SequenceDoc, heights: TrackHeights = DEFAULT_TRACK_HEIGHTS): Lane[] {
  const lanes: Lane[] = [];
  let y = RULER_HEIGHT_PX;
  for (const track of screenOrder(doc)) {
    const height = laneHeight(track.kind, heights);
    lanes.push({ track, y, height });
    y += height + TRACK_GAP_PX;
  }
  return lanes;
}

export function timelineHeight(doc: SequenceDoc, heights: TrackHeights = DEFAULT_TRACK_HEIGHTS): number {
  let h = RULER_HEIGHT_PX;
  for (const t of doc.tracks) h += laneHeight(t.kind, heights) + TRACK_GAP_PX;
  return h;
}

export function laneIn(lanes: readonly Lane[], y: number): Lane | null {
  for (const lane of lanes) if (lane.y <= y && y < lane.y + lane.height) return lane;
  return null;
}

export function laneAt(doc: SequenceDoc, y: number, heights: TrackHeights = DEFAULT_TRACK_HEIGHTS): Lane | null {
  return laneIn(trackLanes(doc, heights), y);
}

export function clampTrackHeight(value: unknown, fallback = DEFAULT_TRACK_HEIGHT_PX): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(TRACK_HEIGHT_LIMITS.max, Math.max(TRACK_HEIGHT_LIMITS.min, Math.round(value)));
}

export function gainLane(lane: Lane): GainLane | null {
  if (lane.track.kind !== "audio" || lane.height < GAIN_LANE_MIN_TRACK_PX) return null;
  return { y: lane.y + GAIN_LANE_INSET_PX, height: lane.height - 2 * GAIN_LANE_INSET_PX };
}

export function clampLaneGain(db: number): number {
  return Math.min(GAIN_LANE_RANGE.max, Math.max(GAIN_LANE_RANGE.min, db));
}

const GAIN_SPAN = GAIN_LANE_RANGE.max - GAIN_LANE_RANGE.min;

export function gainToY(db: number, g: GainLane): number {
  return g.y + (1 - (clampLaneGain(db) - GAIN_LANE_RANGE.min) / GAIN_SPAN) * g.height;
}

export function yToGain(y: number, g: GainLane): number {
  if (!(g.height > 0)) return GAIN_LANE_RANGE.max;
  return clampLaneGain(GAIN_LANE_RANGE.min + (1 - (y - g.y) / g.height) * GAIN_SPAN);
}

export interface GainPoint {
  x: number;
  y: number;
  keyframe: Keyframe | null;
}

export function gainPoints(clip: Clip, g: GainLane, v: Viewport): GainPoint[] {
  const at = (offset: number, keyframe: Keyframe | null): GainPoint => ({
    x: frameToX(clip.recStart + offset, v),
    y: gainToY(channelValueAt(clip, "gainDb", offset), g),
    keyframe,
  });
  const keys = channelKeyframes(clip, "gainDb") ?? [];
  const last = Math.max(0, clip.recDur - 1);
  const points = [at(0, null)];
  for (const k of keys) if (k.offset > 0 && k.offset < clip.recDur) points.push(at(k.offset, k));
  points.push(at(last, null));
  points[0].keyframe = keys.find((k) => k.offset === 0) ?? null;
  points[points.length - 1].keyframe = keys.find((k) => k.offset === last) ?? null;
  return points;
}

// The index rides on the clip list itself rather than in a WeakMap: a
// WeakMap entry keeps a short-lived preview's records alive through minor
// collections, and a drag on a long sequence makes thousands of them a move.
const BY_TRACK = Symbol("clipsByTrack");
type IndexedList = Clip[] & { [BY_TRACK]?: Map<string, Clip[]> };

/** The clips of each track in start order, computed once per clip list. */
export function clipsByTrack(doc: SequenceDoc): Map<string, Clip[]> {
  const clips = doc.clips as IndexedList;
  const found = clips[BY_TRACK];
  if (found) return found;
  // Counted first so that each list is made once at its size, and sorted only
  // when it is not in order already: a drag indexes a new preview on every move.
  const counts = new Map<string, number>();
  for (const c of clips) counts.set(c.trackId, (counts.get(c.trackId) ?? 0) + 1);
  const lists = new Map<string, { list: Clip[]; n: number }>();
  for (const [trackId, n] of counts) lists.set(trackId, { list: new Array<Clip>(n), n: 0 });
  for (const c of clips) {
    const e = lists.get(c.trackId)!;
    e.list[e.n++] = c;
  }
  const map = new Map<string, Clip[]>();
  for (const [trackId, { list }] of lists) {
    let sorted = true;
    for (let k = 1; k < list.length && sorted; k++) sorted = list[k - 1].recStart <= list[k].recStart;
    if (!sorted) list.sort((a, b) => a.recStart - b.recStart);
    map.set(trackId, list);
  }
  if (Object.isExtensible(clips)) Object.defineProperty(clips, BY_TRACK, { value: map, configurable: true });
  return map;
}

export function trackClips(doc: SequenceDoc, trackId: string): readonly Clip[] {
  return clipsByTrack(doc).get(trackId) ?? [];
}

/** First index of a start-ordered list whose clip ends after frame. */
export function firstClipEndingAfter(clips: readonly Clip[], frame: number): number {
  // Clips on one track never overlap, so their ends ascend with their starts.
  let lo = 0;
  let hi = clips.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (clipEnd(clips[mid]) <= frame) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function clipContaining(clips: readonly Clip[], frame: number): Clip | null {
  const i = firstClipEndingAfter(clips, frame);
  const c = clips[i];
  return c && c.recStart <= frame ? c : null;
}

export function hitTest(doc: SequenceDoc, v: Viewport, x: number, y: number, heights: TrackHeights = DEFAULT_TRACK_HEIGHTS): TimelineHit {
  const f = xToFrame(x, v);
  if (y < RULER_HEIGHT_PX) {
    if (y >= 0 && y < MARKER_BAND_PX) {
      // The epsilon keeps the 5 px reach exact at zooms that divide unevenly.
      const marker = nearestMarker(doc.markers, x / v.zoom + v.scrollFrame, MARKER_HIT_PX / v.zoom + 1e-9);
      if (marker) return { kind: "marker", marker, frame: f };
    }
    return { kind: "ruler", frame: f };
  }
  const lane = laneAt(doc, y, heights);
  if (!lane) return { kind: "none", frame: f };
  const clips = trackClips(doc, lane.track.id);

  const g = gainLane(lane);
  if (g) {
    const clip = clipContaining(clips, f);
    if (clip) {
      for (const k of channelKeyframes(clip, "gainDb") ?? []) {
        const kx = frameToX(clip.recStart + k.offset, v);
        const ky = gainToY(k.value, g);
        if (Math.abs(kx - x) <= AUTOMATION_HIT_PX && Math.abs(ky - y) <= AUTOMATION_HIT_PX) {
          return { kind: "automation", clip, channel: "gainDb", frame: f, value: k.value, keyframe: k };
        }
      }
      const lineY = gainToY(channelValueAt(clip, "gainDb", f - clip.recStart), g);
      if (Math.abs(lineY - y) <= AUTOMATION_HIT_PX) {
        return { kind: "automation", clip, channel: "gainDb", frame: f, value: yToGain(y, g), keyframe: null };
      }
    }
  }

  if (y - lane.y <= lane.height / 3) {
    for (const t of doc.transitions) {
      if (t.trackId !== lane.track.id) continue;
      const z = transitionZone(t);
      if (frameToX(z.start, v) <= x && x <= frameToX(z.end, v)) return { kind: "transition", transition: t };
    }
  }

  // Start at the first clip that could reach x (its end at or right of it).
  for (let i = firstClipEndingAfter(clips, Math.floor(x / v.zoom + v.scrollFrame) - 1); i < clips.length; i++) {
    const c = clips[i];
    const left = frameToX(c.recStart, v);
    if (left > x) break;
    const right = frameToX(clipEnd(c), v);
    if (x <= right) {
      const zone = x - left <= EDGE_ZONE_PX ? "edge-in" : right - x <= EDGE_ZONE_PX ? "edge-out" : "body";
      return { kind: "clip", clip: c, zone };
    }
  }
  return { kind: "lane", track: lane.track, frame: f };
}

/** Ruler spacings past a minute, for a timeline zoomed out to show hours: 5, 10 and 30 minutes, 1, 2, 6 and 12 hours. */
const LONG_STEPS_SEC = [300, 600, 1800, 3600, 7200, 21600, 43200];

export function rulerStep(v: Pick<Viewport, "zoom">, fps: number, minPx = 64): number {
  const r = (n: number) => Math.round(n);
  const candidates = [1, r(fps / 4), r(fps / 2), r(fps), r(2 * fps), r(5 * fps), r(10 * fps), r(30 * fps), r(60 * fps)];
  for (const c of candidates) if (c >= 1 && c * v.zoom >= minPx) return c;
  for (const s of LONG_STEPS_SEC) if (r(s * fps) * v.zoom >= minPx) return r(s * fps);
  return r(LONG_STEPS_SEC[LONG_STEPS_SEC.length - 1] * fps);
}
