// Test fixtures: a small but complete sequence and helpers to build others.
// No Node module here: benchmarks build their sequences in the webview too.
import { SequenceDoc, type Clip, type MediaInfo, type SequenceSettings, type Track, type TransitionRecord } from "../../model";
import { clip as modelClip, SETTINGS, track as modelTrack } from "../../model/testing/fixtures";
import type { ExportMediaMeta, WriterInput } from "../types";

export function counterIds(prefix = "id"): () => string {
  let n = 0;
  return () => `${prefix}${++n}`;
}

export function videoInfo(over: Partial<MediaInfo> = {}): MediaInfo {
  return {
    durationSec: 20,
    hasVideo: true,
    hasAudio: true,
    width: 1920,
    height: 1080,
    frameRate: { num: 24, den: 1 },
    isVfr: false,
    nbFrames: 480,
    ...over,
  };
}

export function settings(over: Partial<SequenceSettings> = {}): SequenceSettings {
  return { ...SETTINGS, ...over };
}

export function track(id: string, kind: "video" | "audio", index: number, over: Partial<Track> = {}): Track {
  return { ...modelTrack(id, kind, index), ...over };
}

export function clip(id: string, trackId: string, mediaId: string, recStart: number, recDur: number, over: Partial<Clip> = {}): Clip {
  return modelClip(id, trackId, recStart, recDur, { mediaId, role: trackId.startsWith("A") ? "audio" : "video", label: id, ...over });
}

export function transition(
  id: string,
  trackId: string,
  editFrame: number,
  durFrames: number,
  over: Partial<TransitionRecord> = {},
): TransitionRecord {
  return {
    id,
    trackId,
    editFrame,
    durFrames,
    kind: trackId.startsWith("A") ? "audio-crossfade" : "cross-dissolve",
    alignment: "center",
    fadeShape: "equal-power",
    ...over,
  };
}

export function meta(name: string, info: MediaInfo, over: Partial<ExportMediaMeta> = {}): ExportMediaMeta {
  return { name, path: `/media/${name}`, reel: "", sourceTcFrames: 0, info, ptsTable: null, ...over };
}

export interface Fixture {
  doc: SequenceDoc;
  metas: Record<string, ExportMediaMeta>;
}

export function makeDoc(init: {
  settings?: Partial<SequenceSettings>;
  tracks?: Track[];
  clips?: Clip[];
  transitions?: TransitionRecord[];
  markers?: SequenceDoc["markers"];
  deliverables?: SequenceDoc["deliverables"];
  metas: Record<string, ExportMediaMeta>;
}): Fixture {
  const doc = new SequenceDoc({
    settings: settings(init.settings),
    tracks: init.tracks ?? [track("V1", "video", 0), track("A1", "audio", 0)],
    clips: init.clips ?? [],
    transitions: init.transitions ?? [],
    markers: init.markers ?? [],
    deliverables: init.deliverables ?? [],
    mediaRefs: Object.entries(init.metas).map(([id, m]) => [id, { kind: "local", id, info: m.info, ptsTable: m.ptsTable }] as const),
    idFactory: counterIds("new"),
  });
  return { doc, metas: init.metas };
}

export function writerInput(f: Fixture, over: Partial<WriterInput> = {}): WriterInput {
  return {
    doc: f.doc,
    name: "Demo Cut",
    media: (id) => {
      const m = f.metas[id];
      if (!m) throw new Error(`no meta for ${id}`);
      return m;
    },
    now: "2026-03-04T05:06:07.000Z",
    generator: "Splicewright",
    ...over,
  };
}

/** Two video and two audio tracks, a dissolve, an audio crossfade, a speed
 * change, a transform, a grade, a link group and markers. */
export function demoFixture(): Fixture {
  const metas: Record<string, ExportMediaMeta> = {
    "m-a": meta("A001_C002.mov", videoInfo(), { path: "/media/day 1/A001_C002.mov", reel: "A001", sourceTcFrames: 86400 }),
    "m-b": meta("B002.mov", videoInfo(), { reel: "B002_ROLL", sourceTcFrames: 1000 }),
    "m-c": meta(
      "Logo.mov",
      videoInfo({ width: 1280, height: 720, frameRate: { num: 25, den: 1 }, hasAudio: false, nbFrames: 250, durationSec: 10 }),
    ),
    "m-d": meta("music.wav", videoInfo({ hasVideo: false, width: 0, height: 0, nbFrames: null, durationSec: 30 }), {
      extra: { Scene: "12", Take: "3" },
    }),
  };
  return makeDoc({
    settings: { startTcFrames: 86400 },
    tracks: [track("V1", "video", 0), track("V2", "video", 1), track("A1", "audio", 0), track("A2", "audio", 1, { locked: true })],
    clips: [
      clip("c1", "V1", "m-a", 0, 48, { srcIn: 24, linkedGroupId: "g1", label: "A001 take 1" }),
      clip("c2", "V1", "m-b", 48, 48, {
        srcIn: 48,
        label: "B002",
        color: { exposure: 0.5, contrast: 1.2, saturation: 0.9, temperature: 0, tint: 0 },
      }),
      clip("c3", "V2", "m-c", 24, 48, {
        label: "Logo",
        opacity: 0.8,
        transform: {
          scaleX: 0.5,
          scaleY: 0.5,
          positionX: 0.5,
          positionY: 0.5,
          rotation: 0,
          anchorX: 0,
          anchorY: 0,
          cropLeft: 0.1,
          cropRight: 0,
          cropTop: 0,
          cropBottom: 0,
          fit: "letterbox",
        },
      }),
      clip("c4", "A1", "m-a", 0, 48, { srcIn: 24, linkedGroupId: "g1", label: "A001 take 1" }),
      clip("c5", "A1", "m-b", 48, 48, { srcIn: 48, gainDb: -6, label: "B002" }),
      clip("c6", "A2", "m-d", 0, 96, { label: "music", gainDb: 3, speed: { num: 3, den: 2 } }),
    ],
    transitions: [transition("t1", "V1", 48, 5), transition("t2", "A1", 48, 6)],
    markers: [
      { id: "mk1", frame: 12, label: "Intro", color: "#FFC53D" },
      { id: "mk2", frame: 60, label: "Cut here", color: "#FF4D4F" },
    ],
    metas,
  });
}

/** The rates media most often come at. */
export const COMMON_RATES: ReadonlyArray<readonly [string, { num: number; den: number }]> = [
  ["23.976", { num: 24000, den: 1001 }],
  ["24", { num: 24, den: 1 }],
  ["25", { num: 25, den: 1 }],
  ["29.97", { num: 30000, den: 1001 }],
  ["30", { num: 30, den: 1 }],
];

/** Every ordered pair of two different common rates: [label, media rate, sequence rate]. */
export function mixedRatePairs(): Array<[string, { num: number; den: number }, { num: number; den: number }]> {
  const out: Array<[string, { num: number; den: number }, { num: number; den: number }]> = [];
  for (const [m, mr] of COMMON_RATES) {
    for (const [s, sr] of COMMON_RATES) if (m !== s) out.push([`${m} media in ${s}`, mr, sr]);
  }
  return out;
}
