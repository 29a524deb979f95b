// Random arguments for the transition, attribute, keyframe, link,
// deliverable, track, marker and sequence-setting operations, in the form of
// the generators in randomOps.ts: mostly ids and frames of the document at
// hand, now and then a bogus id or a value out of range.
import { KEYFRAME_CHANNELS, type Clip, type KeyframeChannel, type MediaPool, type SequenceDoc } from "../../model";
import type { Rng } from "../../model/testing/prng";

/** Up to max different items of the list, at least one when it has any. */
function some<T>(d: Rng, items: readonly T[], max = 3): T[] {
  const out: T[] = [];
  const n = Math.min(items.length, d.int(1, max));
  while (out.length < n) {
    const x = d.pick(items);
    if (!out.includes(x)) out.push(x);
  }
  return out;
}

type Gen = (rng: Rng, doc: SequenceDoc, pool: MediaPool) => unknown;

const COLORS = ["#FFC53D", "#36CFC9", "#ff4d4f", "#9254DE"];

function clipOf(doc: SequenceDoc, d: Rng, role?: Clip["role"]): string {
  const clips = role ? doc.clips.filter((c) => c.role === role) : doc.clips;
  return clips.length === 0 || d.chance(0.03) ? "nope" : d.pick(clips).id;
}

function trackOf(doc: SequenceDoc, d: Rng, kind?: "video" | "audio"): string {
  const tracks = kind ? doc.tracks.filter((t) => t.kind === kind) : doc.tracks;
  return tracks.length === 0 || d.chance(0.03) ? "nope" : d.pick(tracks).id;
}

/** A frame where something happens: a clip's start or end, nudged a little, or anywhere. */
function frameNear(doc: SequenceDoc, d: Rng): number {
  if (doc.clips.length === 0 || d.chance(0.2)) return d.int(0, 300);
  const c = d.pick(doc.clips);
  const base = d.chance(0.5) ? c.recStart : c.recStart + c.recDur;
  return Math.max(0, base + (d.chance(0.6) ? 0 : d.int(-8, 8)));
}

/** A cut of some track: [trackId, frame]. */
function cutOf(doc: SequenceDoc, d: Rng): [string, number] {
  if (doc.clips.length === 0) return [trackOf(doc, d), d.int(0, 100)];
  const c = d.pick(doc.clips);
  return [c.trackId, d.chance(0.5) ? c.recStart : c.recStart + c.recDur];
}

const id = (items: readonly { id: string }[], d: Rng) => (items.length === 0 || d.chance(0.05) ? "nope" : d.pick(items).id);
const channelFor = (doc: SequenceDoc, clipId: string, d: Rng): KeyframeChannel => {
  const clip = doc.clipById(clipId);
  if (clip?.role === "audio" && !d.chance(0.05)) return "gainDb";
  return d.pick(KEYFRAME_CHANNELS.filter((c) => c !== "gainDb" || d.chance(0.05)));
};

/** A keyframe of some clip: {clipId, channel, keyframeId}. */
function keyframeOf(doc: SequenceDoc, d: Rng) {
  const keyed = doc.clips.filter((c) => c.keyframes);
  if (keyed.length === 0) return { clipId: clipOf(doc, d), channel: "opacity", keyframeId: "nope" };
  const clip = d.pick(keyed);
  const channel = d.pick(Object.keys(clip.keyframes!)) as KeyframeChannel;
  return { clipId: clip.id, channel, keyframeId: d.chance(0.05) ? "nope" : d.pick(clip.keyframes![channel]!).id };
}

const videoDeliverable = (doc: SequenceDoc, d: Rng) =>
  id(
    doc.deliverables.filter((x) => x.kind === "video"),
    d,
  );
const size = (d: Rng) => (d.chance(0.1) ? d.pick([1081, 0, 9000]) : d.pick([1080, 1920, 720, 1280, 1350]));

