// Small builders for documents in tests.
import type { MediaRef } from "../media";
import { SequenceDoc } from "../sequence";
import type { Clip, SequenceSettings, Track, TransitionRecord } from "../types";

export const SETTINGS: SequenceSettings = {
  frameRate: { num: 24, den: 1 },
  width: 1920,
  height: 1080,
  startTcFrames: 0,
  dropFrame: false,
  audioSampleRate: 48000,
};

export function track(id: string, kind: Track["kind"] = "video", index = 0, name = id): Track {
  return { id, kind, index, name, muted: false, solo: false, locked: false };
}

export function clip(id: string, trackId: string, recStart: number, recDur: number, extra: Partial<Clip> = {}): Clip {
  return {
    id,
    trackId,
    mediaId: "m",
    role: "video",
    recStart,
    recDur,
    srcIn: 0,
    linkedGroupId: null,
    gainDb: 0,
    opacity: 1,
    color: null,
    transform: null,
    keyframes: null,
    speed: null,
    label: "",
    ...extra,
  };
}

export function transition(id: string, trackId: string, editFrame: number, extra: Partial<TransitionRecord> = {}): TransitionRecord {
  return {
    id,
    trackId,
    editFrame,
    durFrames: 4,
    kind: "cross-dissolve",
    alignment: "center",
    fadeShape: "equal-power",
    ...extra,
  };
}

export const LOCAL_REF: MediaRef = { kind: "local", id: "asset-m" };

/** A document with one video track "V1" (and an audio track "A1") and media "m" registered. */
export function docOf(clips: Clip[], extra: { transitions?: TransitionRecord[]; tracks?: Track[] } = {}): SequenceDoc {
  let n = 0;
  return new SequenceDoc({
    settings: SETTINGS,
    tracks: extra.tracks ?? [track("V1"), track("A1", "audio")],
    clips,
    transitions: extra.transitions ?? [],
    mediaRefs: [["m", LOCAL_REF]],
    idFactory: () => `id${++n}`,
  });
}
