// A hand-written reader of the sequence JSON form that accepts exactly what
// sequenceJsonSchema accepts and builds the same value, several times faster
// on large sequences. It gives up (returns null) at the first doubt; the
// caller then runs the schema itself, which reports the error in full.
// sequenceFastParse.test.ts checks it against the schema, value for value.
import { keyframeChannelSchema, keyframeInterpSchema, type SequenceJson } from "./sequenceSchema";

const BAIL: unique symbol = Symbol("bail");

function bail(): never {
  throw BAIL;
}

type Obj = Record<string, unknown>;

/** Only plain objects: anything the schema library might classify otherwise is left to it. */
function obj(v: unknown): Obj {
  if (typeof v !== "object" || v === null || Array.isArray(v)) bail();
  const proto = Object.getPrototypeOf(v);
  if (proto !== Object.prototype && proto !== null) bail();
  if (typeof (v as Obj).then === "function") bail();
  return v as Obj;
}

/** Reads every index, so a hole in a sparse array fails as the schema's would. */
function list<T>(v: unknown, item: (x: unknown) => T): T[] {
  if (!Array.isArray(v)) bail();
  const out = new Array<T>(v.length);
  for (let i = 0; i < v.length; i++) out[i] = item(v[i]);
  return out;
}

function num(v: unknown): number {
  if (typeof v !== "number" || v !== v) bail();
  return v;
}

function int(v: unknown): number {
  if (typeof v !== "number" || !Number.isInteger(v)) bail();
  return v;
}

function intMin(v: unknown, min: number): number {
  const n = int(v);
  if (n < min) bail();
  return n;
}

function posInt(v: unknown): number {
  const n = int(v);
  if (!(n > 0)) bail();
  return n;
}

function unit(v: unknown): number {
  const n = num(v);
  if (n < 0 || n > 1) bail();
  return n;
}

function str(v: unknown): string {
  if (typeof v !== "string") bail();
  return v;
}

function id(v: unknown): string {
  if (typeof v !== "string" || v.length < 1) bail();
  return v;
}

function bool(v: unknown): boolean {
  if (typeof v !== "boolean") bail();
  return v;
}

function oneOf<T extends string | number>(v: unknown, options: readonly T[]): T {
  if (!options.includes(v as T)) bail();
  return v as T;
}

/** An optional key that is present must hold a value (an explicit undefined is left to the schema). */
function present(o: Obj, key: string): boolean {
  if (o[key] !== undefined) return true;
  if (key in o) bail();
  return false;
}

/** Record entries in stored order; "__proto__" is checked, then dropped, as the schema does. */
function record<T>(v: unknown, value: (x: unknown) => T, key?: (k: string) => void): Record<string, T> {
  const o = obj(v);
  const out: Record<string, T> = {};
  for (const k in o) {
    if (key) key(k);
    const x = o[k];
    if (x === undefined) bail();
    const parsed = value(x);
    if (k !== "__proto__") out[k] = parsed;
  }
  return out;
}

function ratio(v: unknown) {
  const o = obj(v);
  return { num: posInt(o.num), den: posInt(o.den) };
}

const FITS = ["letterbox", "crop"] as const;
const KINDS = ["video", "audio"] as const;
// The enumerations are the schema's own, so the two readers cannot drift apart.
const INTERPS = keyframeInterpSchema.options;
const CHANNELS = keyframeChannelSchema.options;

function transform(v: unknown) {
  const o = obj(v);
  return {
    scaleX: num(o.scaleX),
    scaleY: num(o.scaleY),
    positionX: num(o.positionX),
    positionY: num(o.positionY),
    rotation: num(o.rotation),
    anchorX: num(o.anchorX),
    anchorY: num(o.anchorY),
    cropLeft: num(o.cropLeft),
    cropRight: num(o.cropRight),
    cropTop: num(o.cropTop),
    cropBottom: num(o.cropBottom),
    fit: oneOf(o.fit, FITS),
  };
}

