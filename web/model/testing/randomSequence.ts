// Random documents that satisfy every invariant, for round-trip tests and
// the benchmark. Numbers are plain doubles (never −0, which JSON cannot keep).
import type { MediaInfo, MediaRef } from "../media";
import { SequenceDoc } from "../sequence";
import { KEYFRAME_CHANNELS } from "../keyframes";
import type { Clip, Deliverable, Grade, Keyframe, KeyframeChannels, Marker, Track, Transform, TransitionRecord } from "../types";
import type { Rng } from "./prng";

export interface RandomSequenceOptions {
  clips?: number;
  /** Probability that a clip carries each optional attribute. */
  richness?: number;
}

const RATES = [
  { num: 24, den: 1 },
  { num: 24000, den: 1001 },
  { num: 25, den: 1 },
  { num: 30000, den: 1001 },
  { num: 60, den: 1 },
];

export function randomSequence(rng: Rng, options: RandomSequenceOptions = {}): SequenceDoc {
  const clipCount = options.clips ?? rng.int(0, 40);
  const rich = options.richness ?? 0.3;
  let serial = 0;
  const newId = (): string => `r${(serial++).toString(36)}`;
  const num = (lo: number, hi: number): number => lo + rng.next() * (hi - lo) + 0;

  const tracks: Track[] = [];
  const videoTracks = rng.int(1, 3);
  const audioTracks = rng.int(0, 3);
  for (let i = 0; i < videoTracks; i++) tracks.push(track(newId(), "video", i, `V${i + 1}`, rng));
  for (let i = 0; i < audioTracks; i++) tracks.push(track(newId(), "audio", i, `A${i + 1}`, rng));
  // Shuffle so list order and index order differ.
  for (let i = tracks.length - 1; i > 0; i--) {
    const j = rng.int(0, i);
    [tracks[i], tracks[j]] = [tracks[j], tracks[i]];
  }

  const mediaRefs: [string, MediaRef][] = [];
  const mediaCount = Math.max(1, Math.min(clipCount, rng.int(1, 12)));
  for (let i = 0; i < mediaCount; i++) mediaRefs.push([`m${i}`, mediaRef(`m${i}`, rng)]);

  const ends = new Map<string, number>();
  const clips: Clip[] = [];
  for (let i = 0; i < clipCount; i++) {
    const t = rng.pick(tracks);
    const start = (ends.get(t.id) ?? 0) + (rng.chance(0.5) ? 0 : rng.int(1, 50));
    const dur = rng.int(1, 300);
    ends.set(t.id, start + dur);
    clips.push({
      id: newId(),
      trackId: t.id,
      mediaId: rng.pick(mediaRefs)[0],
      role: t.kind,
      recStart: start,
      recDur: dur,
      srcIn: rng.int(0, 5000),
      linkedGroupId: null,
      gainDb: rng.chance(rich) ? num(-96, 12) : 0,
      opacity: rng.chance(rich) ? rng.next() : 1,
      color: rng.chance(rich) ? grade(rng) : null,
      transform: rng.chance(rich) ? transform(rng) : null,
      keyframes: rng.chance(rich) ? keyframes(rng, newId) : null,
      speed: rng.chance(rich) ? { num: rng.pick([-3, -2, -1, 1, 2, 3, 5]), den: rng.int(1, 4) } : null,
      label: rng.chance(0.5) ? `clip ${i}` : "",
    });
  }
  // Link some pairs; every group has at least two members.
  for (let i = 0; i + 1 < clips.length; i += 2) {
    if (rng.chance(rich)) clips[i].linkedGroupId = clips[i + 1].linkedGroupId = newId();
  }
  // Clips are stored in insertion order, not start order.
  for (let i = clips.length - 1; i > 0; i--) {
    const j = rng.int(0, i);
    [clips[i], clips[j]] = [clips[j], clips[i]];
  }

  const transitions: TransitionRecord[] = [];
  for (const c of clips) {
    if (!rng.chance(rich / 2)) continue;
    const t = tracks.find((x) => x.id === c.trackId)!;
    transitions.push({
      id: newId(),
      trackId: c.trackId,
      editFrame: rng.chance(0.5) ? c.recStart : c.recStart + c.recDur,
      durFrames: rng.int(2, 48),
      kind: t.kind === "video" ? "cross-dissolve" : "audio-crossfade",
      alignment: rng.pick(["center", "start", "end"] as const),
      fadeShape: rng.pick(["linear", "equal-power", "exponential"] as const),
    });
  }

  const markers: Marker[] = [];
  for (let i = rng.int(0, 6); i > 0; i--) {
    markers.push({ id: newId(), frame: rng.int(0, 5000), label: rng.chance(0.5) ? `m ${i}` : "", color: "#FFC53D" });
  }

  const deliverables: Deliverable[] = [];
  for (let i = rng.int(0, 3); i > 0; i--) {
    const d: Deliverable = {
      id: newId(),
      name: `Out ${i}`,
      kind: rng.chance(0.3) ? "audio" : "video",
      audio: null,
      width: rng.int(1, 4096),
      height: rng.int(1, 4096),
      fit: rng.pick(["letterbox", "crop"] as const),
      bitrate: rng.chance(0.5) ? rng.int(1, 8e8) : null,
      overrides: {},
      opacityOverrides: {},
    };
    if (d.kind === "audio") {
      d.audio = {
        format: rng.pick(["wav", "m4a"] as const),
        sampleRate: 48000,
        channels: rng.pick([1, 2] as const),
        bitDepth: rng.pick([16, 24, 32] as const),
      };
    }
    for (const c of clips) {
      if (rng.chance(rich / 3)) d.overrides[c.id] = transform(rng);
      if (rng.chance(rich / 3)) d.opacityOverrides[c.id] = rng.next();
    }
    deliverables.push(d);
  }

  const marks = { inFrame: rng.chance(0.5) ? rng.int(0, 1000) : null, outFrame: rng.chance(0.5) ? rng.int(0, 1000) : null };

  return new SequenceDoc({
    settings: {
      frameRate: rng.pick(RATES),
      width: rng.pick([1280, 1920, 3840, 1080]),
      height: rng.pick([720, 1080, 2160, 1920]),
      startTcFrames: rng.chance(0.5) ? 0 : rng.int(0, 86400 * 24),
      dropFrame: rng.chance(0.2),
      audioSampleRate: rng.pick([44100, 48000]),
    },
    marks,
    tracks,
    clips,
    transitions,
    markers,
    deliverables,
    mediaRefs,
    idFactory: newId,
  });
}

