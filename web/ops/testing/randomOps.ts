// Random documents whose clips fit their media, and random arguments for
// every operation, for the seeded batch tests. Arguments are mostly
// plausible (ids of the document, frames near its clips) and sometimes not.
import {
  availableRecFrames,
  SequenceDoc,
  type Clip,
  type MediaPool,
  type PoolMedia,
  type Rational,
  type Track,
  type TransitionRecord,
} from "../../model";
import type { Rng } from "../../model/testing/prng";
import { captureClips, captureRange } from "../clipboard";
import type { EditOp } from "../editOpSpec";
import { letterIds } from "./notation";
import { TEST_MEDIA, TEST_SETTINGS, testRefs } from "./media";

const SPEEDS: (Rational | null)[] = [
  null,
  null,
  null,
  { num: 2, den: 1 },
  { num: 1, den: 2 },
  { num: -1, den: 1 },
  { num: 3, den: 2 },
  { num: -2, den: 3 },
];

export function randomDoc(rng: Rng, pool: MediaPool, maxClips = 14): SequenceDoc {
  const names = ["V1", "V2", "A1", "A2"];
  const tracks: Track[] = names.map((id, i) => ({
    id,
    kind: id.startsWith("A") ? "audio" : "video",
    index: i % 2,
    name: id,
    muted: false,
    solo: false,
    locked: rng.chance(0.12),
  }));
  const ids = letterIds("c");
  const clips: Clip[] = [];
  const ends = new Map<string, number>();
  const place = (
    t: Track,
    media: PoolMedia,
    start: number,
    speed: Rational | null,
    srcIn: number,
    dur: number,
    group: string | null,
  ): void => {
    ends.set(t.id, start + dur);
    clips.push({
      id: ids(),
      trackId: t.id,
      mediaId: media.id,
      role: t.kind,
      recStart: start,
      recDur: dur,
      srcIn,
      linkedGroupId: group,
      gainDb: 0,
      opacity: 1,
      color: null,
      transform: null,
      keyframes: rng.chance(0.2)
        ? { opacity: [{ id: ids(), offset: rng.int(-5, dur), value: 0.5, interp: "linear", bezier: null }] }
        : null,
      speed,
      label: "",
    });
  };
  for (let i = rng.int(0, maxClips); i > 0; i--) {
    const t = rng.pick(tracks);
    // Linked pairs start together on a video and an audio track, often with different lengths.
    const pair = rng.chance(0.35);
    const partner = pair ? rng.pick(tracks.filter((x) => x.kind !== t.kind)) : null;
    const media = rng.pick(
      TEST_MEDIA.filter((m) => (pair ? m.info.hasVideo && m.info.hasAudio : t.kind === "video" ? m.info.hasVideo : m.info.hasAudio)),
    );
    const speed = rng.pick(SPEEDS);
    const frames = Math.round(media.info.nbFrames ?? media.info.durationSec * 24);
    const srcIn = speed && speed.num < 0 ? rng.int(frames >> 1, frames - 1) : rng.int(0, frames >> 1);
    const available = availableRecFrames({ srcIn, recDur: 1, speed }, pool.require(media.id), TEST_SETTINGS);
    if (available < 1) continue;
    const gap = rng.chance(0.5) ? 0 : rng.int(1, 30);
    const start = Math.max(ends.get(t.id) ?? 0, partner ? (ends.get(partner.id) ?? 0) : 0) + gap;
    const dur = rng.int(1, Math.min(available, 80));
    const group = partner ? ids() : null;
    place(t, media, start, speed, srcIn, dur, group);
    if (partner) place(partner, media, start, speed, srcIn, rng.chance(0.5) ? dur : rng.int(1, dur), group);
  }
  for (let i = 0; i + 1 < clips.length; i += 2) {
    if (clips[i].linkedGroupId == null && clips[i + 1].linkedGroupId == null && rng.chance(0.15)) {
      clips[i].linkedGroupId = clips[i + 1].linkedGroupId = ids();
    }
  }
  const transitions: TransitionRecord[] = [];
  for (const c of clips) {
    if (!rng.chance(0.2)) continue;
    transitions.push({
      id: ids(),
      trackId: c.trackId,
      editFrame: rng.chance(0.5) ? c.recStart : c.recStart + c.recDur,
      durFrames: rng.int(2, 8),
      kind: c.role === "video" ? "cross-dissolve" : "audio-crossfade",
      alignment: "center",
      fadeShape: "linear",
    });
  }
  const deliverables = rng.chance(0.3)
    ? [
        {
          id: ids(),
          name: "Square",
          kind: "video" as const,
          audio: null,
          width: 1080,
          height: 1080,
          fit: "crop" as const,
          bitrate: null,
          overrides: {},
          opacityOverrides: Object.fromEntries(clips.filter(() => rng.chance(0.3)).map((c) => [c.id, 0.5])),
        },
      ]
    : [];
  return new SequenceDoc({
    settings: TEST_SETTINGS,
    tracks,
    clips,
    transitions,
    deliverables,
    mediaRefs: testRefs(),
    idFactory: letterIds("n"),
  });
}

type ArgsOf = (rng: Rng, doc: SequenceDoc, pool: MediaPool) => unknown;