function grade(v: unknown) {
  const o = obj(v);
  return {
    exposure: num(o.exposure),
    contrast: num(o.contrast),
    saturation: num(o.saturation),
    temperature: num(o.temperature),
    tint: num(o.tint),
  };
}

function keyframe(v: unknown) {
  const o = obj(v);
  let bezier: { x1: number; y1: number; x2: number; y2: number } | null = null;
  if (o.bezier !== null) {
    const b = obj(o.bezier);
    bezier = { x1: num(b.x1), y1: num(b.y1), x2: num(b.x2), y2: num(b.y2) };
  }
  return { id: id(o.id), offset: int(o.offset), value: num(o.value), interp: oneOf(o.interp, INTERPS), bezier };
}

function keyframeList(v: unknown) {
  return list(v, keyframe);
}

function clip(v: unknown) {
  const o = obj(v);
  const out = {
    id: id(o.id),
    trackId: id(o.trackId),
    mediaId: id(o.mediaId),
    role: oneOf(o.role, KINDS),
    recStart: intMin(o.recStart, 0),
    recDur: posInt(o.recDur),
    srcIn: intMin(o.srcIn, 0),
    linkedGroupId: o.linkedGroupId === null ? null : str(o.linkedGroupId),
    gainDb: num(o.gainDb),
    opacity: unit(o.opacity),
    color: o.color === null ? null : grade(o.color),
    transform: o.transform == null ? null : transform(o.transform),
    keyframes:
      o.keyframes == null
        ? null
        : record(o.keyframes, keyframeList, (k) => {
            oneOf(k, CHANNELS);
          }),
    speed: null as { num: number; den: number } | null,
    label: str(o.label),
  };
  if (o.speed != null) {
    const s = obj(o.speed);
    const n = int(s.num);
    if (n === 0) bail();
    out.speed = { num: n, den: posInt(s.den) };
  }
  return out;
}

function track(v: unknown) {
  const o = obj(v);
  return {
    id: id(o.id),
    kind: oneOf(o.kind, KINDS),
    index: intMin(o.index, 0),
    name: str(o.name),
    muted: bool(o.muted),
    solo: bool(o.solo),
    locked: bool(o.locked),
  };
}

function transition(v: unknown) {
  const o = obj(v);
  return {
    id: id(o.id),
    trackId: id(o.trackId),
    editFrame: intMin(o.editFrame, 0),
    durFrames: intMin(o.durFrames, 2),
    kind: oneOf(o.kind, ["cross-dissolve", "audio-crossfade"] as const),
    alignment: o.alignment === undefined ? "center" : oneOf(o.alignment, ["center", "start", "end"] as const),
    fadeShape: o.fadeShape === undefined ? "equal-power" : oneOf(o.fadeShape, ["linear", "equal-power", "exponential"] as const),
  };
}

function marker(v: unknown) {
  const o = obj(v);
  return { id: id(o.id), frame: intMin(o.frame, 0), label: str(o.label), color: str(o.color) };
}

const nullableFrame = (v: unknown): number | null => (v === null ? null : intMin(v, 0));

function deliverable(v: unknown) {
  const o = obj(v);
  let audio: SequenceJson["deliverables"][number]["audio"] = null;
  if (o.audio != null) {
    const a = obj(o.audio);
    audio = {
      format: oneOf(a.format, ["wav", "m4a"] as const),
      sampleRate: posInt(a.sampleRate),
      channels: oneOf(a.channels, [1, 2] as const),
      bitDepth: oneOf(a.bitDepth, [16, 24, 32] as const),
    };
  }
  return {
    id: id(o.id),
    name: id(o.name),
    kind: o.kind === undefined ? "video" : oneOf(o.kind, KINDS),
    audio,
    width: posInt(o.width),
    height: posInt(o.height),
    fit: oneOf(o.fit, FITS),
    bitrate: o.bitrate === null ? null : posInt(o.bitrate),
    overrides: record(o.overrides, transform),
    opacityOverrides: record(o.opacityOverrides, unit),
  };
}

