// Random operations for seeded batch tests: for every name of the registry,
// arguments drawn from the document at hand, mostly near its clips, cuts and
// records so that many succeed, and now and then a bogus id or value.
import { KEYFRAME_CHANNELS, type Clip, type KeyframeChannel, type MediaPool, type SequenceDoc } from "../../model";
import { captureClips } from "../clipboard";
import type { EditOp } from "../spec";

/** mulberry32: small, fast and the same on every platform. */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export class Dice {
  constructor(readonly next: () => number) {}
  int(lo: number, hi: number): number {
    return lo + Math.floor(this.next() * (hi - lo + 1));
  }
  chance(p: number): boolean {
    return this.next() < p;
  }
  pick<T>(items: readonly T[]): T {
    return items[Math.floor(this.next() * items.length)];
  }
  /** Some items of the list, at least one when the list has any. */
  some<T>(items: readonly T[], max = 3): T[] {
    const out: T[] = [];
    const n = Math.min(items.length, this.int(1, max));
    while (out.length < n) {
      const x = this.pick(items);
      if (!out.includes(x)) out.push(x);
    }
    return out;
  }
}

type Gen = (doc: SequenceDoc, d: Dice, pool: MediaPool) => unknown;

const VIDEO_MEDIA = ["m", "v", "s", "h"];
const COLORS = ["#FFC53D", "#36CFC9", "#ff4d4f", "#9254DE"];

function clipOf(doc: SequenceDoc, d: Dice, role?: Clip["role"]): string {
  const clips = role ? doc.clips.filter((c) => c.role === role) : doc.clips;
  return clips.length === 0 || d.chance(0.03) ? "nope" : d.pick(clips).id;
}

function trackOf(doc: SequenceDoc, d: Dice, kind?: "video" | "audio"): string {
  const tracks = kind ? doc.tracks.filter((t) => t.kind === kind) : doc.tracks;
  return tracks.length === 0 || d.chance(0.03) ? "nope" : d.pick(tracks).id;
}

/** A frame where something happens: a clip's start or end, nudged a little, or anywhere. */
function frameNear(doc: SequenceDoc, d: Dice): number {
  if (doc.clips.length === 0 || d.chance(0.2)) return d.int(0, 300);
  const c = d.pick(doc.clips);
  const base = d.chance(0.5) ? c.recStart : c.recStart + c.recDur;
  return Math.max(0, base + (d.chance(0.6) ? 0 : d.int(-8, 8)));
}

/** A cut of some track: [trackId, frame]. */
function cutOf(doc: SequenceDoc, d: Dice): [string, number] {
  if (doc.clips.length === 0) return [trackOf(doc, d), d.int(0, 100)];
  const c = d.pick(doc.clips);
  return [c.trackId, d.chance(0.5) ? c.recStart : c.recStart + c.recDur];
}

function placement(doc: SequenceDoc, d: Dice) {
  const audioOnly = d.chance(0.2);
  const args: Record<string, unknown> = {
    trackId: trackOf(doc, d, audioOnly ? "audio" : "video"),
    mediaId: audioOnly ? "a" : d.pick(VIDEO_MEDIA),
    recStart: frameNear(doc, d),
    recDur: d.int(1, 60),
    srcIn: d.int(0, 120),
  };
  if (!audioOnly && d.chance(0.5)) args.audio = { trackId: trackOf(doc, d, "audio") };
  if (d.chance(0.2)) args.label = "shot";
  return args;
}

function range(doc: SequenceDoc, d: Dice) {
  const inFrame = frameNear(doc, d);
  return { inFrame, outFrame: inFrame + d.int(1, 60), trackIds: d.some(doc.tracks.map((t) => t.id)) };
}

const delta = (d: Dice) => (d.chance(0.5) ? d.int(-12, 12) : d.int(-3, 3));
const id = (items: readonly { id: string }[], d: Dice) => (items.length === 0 || d.chance(0.05) ? "nope" : d.pick(items).id);
const channelFor = (doc: SequenceDoc, clipId: string, d: Dice): KeyframeChannel => {
  const clip = doc.clipById(clipId);
  if (clip?.role === "audio" && !d.chance(0.05)) return "gainDb";
  return d.pick(KEYFRAME_CHANNELS.filter((c) => c !== "gainDb" || d.chance(0.05)));
};