export const moreRandomArgs: Record<string, Gen> = {
  add_transition(d, doc) {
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
  set_transition_fade_shape: (d, doc) => ({
    transitionId: id(doc.transitions, d),
    fadeShape: d.pick(["linear", "equal-power", "exponential"]),
  }),
  set_transition_alignment: (d, doc) => ({ transitionId: id(doc.transitions, d), alignment: d.pick(["center", "start", "end"]) }),
  set_transition_duration: (d, doc) => ({ transitionId: id(doc.transitions, d), durFrames: d.int(2, 80) }),
  remove_transition: (d, doc) => ({ transitionId: id(doc.transitions, d) }),
  set_clip_color: (d, doc) => ({
    clipId: clipOf(doc, d, "video"),
    grade: d.chance(0.2) ? null : { exposure: d.int(-6, 6), saturation: d.chance(0.5) ? d.next() * 5 : undefined },
  }),
  set_clip_opacity: (d, doc) => ({ clipId: clipOf(doc, d, "video"), opacity: d.next() * 1.4 - 0.2 }),
  set_clip_transform: (d, doc) => ({
    clipId: clipOf(doc, d, "video"),
    transform: d.chance(0.2) ? null : { scaleX: d.next() * 3, cropLeft: d.next(), cropRight: d.next(), fit: d.pick(["letterbox", "crop"]) },
  }),
  add_deliverable(d, _doc) {
    const audio = d.chance(0.3);
    return audio
      ? { name: " Mix ", kind: "audio", audio: d.chance(0.5) ? { format: d.pick(["wav", "m4a"]) } : undefined }
      : {
          name: d.pick(["Vertical", "Square", " "]),
          width: size(d),
          height: size(d),
          bitrate: d.chance(0.3) ? d.pick([50000, 4000000]) : undefined,
        };
  },
  remove_deliverable: (d, doc) => ({ deliverableId: id(doc.deliverables, d) }),
  rename_deliverable: (d, doc) => ({ deliverableId: id(doc.deliverables, d), name: d.pick(["Social", "  Web ", ""]) }),
  set_deliverable_format(d, doc) {
    const deliverableId = id(doc.deliverables, d);
    const audio = doc.deliverables.find((x) => x.id === deliverableId)?.kind === "audio";
    return audio !== d.chance(0.1)
      ? { deliverableId, audio: { format: d.pick(["wav", "m4a"]), channels: d.pick([1, 2]) }, bitrate: d.chance(0.3) ? 256000 : undefined }
      : { deliverableId, height: size(d), fit: d.chance(0.5) ? "crop" : undefined };
  },
  duplicate_deliverable: (d, doc) => ({ deliverableId: id(doc.deliverables, d), name: d.chance(0.5) ? "Copy" : undefined }),
  set_deliverable_override: (d, doc) => ({
    deliverableId: videoDeliverable(doc, d),
    clipId: clipOf(doc, d, d.chance(0.95) ? "video" : "audio"),
    transform: d.chance(0.3) ? null : { scaleX: d.next() * 4, positionY: d.next() - 0.5 },
    opacity: d.chance(0.3) ? null : d.chance(0.9) ? d.next() : 1.5,
  }),
  clear_deliverable_overrides: (d, doc) => ({ deliverableId: id(doc.deliverables, d) }),
  set_keyframe(d, doc) {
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
  write_automation(d, doc) {
    const clipId = clipOf(doc, d);
    const start = d.int(-5, 60);
    const points = Array.from({ length: d.int(1, 20) }, (_, i) => ({
      offset: start + i + (d.chance(0.1) ? -1 : 0),
      value: d.next() * 10 - 8,
    }));
    return { clipId, channel: channelFor(doc, clipId, d), points, tolerance: d.chance(0.3) ? 0.5 : undefined };
  },
  remove_keyframe: (d, doc) => keyframeOf(doc, d),
  move_keyframe: (d, doc) => ({
    ...keyframeOf(doc, d),
    offset: d.chance(0.7) ? d.int(-10, 80) : undefined,
    value: d.chance(0.5) ? d.next() * 3 : undefined,
  }),
  set_keyframe_interpolation: (d, doc) => ({
    ...keyframeOf(doc, d),
    interp: d.pick(["hold", "linear", "ease-out", "bezier"]),
    bezier: d.chance(0.5) ? null : undefined,
  }),
  clear_keyframes(d, doc) {
    const keyed = doc.clips.filter((c) => c.keyframes);
    const clipId = keyed.length && d.chance(0.8) ? d.pick(keyed).id : clipOf(doc, d);
    return { clipId, channel: d.chance(0.5) ? channelFor(doc, clipId, d) : undefined };
  },
  set_clip_gain: (d, doc) => ({ clipId: clipOf(doc, d, "audio"), gainDb: d.int(-120, 30) }),
  link_clips(d, doc) {
    if (d.chance(0.05)) return { clipIds: [clipOf(doc, d), clipOf(doc, d)] };
    const free = doc.clips.filter((c) => c.linkedGroupId == null);
    const video = free.filter((c) => c.role === "video");
    const audio = free.filter((c) => c.role === "audio");
    const ids = [
      ...(video.length ? [d.pick(video).id] : []),
      ...some(
        d,
        audio.map((c) => c.id),
        2,
      ),
    ];
    return { clipIds: ids.length >= 2 ? ids : [clipOf(doc, d), clipOf(doc, d)] };
  },
  unlink_clips(d, doc) {
    const linked = doc.clips.filter((c) => c.linkedGroupId != null);
    return { clipId: linked.length && d.chance(0.9) ? d.pick(linked).id : clipOf(doc, d) };
  },
  add_track: (d, _doc) => ({ kind: d.pick(["video", "audio"]), name: d.chance(0.3) ? "Extra" : undefined }),
  remove_track(d, doc) {
    const empty = doc.tracks.filter((t) => !doc.clips.some((c) => c.trackId === t.id));
    return { trackId: empty.length && d.chance(0.8) ? d.pick(empty).id : trackOf(doc, d) };
  },
  set_track_state: (d, doc) => ({
    trackId: trackOf(doc, d),
    muted: d.chance(0.5) ? d.chance(0.5) : undefined,
    solo: d.chance(0.3) ? d.chance(0.5) : undefined,
    // Locks are rare and short-lived, so that the other operations still get through.
    locked: d.chance(0.3) ? d.chance(0.2) : undefined,
  }),
  rename_track: (d, doc) => ({ trackId: trackOf(doc, d), name: d.pick(["Dialogue", "V9", "FX"]) }),
  set_marks(d, doc) {
    const a = d.chance(0.2) ? null : frameNear(doc, d);
    const b = d.chance(0.2) ? null : frameNear(doc, d);
    return { inFrame: a, outFrame: b };
  },
  add_marker: (d, doc) => ({
    frame: frameNear(doc, d),
    label: d.chance(0.5) ? "Beat" : undefined,
    color: d.chance(0.5) ? d.pick([...COLORS, "red"]) : undefined,
  }),
  remove_marker: (d, doc) => ({ markerId: id(doc.markers, d) }),
  move_marker: (d, doc) => ({ markerId: id(doc.markers, d), frame: frameNear(doc, d) }),
  update_marker: (d, doc) => ({
    markerId: id(doc.markers, d),
    label: d.chance(0.5) ? "Cue" : undefined,
    color: d.chance(0.5) ? d.pick([...COLORS, "#FFF"]) : undefined,
  }),
  clear_markers: () => ({}),
  register_media: (d, _doc) => ({
    mediaId: d.pick(["m", "v", "a", "s", "h", "zz"]),
    ref: { kind: d.pick(["take", "projectMedia", "local"]), id: "ref" },
  }),
  set_sequence_size: (d, _doc) => ({ width: d.pick([1920, 1080, 1081, 8]), height: d.pick([1080, 1920, 720]) }),
  set_sequence_rate: (d, _doc) => ({
    frameRate: d.pick([
      { num: 24, den: 1 },
      { num: 30000, den: 1001 },
      { num: 25, den: 1 },
    ]),
    dropFrame: d.chance(0.3) ? d.chance(0.5) : undefined,
  }),
  set_start_timecode: (d, _doc) => ({ startTcFrames: d.pick([0, 86400, 3600]) }),
};
