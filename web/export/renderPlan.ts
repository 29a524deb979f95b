// The desktop render's plan: the timeline cut wherever the picture may
// change, each piece evaluated with the same layer evaluation the monitors
// use. Pure: reads the document and the pool, changes nothing.
import {
  clipEnd,
  displayBox,
  displayBoxCentre,
  isIdentityTransform,
  shiftKeyframes,
  transitionZone,
  type Deliverable,
  type Fit,
  type Grade,
  type KeyframeChannels,
  type MediaPool,
  type Rational,
  type SequenceDoc,
  type Transform,
} from "../model";
import { activeTracks, audioSpans, videoLayersAt, type AudioSpan, type ClipLayer } from "../playback/layers";

export interface PlanGeometry {
  crop: { left: number; right: number; top: number; bottom: number };
  width: number;
  height: number;
  mirrorX: boolean;
  mirrorY: boolean;
  centreX: number;
  centreY: number;
  rotation: number;
}

export interface PlanShot {
  clipId: string;
  mediaId: string;
  sourceStartFrame: number;
  speed: Rational | null;
  conformed: boolean;
  opacity: number;
  color: Grade | null;
  geometry: PlanGeometry | null;
  animation: KeyframeChannels | null;
}

export interface PlanLayer extends PlanShot {
  transition: {
    kind: "cross-dissolve";
    progressStart: number;
    progressEnd: number;
    incoming: PlanShot | null;
    edge: "in" | "out" | null;
  } | null;
}

export interface PlanSegment {
  tlStart: number;
  tlEnd: number;
  layers: PlanLayer[];
}

export interface RenderPlanJson {
  v: 1;
  frameRate: Rational;
  width: number;
  height: number;
  fit: Fit;
  durationFrames: number;
  video: PlanSegment[];
  audio: AudioSpan[];
  media: Record<string, { frameRate: Rational; isVfr: boolean }>;
  output: { sampleRate: number; channels: 2 };
}

export interface RenderPlanOptions {
  fit: Fit;
  deliverable?: Deliverable | null;
  width?: number;
  height?: number;
}

export function sameFrameRate(a: Rational, b: Rational): boolean {
  return Math.abs(a.num / a.den - b.num / b.den) < 1e-6;
}

/** Every frame where what the active video tracks show may change. */
export function renderCutPoints(doc: SequenceDoc): number[] {
  const n = doc.durationFrames();
  const cuts = new Set<number>([0, n]);
  for (const track of activeTracks(doc, "video")) {
    for (const clip of doc.clipsOf(track.id)) {
      cuts.add(clip.recStart);
      cuts.add(clipEnd(clip));
      for (const keys of Object.values(clip.keyframes ?? {})) {
        for (const k of keys ?? []) cuts.add(clip.recStart + k.offset);
      }
    }
    for (const t of doc.transitions) {
      if (t.trackId !== track.id) continue;
      const z = transitionZone(t);
      cuts.add(z.start);
      cuts.add(z.end);
    }
  }
  return [...cuts].filter((f) => f >= 0 && f <= n).sort((a, b) => a - b);
}

function planGeometry(t: Transform, info: { width: number; height: number; rotation?: number }, w: number, h: number): PlanGeometry | null {
  if (isIdentityTransform(t)) return null;
  const box = displayBox({ width: info.width ?? 0, height: info.height ?? 0, rotation: info.rotation ?? 0 }, w, h, t);
  const c = displayBoxCentre(box);
  return {
    crop: { ...box.crop },
    width: Math.abs(2 * box.halfW),
    height: Math.abs(2 * box.halfH),
    mirrorX: box.halfW < 0,
    mirrorY: box.halfH < 0,
    centreX: c.x,
    centreY: c.y,
    rotation: box.rotation,
  };
}

export function buildRenderPlan(doc: SequenceDoc, pool: MediaPool, options: RenderPlanOptions): RenderPlanJson {
  const n = doc.durationFrames();
  const cuts = renderCutPoints(doc);
  const deliverable = options.deliverable ?? null;
  const s = doc.settings;
  const width = options.width ?? deliverable?.width ?? s.width;
  const height = options.height ?? deliverable?.height ?? s.height;

  const shot = (layer: ClipLayer): PlanShot => {
    const clip = doc.clipById(layer.clipId)!;
    const media = pool.require(layer.mediaId).info;
    return {
      clipId: layer.clipId,
      mediaId: layer.mediaId,
      sourceStartFrame: layer.sourceFrame,
      speed: clip.speed ? { ...clip.speed } : null,
      conformed: media.isVfr || !sameFrameRate(media.frameRate, s.frameRate),
      opacity: layer.opacity,
      color: layer.color ? { ...layer.color } : null,
      geometry: planGeometry(layer.transform, media, width, height),
      animation: clip.keyframes && Object.keys(clip.keyframes).length > 0 ? shiftKeyframes(clip.keyframes, clip.recStart) : null,
    };
  };

  const video: PlanSegment[] = [];
  for (let i = 0; i + 1 < cuts.length; i++) {
    const m = cuts[i];
    const g = cuts[i + 1];
    const layers = videoLayersAt(doc, pool, m, deliverable).map((layer): PlanLayer => {
      const t = layer.transition;
      return {
        ...shot(layer),
        transition: t
          ? {
              kind: "cross-dissolve",
              progressStart: t.progress,
              progressEnd: t.progress + (g - m) / t.durFrames,
              incoming: t.incoming ? shot(t.incoming) : null,
              edge: t.edge,
            }
          : null,
      };
    });
    video.push({ tlStart: m, tlEnd: g, layers });
  }

  const media: RenderPlanJson["media"] = {};
  for (const id of pool.ids()) {
    const info = pool.require(id).info;
    media[id] = { frameRate: { num: info.frameRate.num, den: info.frameRate.den }, isVfr: info.isVfr };
  }

  return {
    v: 1,
    frameRate: { num: s.frameRate.num, den: s.frameRate.den },
    width,
    height,
    fit: options.fit,
    durationFrames: n,
    video,
    audio: audioSpans(doc, pool, 0, n),
    media,
    output: { sampleRate: s.audioSampleRate, channels: 2 },
  };
}
