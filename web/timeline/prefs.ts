// The timeline's display preferences: their option lists as the Settings
// dialog shows them, the defaults, and the lenient reading of stored values.
import { clampTrackHeight, DEFAULT_TRACK_HEIGHT_PX, type TrackHeights } from "./geometry";

export type VideoStyle = "none" | "head" | "head-tail" | "filmstrip";
export type AudioStyle = "none" | "waveform" | "rectified";
export type ClipNames = "auto" | "always" | "never";

export interface TimelinePrefs {
  videoStyle: VideoStyle;
  audioStyle: AudioStyle;
  clipNames: ClipNames;
  trackHeights: TrackHeights;
  scrubAudio: boolean;
}

export interface PrefOption<T extends string> {
  id: T;
  label: string;
  hint: string;
}

export const DEFAULT_TIMELINE_PREFS: Readonly<TimelinePrefs> = Object.freeze({
  videoStyle: "filmstrip",
  audioStyle: "waveform",
  clipNames: "auto",
  trackHeights: Object.freeze({ video: DEFAULT_TRACK_HEIGHT_PX, audio: DEFAULT_TRACK_HEIGHT_PX }),
  scrubAudio: true,
}) as Readonly<TimelinePrefs>;

export function defaultTimelinePrefs(): TimelinePrefs {
  return { ...DEFAULT_TIMELINE_PREFS, trackHeights: { ...DEFAULT_TIMELINE_PREFS.trackHeights } };
}

export const VIDEO_STYLE_OPTIONS: readonly PrefOption<VideoStyle>[] = Object.freeze([
  { id: "none", label: "None", hint: "Flat coloured blocks. The shape of a cut is easiest to read with no pictures at all." },
  { id: "head", label: "Head only", hint: "One upright thumbnail at the head of the clip — the traditional NLE look." },
  { id: "head-tail", label: "Head and tail", hint: "Upright thumbnails at both ends, so you can see what a clip starts and ends on." },
  { id: "filmstrip", label: "All frames", hint: "A continuous 35mm strip: perforated edges, a frame line between cells." },
]);

export const AUDIO_STYLE_OPTIONS: readonly PrefOption<AudioStyle>[] = Object.freeze([
  { id: "none", label: "None", hint: "Flat coloured blocks." },
  { id: "waveform", label: "Waveform", hint: "Peaks above and below the centre line." },
  {
    id: "rectified",
    label: "Rectified",
    hint: "One-sided, growing up from the floor — Avid's shape. Quieter to read down a stack of tracks.",
  },
]);

export const CLIP_NAME_OPTIONS: readonly PrefOption<ClipNames>[] = Object.freeze([
  { id: "auto", label: "Where they fit", hint: "Always on audio; on video unless the filmstrip is already filling the clip." },
  { id: "always", label: "Always", hint: "Every clip carries its name, pictures or not." },
  { id: "never", label: "Never", hint: "No names anywhere — the shortest read of pure structure." },
]);

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function pick<T extends string>(value: unknown, options: readonly PrefOption<T>[], fallback: T): T {
  return typeof value === "string" && options.some((o) => o.id === value) ? (value as T) : fallback;
}

export function parseTrackHeights(value: unknown, defaults: TrackHeights = DEFAULT_TIMELINE_PREFS.trackHeights): TrackHeights {
  const v = isRecord(value) ? value : {};
  const one = (x: unknown, fallback: number) => (typeof x === "number" ? clampTrackHeight(x, fallback) : fallback);
  return { video: one(v.video, defaults.video), audio: one(v.audio, defaults.audio) };
}

/** `trackContent` false is an old layout's "no pictures or waveforms". */
export function parseTimelinePrefs(value: unknown, trackContent?: unknown): TimelinePrefs {
  const v = isRecord(value) ? value : {};
  const d = DEFAULT_TIMELINE_PREFS;
  const plain = trackContent === false;
  return {
    videoStyle: pick(v.videoStyle, VIDEO_STYLE_OPTIONS, plain ? "none" : d.videoStyle),
    audioStyle: pick(v.audioStyle, AUDIO_STYLE_OPTIONS, plain ? "none" : d.audioStyle),
    clipNames: pick(v.clipNames, CLIP_NAME_OPTIONS, d.clipNames),
    trackHeights: parseTrackHeights(v.trackHeights, d.trackHeights),
    scrubAudio: typeof v.scrubAudio === "boolean" ? v.scrubAudio : d.scrubAudio,
  };
}

/**
 * `filled`: the clip's filmstrip has pictures to draw. An offline clip has
 * none, and "auto" then names it like any other unfilled clip.
 */
export function showsClipName(trackKind: string, prefs: { clipNames: string; videoStyle: string }, filled = true): boolean {
  if (prefs.clipNames === "never") return false;
  if (prefs.clipNames === "always") return true;
  return !(trackKind === "video" && prefs.videoStyle === "filmstrip" && filled);
}

export function isDefaultTimelinePrefs(prefs: {
  videoStyle: string;
  audioStyle: string;
  clipNames: string;
  trackHeights: TrackHeights;
  scrubAudio: boolean;
}): boolean {
  const d = DEFAULT_TIMELINE_PREFS;
  return (
    prefs.videoStyle === d.videoStyle &&
    prefs.audioStyle === d.audioStyle &&
    prefs.clipNames === d.clipNames &&
    prefs.trackHeights.video === d.trackHeights.video &&
    prefs.trackHeights.audio === d.trackHeights.audio &&
    prefs.scrubAudio === d.scrubAudio
  );
}