function probe(v: unknown) {
  const o = obj(v);
  const out: NonNullable<NonNullable<SequenceJson["media"][string]["info"]>["probe"]> = {
    prober: oneOf(o.prober, ["browser-index", "ffprobe-media-info", "ffprobe-smart-cut", "cli", "unknown"] as const),
    at: str(o.at),
  };
  if (present(o, "vfrBasis")) out.vfrBasis = oneOf(o.vfrBasis, ["pts", "declared-rates", "insufficient"] as const);
  if (present(o, "retimeRefused")) out.retimeRefused = list(o.retimeRefused, str);
  return out;
}

function mediaInfo(v: unknown) {
  const o = obj(v);
  const out: NonNullable<SequenceJson["media"][string]["info"]> = {
    durationSec: num(o.durationSec),
    hasVideo: bool(o.hasVideo),
    hasAudio: bool(o.hasAudio),
    width: int(o.width),
    height: int(o.height),
    frameRate: ratio(o.frameRate),
    isVfr: bool(o.isVfr),
    nbFrames: o.nbFrames === null ? null : int(o.nbFrames),
  };
  if (present(o, "rotation")) out.rotation = int(o.rotation);
  if (present(o, "pixelAspect")) out.pixelAspect = ratio(o.pixelAspect);
  if (present(o, "startTimecode")) out.startTimecode = o.startTimecode === null ? null : str(o.startTimecode);
  if (present(o, "sourceTcFrames")) out.sourceTcFrames = o.sourceTcFrames === null ? null : int(o.sourceTcFrames);
  if (present(o, "codec")) out.codec = str(o.codec);
  if (present(o, "videoTrackCount")) out.videoTrackCount = intMin(o.videoTrackCount, 0);
  if (present(o, "audioTrackCount")) out.audioTrackCount = intMin(o.audioTrackCount, 0);
  if (present(o, "probe")) out.probe = probe(o.probe);
  return out;
}

function mediaRef(v: unknown) {
  const o = obj(v);
  const out: SequenceJson["media"][string] = {
    kind: oneOf(o.kind, ["take", "projectMedia", "local"] as const),
    id: id(o.id),
  };
  if (present(o, "info")) out.info = mediaInfo(o.info);
  if (present(o, "ptsTable")) out.ptsTable = o.ptsTable === null ? null : list(o.ptsTable, num);
  return out;
}

function sequence(v: unknown): SequenceJson {
  const o = obj(v);
  if (o.schemaVersion !== 1) bail();
  const s = obj(o.settings);
  const out: SequenceJson = {
    schemaVersion: 1,
    settings: {
      frameRate: ratio(s.frameRate),
      width: posInt(s.width),
      height: posInt(s.height),
      startTcFrames: intMin(s.startTcFrames, 0),
      dropFrame: bool(s.dropFrame),
      audioSampleRate: posInt(s.audioSampleRate),
    },
    tracks: list(o.tracks, track),
    clips: list(o.clips, clip),
    transitions: list(o.transitions, transition),
    markers: list(o.markers, marker),
    media: {},
    deliverables: [],
  };
  if (present(o, "marks")) {
    const m = obj(o.marks);
    out.marks = { inFrame: nullableFrame(m.inFrame), outFrame: nullableFrame(m.outFrame) };
  }
  out.media = record(o.media, mediaRef);
  out.deliverables = o.deliverables === undefined ? [] : list(o.deliverables, deliverable);
  // Keys in the schema's order.
  const { marks, media, deliverables, ...head } = out;
  return marks === undefined ? { ...head, media, deliverables } : { ...head, marks, media, deliverables };
}

/** The validated value, or null when the schema must decide. */
export function fastParseSequenceJson(value: unknown): SequenceJson | null {
  try {
    return sequence(value);
  } catch (e) {
    if (e === BAIL) return null;
    throw e;
  }
}