/** A keyframe of some clip: {clipId, channel, keyframeId}. */
function keyframeOf(doc: SequenceDoc, d: Dice) {
  const keyed = doc.clips.filter((c) => c.keyframes);
  if (keyed.length === 0) return { clipId: clipOf(doc, d), channel: "opacity", keyframeId: "nope" };
  const clip = d.pick(keyed);
  const channel = d.pick(Object.keys(clip.keyframes!)) as KeyframeChannel;
  return { clipId: clip.id, channel, keyframeId: d.chance(0.05) ? "nope" : d.pick(clip.keyframes![channel]!).id };
}

const videoDeliverable = (doc: SequenceDoc, d: Dice) => id(doc.deliverables.filter((x) => x.kind === "video"), d);
const size = (d: Dice) => (d.chance(0.1) ? d.pick([1081, 0, 9000]) : d.pick([1080, 1920, 720, 1280, 1350]));

export const randomArgs: Record<string, Gen> = {
  overwrite: placement,
  insert: placement,
  lift: range,
  extract: range,
  paste(doc, d, pool) {
    const ids = d.some(doc.clips.map((c) => c.id), 3);
    const payload = ids.length > 0 ? captureClips(doc, pool, { clipIds: ids }) : null;
    return { atFrame: frameNear(doc, d), payload: payload && !("ok" in payload) ? payload : null };
  },
  delete_clips: (doc, d) => ({ clipIds: doc.clips.length ? d.some(doc.clips.map((c) => c.id), 2) : ["nope"], ripple: d.chance(0.5) }),
  blade: (doc, d) => ({ frame: frameNear(doc, d) + d.int(0, 5), trackIds: d.some(doc.tracks.map((t) => t.id)) }),
  ripple_trim: (doc, d) => ({ clipId: clipOf(doc, d), edge: d.pick(["in", "out"]), deltaFrames: delta(d) }),
  resize_trim: (doc, d) => ({ clipId: clipOf(doc, d), edge: d.pick(["in", "out"]), deltaFrames: delta(d) }),
  roll_trim(doc, d) {
    const [trackId, frame] = cutOf(doc, d);
    return { trackId, frame, deltaFrames: delta(d) };
  },
  slip: (doc, d) => ({ clipId: clipOf(doc, d), deltaFrames: delta(d) }),
  slide: (doc, d) => ({ clipId: clipOf(doc, d), deltaFrames: delta(d) }),
  set_clip_speed: (doc, d) => ({
    clipId: clipOf(doc, d),
    speed: d.chance(0.2) ? null : { num: d.pick([1, 2, -1, 3, 1]), den: d.pick([1, 2, 3]) },
    ripple: d.chance(0.5),
  }),
  fit_to_fill: (doc, d) => ({ ...placement(doc, d), srcFrames: d.int(1, 90), reverse: d.chance(0.3) }),
  move_clips: (doc, d) => ({
    clipIds: doc.clips.length ? d.some(doc.clips.map((c) => c.id), 2) : ["nope"],
    deltaFrames: delta(d) * 3,
    targetTrackId: d.chance(0.3) ? trackOf(doc, d) : undefined,
    mode: d.pick(["overwrite", "insert", "splice"]),
  }),
  add_transition(doc, d) {
    const [trackId, frame] = cutOf(doc, d);
    const video = doc.trackById(trackId)?.kind !== "audio";
    return {
      trackId,
      frame,
      kind: video === d.chance(0.95) ? "cross-dissolve" : "audio-crossfade",
      durFrames: d.int(2, 40),
      alignment: d.chance(0.5) ? d.pick(["center", "start", "end"]) : undefined,
      fadeShape: d.chance(0.3) ? d.pick(["linear", "equal-power", "exponential"]) : undefined,
    };
  },
  set_transition_fade_shape: (doc, d) => ({ transitionId: id(doc.transitions, d), fadeShape: d.pick(["linear", "equal-power", "exponential"]) }),
  set_transition_alignment: (doc, d) => ({ transitionId: id(doc.transitions, d), alignment: d.pick(["center", "start", "end"]) }),
  set_transition_duration: (doc, d) => ({ transitionId: id(doc.transitions, d), durFrames: d.int(2, 80) }),
  remove_transition: (doc, d) => ({ transitionId: id(doc.transitions, d) }),
  set_clip_color: (doc, d) => ({
    clipId: clipOf(doc, d, "video"),
    grade: d.chance(0.2) ? null : { exposure: d.int(-6, 6), saturation: d.chance(0.5) ? d.next() * 5 : undefined },
  }),
  set_clip_opacity: (doc, d) => ({ clipId: clipOf(doc, d, "video"), opacity: d.next() * 1.4 - 0.2 }),
  set_clip_transform: (doc, d) => ({
    clipId: clipOf(doc, d, "video"),
    transform: d.chance(0.2) ? null : { scaleX: d.next() * 3, cropLeft: d.next(), cropRight: d.next(), fit: d.pick(["letterbox", "crop"]) },
  }),
  add_deliverable(_doc, d) {
    const audio = d.chance(0.3);
    return audio
      ? { name: " Mix ", kind: "audio", audio: d.chance(0.5) ? { format: d.pick(["wav", "m4a"]) } : undefined }
      : { name: d.pick(["Vertical", "Square", " "]), width: size(d), height: size(d), bitrate: d.chance(0.3) ? d.pick([50000, 4000000]) : undefined };
  },
  remove_deliverable: (doc, d) => ({ deliverableId: id(doc.deliverables, d) }),
  rename_deliverable: (doc, d) => ({ deliverableId: id(doc.deliverables, d), name: d.pick(["Social", "  Web ", ""]) }),
  set_deliverable_format(doc, d) {
    const deliverableId = id(doc.deliverables, d);
    const audio = doc.deliverables.find((x) => x.id === deliverableId)?.kind === "audio";
    return audio !== d.chance(0.1)
      ? { deliverableId, audio: { format: d.pick(["wav", "m4a"]), channels: d.pick([1, 2]) }, bitrate: d.chance(0.3) ? 256000 : undefined }
      : { deliverableId, height: size(d), fit: d.chance(0.5) ? "crop" : undefined };
  },
  duplicate_deliverable: (doc, d) => ({ deliverableId: id(doc.deliverables, d), name: d.chance(0.5) ? "Copy" : undefined }),
  set_deliverable_override: (doc, d) => ({
    deliverableId: videoDeliverable(doc, d),
    clipId: clipOf(doc, d, d.chance(0.95) ? "video" : "audio"),
    transform: d.chance(0.3) ? null : { scaleX: d.next() * 4, positionY: d.next() - 0.5 },
    opacity: d.chance(0.3) ? null : d.chance(0.9) ? d.next() : 1.5,
  }),
  clear_deliverable_overrides: (doc, d) => ({ deliverableId: id(doc.deliverables, d) }),
  set_keyframe(doc, d) {
    const clipId = clipOf(doc, d);
    return {
      clipId,
      channel: channelFor(doc, clipId, d),
      offset: d.int(-10, 80),
      value: d.next() * 4 - 2,
      interp: d.chance(0.5) ? d.pick(["hold", "linear", "ease-in", "bezier"]) : undefined,
      bezier: d.chance(0.3) ? { x1: d.next(), y1: d.next(), x2: d.next() * 2, y2: 1 } : undefined,
    };
  },
  write_automation(doc, d) {
    const clipId = clipOf(doc, d);
    const start = d.int(-5, 60);
    const points = Array.from({ length: d.int(1, 20) }, (_, i) => ({ offset: start + i + (d.chance(0.1) ? -1 : 0), value: d.next() * 10 - 8 }));
    return { clipId, channel: channelFor(doc, clipId, d), points, tolerance: d.chance(0.3) ? 0.5 : undefined };
  },
  remove_keyframe: (doc, d) => keyframeOf(doc, d),
  move_keyframe: (doc, d) => ({
    ...keyframeOf(doc, d),
    offset: d.chance(0.7) ? d.int(-10, 80) : undefined,
    value: d.chance(0.5) ? d.next() * 3 : undefined,
  }),
  set_keyframe_interpolation: (doc, d) => ({ ...keyframeOf(doc, d), interp: d.pick(["hold", "linear", "ease-out", "bezier"]), bezier: d.chance(0.5) ? null : undefined }),
  clear_keyframes(doc, d) {
    const keyed = doc.clips.filter((c) => c.keyframes);
    const clipId = keyed.length && d.chance(0.8) ? d.pick(keyed).id : clipOf(doc, d);
    return { clipId, channel: d.chance(0.5) ? channelFor(doc, clipId, d) : undefined };
  },
  set_clip_gain: (doc, d) => ({ clipId: clipOf(doc, d, "audio"), gainDb: d.int(-120, 30) }),
  link_clips(doc, d) {
    if (d.chance(0.05)) return { clipIds: [clipOf(doc, d), clipOf(doc, d)] };
    const free = doc.clips.filter((c) => c.linkedGroupId == null);
    const video = free.filter((c) => c.role === "video");
    const audio = free.filter((c) => c.role === "audio");
    const ids = [...(video.length ? [d.pick(video).id] : []), ...d.some(audio.map((c) => c.id), 2)];
    return { clipIds: ids.length >= 2 ? ids : [clipOf(doc, d), clipOf(doc, d)] };
  },
  unlink_clips(doc, d) {
    const linked = doc.clips.filter((c) => c.linkedGroupId != null);
    return { clipId: linked.length && d.chance(0.9) ? d.pick(linked).id : clipOf(doc, d) };
  },
  add_track: (_doc, d) => ({ kind: d.pick(["video", "audio"]), name: d.chance(0.3) ? "Extra" : undefined }),
  remove_track(doc, d) {
    const empty = doc.tracks.filter((t) => !doc.clips.some((c) => c.trackId === t.id));
    return { trackId: empty.length && d.chance(0.8) ? d.pick(empty).id : trackOf(doc, d) };
  },
  set_track_state: (doc, d) => ({
    trackId: trackOf(doc, d),
    muted: d.chance(0.5) ? d.chance(0.5) : undefined,
    solo: d.chance(0.3) ? d.chance(0.5) : undefined,
    // Locks are rare and short-lived, so that the other operations still get through.
    locked: d.chance(0.3) ? d.chance(0.2) : undefined,
  }),
  rename_track: (doc, d) => ({ trackId: trackOf(doc, d), name: d.pick(["Dialogue", "V9", "FX"]) }),
  set_marks(doc, d) {
    const a = d.chance(0.2) ? null : frameNear(doc, d);
    const b = d.chance(0.2) ? null : frameNear(doc, d);
    return { inFrame: a, outFrame: b };
  },
  add_marker: (doc, d) => ({ frame: frameNear(doc, d), label: d.chance(0.5) ? "Beat" : undefined, color: d.chance(0.5) ? d.pick([...COLORS, "red"]) : undefined }),
  remove_marker: (doc, d) => ({ markerId: id(doc.markers, d) }),
  move_marker: (doc, d) => ({ markerId: id(doc.markers, d), frame: frameNear(doc, d) }),
  update_marker: (doc, d) => ({ markerId: id(doc.markers, d), label: d.chance(0.5) ? "Cue" : undefined, color: d.chance(0.5) ? d.pick([...COLORS, "#FFF"]) : undefined }),
  clear_markers: () => ({}),
  register_media: (_doc, d) => ({ mediaId: d.pick(["m", "v", "a", "s", "h", "zz"]), ref: { kind: d.pick(["take", "projectMedia", "local"]), id: "ref" } }),
  set_sequence_size: (_doc, d) => ({ width: d.pick([1920, 1080, 1081, 8]), height: d.pick([1080, 1920, 720]) }),
  set_sequence_rate: (_doc, d) => ({ frameRate: d.pick([{ num: 24, den: 1 }, { num: 30000, den: 1001 }, { num: 25, den: 1 }]), dropFrame: d.chance(0.3) ? d.chance(0.5) : undefined }),
  set_start_timecode: (_doc, d) => ({ startTcFrames: d.pick([0, 86400, 3600]) }),
};

/** One random operation of the named kind. */
export function randomOp(name: string, doc: SequenceDoc, d: Dice, pool: MediaPool): EditOp {
  const gen = randomArgs[name];
  if (!gen) throw new Error(`no random arguments for ${name}`);
  return { name, args: gen(doc, d, pool) };
}
