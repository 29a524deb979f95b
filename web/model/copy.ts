// Field-by-field copies of the document's records. Explicit copies keep a
// fixed key order (the JSON form's order) and share no mutable record.
import type { MediaRef } from "./media";
import type { Rational } from "./rational";
import { cloneKeyframes } from "./records";
import type {
  Clip,
  Deliverable,
  DeliverableAudio,
  Grade,
  Marker,
  Marks,
  SequenceSettings,
  Track,
  Transform,
  TransitionRecord,
} from "./types";

export function copySettings(s: SequenceSettings): SequenceSettings {
  return {
    frameRate: s.frameRate,
    width: s.width,
    height: s.height,
    startTcFrames: s.startTcFrames,
    dropFrame: s.dropFrame,
    audioSampleRate: s.audioSampleRate,
  };
}

export function copyMarks(m: Marks): Marks {
  return { inFrame: m.inFrame, outFrame: m.outFrame };
}

export function copyTrack(t: Track): Track {
  return { id: t.id, kind: t.kind, index: t.index, name: t.name, muted: t.muted, solo: t.solo, locked: t.locked };
}

export function copyGrade(g: Grade): Grade {
  return { exposure: g.exposure, contrast: g.contrast, saturation: g.saturation, temperature: g.temperature, tint: g.tint };
}

export function copyTransform(t: Transform): Transform {
  return {
    scaleX: t.scaleX,
    scaleY: t.scaleY,
    positionX: t.positionX,
    positionY: t.positionY,
    rotation: t.rotation,
    anchorX: t.anchorX,
    anchorY: t.anchorY,
    cropLeft: t.cropLeft,
    cropRight: t.cropRight,
    cropTop: t.cropTop,
    cropBottom: t.cropBottom,
    fit: t.fit,
  };
}

export function copyRational(r: Rational): Rational {
  return { num: r.num, den: r.den };
}

/** A new record with the clip's fields; nested values stay shared. Written out: much faster than a spread. */
export function shallowClip(c: Clip): Clip {
  return {
    id: c.id,
    trackId: c.trackId,
    mediaId: c.mediaId,
    role: c.role,
    recStart: c.recStart,
    recDur: c.recDur,
    srcIn: c.srcIn,
    linkedGroupId: c.linkedGroupId,
    gainDb: c.gainDb,
    opacity: c.opacity,
    color: c.color,
    transform: c.transform,
    keyframes: c.keyframes,
    speed: c.speed,
    label: c.label,
  };
}

/** The clip with its nested values copied too. */
export function copyClip(c: Clip): Clip {
  const copy = shallowClip(c);
  copy.linkedGroupId = c.linkedGroupId ?? null;
  copy.color = c.color ? copyGrade(c.color) : null;
  copy.transform = c.transform ? copyTransform(c.transform) : null;
  copy.keyframes = cloneKeyframes(c.keyframes);
  copy.speed = c.speed ? copyRational(c.speed) : null;
  return copy;
}

export function copyTransition(t: TransitionRecord): TransitionRecord {
  return {
    id: t.id,
    trackId: t.trackId,
    editFrame: t.editFrame,
    durFrames: t.durFrames,
    kind: t.kind,
    alignment: t.alignment,
    fadeShape: t.fadeShape,
  };
}

export function copyMarker(m: Marker): Marker {
  return { id: m.id, frame: m.frame, label: m.label, color: m.color };
}

export function copyDeliverableAudio(a: DeliverableAudio): DeliverableAudio {
  return { format: a.format, sampleRate: a.sampleRate, channels: a.channels, bitDepth: a.bitDepth };
}

export function copyDeliverable(d: Deliverable): Deliverable {
  const overrides: Record<string, Transform> = {};
  for (const id in d.overrides) overrides[id] = copyTransform(d.overrides[id]);
  const opacityOverrides: Record<string, number> = {};
  for (const id in d.opacityOverrides) opacityOverrides[id] = d.opacityOverrides[id];
  return {
    id: d.id,
    name: d.name,
    kind: d.kind,
    audio: d.audio ? copyDeliverableAudio(d.audio) : null,
    width: d.width,
    height: d.height,
    fit: d.fit,
    bitrate: d.bitrate,
    overrides,
    opacityOverrides,
  };
}

/** Top-level copy; info and ptsTable stay shared (they are replaced, never changed). */
export function copyMediaRef(r: MediaRef): MediaRef {
  const out: MediaRef = { kind: r.kind, id: r.id };
  if (r.info !== undefined) out.info = r.info;
  if (r.ptsTable !== undefined) out.ptsTable = r.ptsTable;
  return out;
}
