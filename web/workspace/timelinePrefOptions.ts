// The timeline preferences the settings dialog offers, with their labels and hints.
import type { TimelinePrefs } from "../store";

export interface PrefOption {
  id: string;
  label: string;
  hint: string;
}

export const VIDEO_STYLE_OPTIONS: readonly PrefOption[] = [
  { id: "none", label: "None", hint: "Flat coloured blocks. The shape of a cut is easiest to read with no pictures at all." },
  { id: "head", label: "Head only", hint: "One upright thumbnail at the head of the clip — the traditional NLE look." },
  { id: "head-tail", label: "Head and tail", hint: "Upright thumbnails at both ends, so you can see what a clip starts and ends on." },
  { id: "filmstrip", label: "All frames", hint: "A continuous 35mm strip: perforated edges, a frame line between cells." },
];

export const AUDIO_STYLE_OPTIONS: readonly PrefOption[] = [
  { id: "none", label: "None", hint: "Flat coloured blocks." },
  { id: "waveform", label: "Waveform", hint: "Peaks above and below the centre line." },
  {
    id: "rectified",
    label: "Rectified",
    hint: "One-sided, growing up from the floor — Avid's shape. Quieter to read down a stack of tracks.",
  },
];

export const CLIP_NAME_OPTIONS: readonly PrefOption[] = [
  { id: "auto", label: "Where they fit", hint: "Always on audio; on video unless the filmstrip is already filling the clip." },
  { id: "always", label: "Always", hint: "Every clip carries its name, pictures or not." },
  { id: "never", label: "Never", hint: "No names anywhere — the shortest read of pure structure." },
];

export const DEFAULT_TIMELINE_PREFS: Readonly<TimelinePrefs> = Object.freeze({
  videoStyle: "filmstrip",
  audioStyle: "waveform",
  clipNames: "auto",
  trackHeights: Object.freeze({ video: 48, audio: 48 }),
  scrubAudio: true,
});

export function isDefaultTimelinePrefs(p: TimelinePrefs): boolean {
  const d = DEFAULT_TIMELINE_PREFS;
  return (
    p.videoStyle === d.videoStyle &&
    p.audioStyle === d.audioStyle &&
    p.clipNames === d.clipNames &&
    p.trackHeights.video === d.trackHeights.video &&
    p.trackHeights.audio === d.trackHeights.audio &&
    p.scrubAudio === d.scrubAudio
  );
}

/** A slider's value as a lane height: rounded and kept to 22…160; not a number gives 48. */
export function sliderTrackHeight(value: unknown): number {
  const n = Number(value);
  if (!Number.isFinite(n)) return 48;
  return Math.min(160, Math.max(22, Math.round(n)));
}

export const copyDefaultTimelinePrefs = (): TimelinePrefs => ({
  ...DEFAULT_TIMELINE_PREFS,
  trackHeights: { ...DEFAULT_TIMELINE_PREFS.trackHeights },
});
