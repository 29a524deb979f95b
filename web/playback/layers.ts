// What plays at a frame: the visible video layers and the stretches of sound.
// The monitors, the page's export and the render plan all evaluate the
// sequence through these functions, so preview and export agree.
import { keyframedOpacity, keyframedTransform, keyframeValueAt } from "../model/keyframes";
import type { MediaPool } from "../model/mediaPool";
import { isReversed, type Rational } from "../model/rational";
import { clipEnd, transitionZone } from "../model/records";
import type { SequenceDoc } from "../model/sequence";
import { headHandle, sourceFrameAt, tailHandle } from "../model/timing";
import type { Clip, Deliverable, FadeShape, Grade, Keyframe, Track, TrackKind, Transform } from "../model/types";
import { fadeCurve } from "../ops/transitions";

export interface LayerTransition {
  kind: "cross-dissolve";
  /** 0 ≤ progress < 1 */
  progress: number;
  durFrames: number;
  incoming: ClipLayer | null;
  edge: "in" | "out" | null;
}

/** A layer of one clip, before its track and dissolve are known. */
export interface ClipLayer {
  clipId: string;
  mediaId: string;
  sourceFrame: number;
  reversed: boolean;
  opacity: number;
  color: Grade | null;
  transform: Transform;
}

export interface FrameLayer extends ClipLayer {
  trackId: string;
  transition: LayerTransition | null;
}

export interface AudioSpan {
  clipId: string;
  trackId: string;
  mediaId: string;
  recStart: number;
  recDur: number;
  srcIn: number;
  gainDb: number;
  gainKeyframes: Keyframe[] | null;
  speed: Rational | null;
  fadeInFrames: number;
  fadeOutFrames: number;
  fadeInShape: FadeShape;
  fadeOutShape: FadeShape;
}

/** The tracks of a kind that play: the solo ones when any is solo, else the unmuted ones. */
export function activeTracks(doc: SequenceDoc, kind: TrackKind): Track[] {
  const tracks = doc.tracksOf(kind);
  if (tracks.some((t) => t.solo)) return tracks.filter((t) => t.solo);
  return tracks.filter((t) => !t.muted);
}

export function layerForClip(doc: SequenceDoc, pool: MediaPool, clip: Clip, frame: number, deliverable: Deliverable | null): ClipLayer {
  const media = pool.require(clip.mediaId);
  const offset = frame - clip.recStart;
  return {
    clipId: clip.id,
    mediaId: clip.mediaId,
    sourceFrame: Math.max(0, sourceFrameAt(clip, media, doc.settings, offset)),
    reversed: isReversed(clip.speed),
    opacity: keyframedOpacity(clip, deliverable, offset),
    color: clip.color ? { ...clip.color } : null,
    transform: keyframedTransform(clip, deliverable, offset),
  };
}

/** Visible layers at a frame, bottom layer first. */
export function videoLayersAt(
  doc: SequenceDoc,
  pool: MediaPool,
  frame: number,
  deliverable: Deliverable | null = null,
  /** A monitor draws a clip whose media is not loaded as nothing (black); an export refuses it. */
  options: { skipMissing?: boolean } = {},
): FrameLayer[] {
  const layers: FrameLayer[] = [];
  for (const track of activeTracks(doc, "video")) {
    const dissolve = doc.transitions.find((t) => {
      if (t.trackId !== track.id || t.kind !== "cross-dissolve") return false;
      const z = transitionZone(t);
      return z.start <= frame && frame < z.end;
    });
    if (dissolve) {
      const { outgoing, incoming } = doc.clipsAroundEditPoint({ trackId: track.id, frame: dissolve.editFrame });
      const progress = (frame - transitionZone(dissolve).start) / dissolve.durFrames;
      const base = outgoing ?? incoming;
      if (!base) continue;
      if (options.skipMissing && (!pool.has(base.mediaId) || (incoming && !pool.has(incoming.mediaId)))) continue;
      const layer = layerForClip(doc, pool, base, frame, deliverable);
      const both = outgoing !== null && incoming !== null;
      layers.push({
        ...layer,
        trackId: track.id,
        transition: {
          kind: "cross-dissolve",
          progress,
          durFrames: dissolve.durFrames,
          incoming: both ? layerForClip(doc, pool, incoming, frame, deliverable) : null,
          edge: both ? null : outgoing ? "out" : "in",
        },
      });
      continue;
    }
    const clip = doc.clipAt(track.id, frame);
    if (clip && (!options.skipMissing || pool.has(clip.mediaId)))
      layers.push({ ...layerForClip(doc, pool, clip, frame, deliverable), trackId: track.id, transition: null });
  }
  return layers;
}