function track(id: string, kind: Track["kind"], index: number, name: string, rng: Rng): Track {
  return { id, kind, index, name, muted: rng.chance(0.2), solo: rng.chance(0.1), locked: rng.chance(0.1) };
}

function grade(rng: Rng): Grade {
  return {
    exposure: rng.next() * 8 - 4,
    contrast: 0.25 + rng.next() * 3.75,
    saturation: rng.next() * 4,
    temperature: rng.next() * 200 - 100,
    tint: rng.next() * 200 - 100,
  };
}

function transform(rng: Rng): Transform {
  const n = (lo: number, hi: number): number => lo + rng.next() * (hi - lo);
  return {
    scaleX: n(-2, 2),
    scaleY: n(-2, 2),
    positionX: n(-1, 1),
    positionY: n(-1, 1),
    rotation: n(-360, 360),
    anchorX: n(-1, 1),
    anchorY: n(-1, 1),
    cropLeft: n(0, 0.4),
    cropRight: n(0, 0.4),
    cropTop: n(0, 0.4),
    cropBottom: n(0, 0.4),
    fit: rng.pick(["letterbox", "crop"] as const),
  };
}

function keyframes(rng: Rng, newId: () => string): KeyframeChannels {
  const out: KeyframeChannels = {};
  for (let c = rng.int(1, 3); c > 0; c--) {
    const channel = rng.pick(KEYFRAME_CHANNELS);
    const keys: Keyframe[] = [];
    let offset = rng.int(-20, 20);
    for (let k = rng.int(1, 5); k > 0; k--) {
      const interp = rng.pick(["hold", "linear", "ease-in", "ease-out", "ease-in-out", "bezier"] as const);
      keys.push({
        id: newId(),
        offset,
        value: rng.next() * 10 - 5,
        interp,
        bezier: interp === "bezier" ? { x1: rng.next(), y1: rng.next() * 2 - 0.5, x2: rng.next(), y2: rng.next() * 2 - 0.5 } : null,
      });
      offset += rng.int(1, 60);
    }
    out[channel] = keys;
  }
  return out;
}

function mediaRef(id: string, rng: Rng): MediaRef {
  const kind = rng.pick(["take", "projectMedia", "local"] as const);
  const ref: MediaRef = { kind, id: `${kind}-${id}` };
  if (rng.chance(0.7)) ref.info = mediaInfo(rng);
  if (rng.chance(0.3)) {
    const table: number[] = [];
    let t = 0;
    for (let i = rng.int(0, 20); i > 0; i--) table.push((t += rng.next() / 24));
    ref.ptsTable = table;
  } else if (rng.chance(0.3)) ref.ptsTable = null;
  return ref;
}

/** Keys in the schema's order, so the JSON text survives a round trip unchanged. */
function mediaInfo(rng: Rng): MediaInfo {
  const hasVideo = rng.chance(0.8);
  const info: MediaInfo = {
    durationSec: rng.next() * 600,
    hasVideo,
    hasAudio: rng.chance(0.8),
    width: hasVideo ? 1920 : 0,
    height: hasVideo ? 1080 : 0,
    frameRate: rng.pick(RATES),
    isVfr: rng.chance(0.2),
    nbFrames: rng.chance(0.9) ? rng.int(1, 20000) : null,
  };
  if (rng.chance(0.5)) info.rotation = rng.pick([0, 90, 180, 270]);
  if (rng.chance(0.3)) info.pixelAspect = { num: 1, den: 1 };
  if (rng.chance(0.3)) info.startTimecode = rng.chance(0.5) ? "01:00:00:00" : null;
  if (rng.chance(0.3)) info.sourceTcFrames = rng.chance(0.5) ? 86400 : null;
  if (rng.chance(0.5)) info.codec = "avc1.640028";
  if (rng.chance(0.5)) info.videoTrackCount = hasVideo ? 1 : 0;
  if (rng.chance(0.5)) info.audioTrackCount = 1;
  if (rng.chance(0.5)) {
    info.probe = { prober: "browser-index", at: "2026-01-01T00:00:00.000Z" };
    if (rng.chance(0.5)) info.probe.vfrBasis = "pts";
    if (rng.chance(0.3)) info.probe.retimeRefused = ["x"];
  }
  return info;
}