function clipId(rng: Rng, doc: SequenceDoc): string {
  return doc.clips.length === 0 || rng.chance(0.05) ? "nope" : rng.pick(doc.clips).id;
}
function trackId(rng: Rng, doc: SequenceDoc): string {
  return rng.chance(0.03) ? "T9" : rng.pick(doc.tracks).id;
}
function frame(rng: Rng, doc: SequenceDoc): number {
  if (doc.clips.length > 0 && rng.chance(0.6)) {
    const c = rng.pick(doc.clips);
    return Math.max(0, c.recStart + rng.pick([0, c.recDur, rng.int(0, c.recDur), rng.int(-3, 3)]));
  }
  return rng.int(0, doc.durationFrames() + 40);
}
const delta = (rng: Rng): number => rng.pick([0, 1, -1, rng.int(-40, 40), rng.int(-8, 8)]);
const mediaId = (rng: Rng): string => (rng.chance(0.03) ? "zz" : rng.pick(TEST_MEDIA).id);

function placement(rng: Rng, doc: SequenceDoc): Record<string, unknown> {
  const args: Record<string, unknown> = {
    trackId: trackId(rng, doc),
    mediaId: mediaId(rng),
    recStart: frame(rng, doc),
    recDur: rng.int(1, 60),
    srcIn: rng.int(0, 400),
  };
  if (rng.chance(0.3)) args.audio = { trackId: rng.pick(["A1", "A2"]) };
  return args;
}
function range(rng: Rng, doc: SequenceDoc): Record<string, unknown> {
  const inFrame = frame(rng, doc);
  return { inFrame, outFrame: inFrame + rng.int(0, 40), trackIds: [trackId(rng, doc)] };
}
function someClipIds(rng: Rng, doc: SequenceDoc): string[] {
  const out = [clipId(rng, doc)];
  while (rng.chance(0.3)) out.push(clipId(rng, doc));
  return out;
}

/** Random arguments for each operation, by name. */
export const randomArgs: Record<string, ArgsOf> = {
  overwrite: (rng, doc) => placement(rng, doc),
  insert: (rng, doc) => placement(rng, doc),
  lift: (rng, doc) => range(rng, doc),
  extract: (rng, doc) => range(rng, doc),
  paste: (rng, doc, pool) => {
    const p = rng.chance(0.5)
      ? captureClips(doc, pool, { clipIds: someClipIds(rng, doc) })
      : captureRange(doc, pool, { inFrame: frame(rng, doc), outFrame: frame(rng, doc) + 10, trackIds: doc.tracks.map((t) => t.id) });
    return { atFrame: frame(rng, doc), payload: "ok" in p ? { lengthFrames: 1, clips: [], refs: {} } : p };
  },
  delete_clips: (rng, doc) => ({ clipIds: someClipIds(rng, doc), ripple: rng.chance(0.5) }),
  blade: (rng, doc) => {
    const c = doc.clips.length > 0 && rng.chance(0.7) ? rng.pick(doc.clips) : null;
    if (!c) return { frame: frame(rng, doc), trackIds: [trackId(rng, doc)] };
    const others = doc.clips.filter((x) => x.linkedGroupId != null && x.linkedGroupId === c.linkedGroupId).map((x) => x.trackId);
    return { frame: c.recStart + rng.int(0, c.recDur), trackIds: [c.trackId, ...others.filter(() => rng.chance(0.7))] };
  },
  ripple_trim: (rng, doc) => ({ clipId: clipId(rng, doc), edge: rng.pick(["in", "out"]), deltaFrames: delta(rng) }),
  resize_trim: (rng, doc) => ({ clipId: clipId(rng, doc), edge: rng.pick(["in", "out"]), deltaFrames: delta(rng) }),
  roll_trim: (rng, doc) => {
    const points = doc.tracks.flatMap((t) => doc.editPointsOf(t.id));
    if (points.length === 0 || rng.chance(0.15)) return { trackId: trackId(rng, doc), frame: frame(rng, doc), deltaFrames: delta(rng) };
    return { ...rng.pick(points), deltaFrames: delta(rng) };
  },
  slip: (rng, doc) => ({ clipId: clipId(rng, doc), deltaFrames: delta(rng) }),
  slide: (rng, doc) => ({ clipId: clipId(rng, doc), deltaFrames: delta(rng) }),
  set_clip_speed: (rng, doc) => ({ clipId: clipId(rng, doc), speed: rng.pick(SPEEDS), ripple: rng.chance(0.5) }),
  fit_to_fill: (rng, doc) => ({ ...placement(rng, doc), srcFrames: rng.int(1, 120), reverse: rng.chance(0.4) }),
  move_clips: (rng, doc) => {
    const args: Record<string, unknown> = {
      clipIds: someClipIds(rng, doc),
      deltaFrames: delta(rng),
      mode: rng.pick(["overwrite", "insert", "splice"]),
    };
    if (rng.chance(0.3)) args.targetTrackId = trackId(rng, doc);
    return args;
  },
};

export function randomOp(rng: Rng, doc: SequenceDoc, pool: MediaPool, names: readonly string[]): EditOp {
  const name = rng.pick(names);
  return { name, args: randomArgs[name](rng, doc, pool) };
}