/** Source frames [first, last] of each clip the active video tracks show in sequence frames [from, to), by start. */
export function videoReadsIn(
  doc: SequenceDoc,
  pool: MediaPool,
  from: number,
  to: number,
): { mediaId: string; first: number; last: number }[] {
  const ids = activeTracks(doc, "video").map((t) => t.id);
  const reads: { mediaId: string; first: number; last: number }[] = [];
  for (const clip of doc.clipsInRange(from, to, ids)) {
    const media = pool.get(clip.mediaId);
    if (!media) continue;
    const a = Math.max(from, clip.recStart) - clip.recStart;
    const b = Math.min(to, clip.recStart + clip.recDur) - 1 - clip.recStart;
    const x = Math.max(0, sourceFrameAt(clip, media, doc.settings, a));
    const y = Math.max(0, sourceFrameAt(clip, media, doc.settings, b));
    reads.push({ mediaId: clip.mediaId, first: Math.min(x, y), last: Math.max(x, y) });
  }
  return reads;
}

/** One draw of a layer list: the image to use and its opacity, bottom first. */
export interface LayerDraw {
  layer: ClipLayer;
  opacity: number;
}

/** The drawing order and opacities of a layer list, dissolves resolved. */
export function layerDraws(layers: readonly FrameLayer[]): LayerDraw[] {
  const draws: LayerDraw[] = [];
  for (const layer of layers) {
    const t = layer.transition;
    if (!t) {
      draws.push({ layer, opacity: layer.opacity });
    } else if (t.incoming) {
      draws.push({ layer, opacity: layer.opacity });
      draws.push({ layer: t.incoming, opacity: t.incoming.opacity * t.progress });
    } else {
      draws.push({ layer, opacity: layer.opacity * (t.edge === "in" ? t.progress : 1 - t.progress) });
    }
  }
  return draws;
}

/** The stretches of sound overlapping frames from ≤ f < to, crossfades folded in. */
export function audioSpans(doc: SequenceDoc, pool: MediaPool, from: number, to: number): AudioSpan[] {
  const spans: AudioSpan[] = [];
  for (const track of activeTracks(doc, "audio")) {
    for (const clip of doc.clipsOf(track.id)) {
      let start = clip.recStart;
      let length = clip.recDur;
      let srcIn = clip.srcIn;
      let fadeInFrames = 0;
      let fadeOutFrames = 0;
      let fadeInShape: FadeShape = "equal-power";
      let fadeOutShape: FadeShape = "equal-power";
      const atStart = doc.transitionAtEditPoint({ trackId: track.id, frame: clip.recStart });
      const atEnd = doc.transitionAtEditPoint({ trackId: track.id, frame: clipEnd(clip) });
      if (atStart?.kind === "audio-crossfade" || atEnd?.kind === "audio-crossfade") {
        const media = pool.require(clip.mediaId);
        if (atStart?.kind === "audio-crossfade") {
          const before = clip.recStart - transitionZone(atStart).start;
          const h = Math.max(0, Math.min(before, headHandle(clip, media, doc.settings)));
          start -= h;
          length += h;
          srcIn = sourceFrameAt(clip, media, doc.settings, -h);
          fadeInFrames = atStart.durFrames;
          fadeInShape = atStart.fadeShape;
        }
        if (atEnd?.kind === "audio-crossfade") {
          const after = transitionZone(atEnd).end - clipEnd(clip);
          length += Math.max(0, Math.min(after, tailHandle(clip, media, doc.settings)));
          fadeOutFrames = atEnd.durFrames;
          fadeOutShape = atEnd.fadeShape;
        }
      }
      if (!(start + length > from && start < to)) continue;
      const shift = clip.recStart - start;
      const keys = clip.keyframes?.gainDb;
      spans.push({
        clipId: clip.id,
        trackId: track.id,
        mediaId: clip.mediaId,
        recStart: start,
        recDur: length,
        srcIn,
        gainDb: clip.gainDb,
        gainKeyframes: keys && keys.length > 0 ? keys.map((k) => ({ ...k, offset: k.offset + shift })) : null,
        speed: clip.speed ? { ...clip.speed } : null,
        fadeInFrames,
        fadeOutFrames,
        fadeInShape,
        fadeOutShape,
      });
    }
  }
  return spans.sort((a, b) => a.recStart - b.recStart || (a.trackId < b.trackId ? -1 : a.trackId > b.trackId ? 1 : 0));
}

/** Fade multiplier at a frame offset from the span's start. */
export function spanFadeGain(span: AudioSpan, t: number): number {
  let g = 1;
  if (span.fadeInFrames > 0 && t < span.fadeInFrames) g *= fadeCurve(span.fadeInShape, "in", t / span.fadeInFrames);
  const r = span.recDur - t;
  if (span.fadeOutFrames > 0 && r <= span.fadeOutFrames) {
    g *= fadeCurve(span.fadeOutShape, "out", 1 - r / span.fadeOutFrames);
  }
  return g;
}

/** Gain in dB at a frame offset from the span's start. */
export function spanGainDb(span: AudioSpan, t: number): number {
  return keyframeValueAt(span.gainKeyframes, t, span.gainDb);
}
