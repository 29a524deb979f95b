// The timeline's drawing preferences and the program viewer's zoom steps.
import type { TimelinePrefs } from "../store/services";

export type { TimelinePrefs };

export const VIDEO_STYLES = ["none", "head", "head-tail", "filmstrip"] as const;
export const AUDIO_STYLES = ["none", "waveform", "rectified"] as const;
export const CLIP_NAME_MODES = ["auto", "always", "never"] as const;

export const TRACK_HEIGHT_MIN = 22;
export const TRACK_HEIGHT_MAX = 160;
export const DEFAULT_TRACK_HEIGHT = 48;

export const DEFAULT_TIMELINE_PREFS: Readonly<TimelinePrefs> = Object.freeze({
  videoStyle: "filmstrip",
  audioStyle: "waveform",
  clipNames: "auto",
  trackHeights: Object.freeze({ video: DEFAULT_TRACK_HEIGHT, audio: DEFAULT_TRACK_HEIGHT }),
  scrubAudio: true,
}) as Readonly<TimelinePrefs>;

export function defaultTimelinePrefs(): TimelinePrefs {
  return { ...DEFAULT_TIMELINE_PREFS, trackHeights: { ...DEFAULT_TIMELINE_PREFS.trackHeights } };
}

// Halves upward, as every rounding of the page.
const roundHalfUp = (v: number) => Math.floor(v + 0.5);

export function clampTrackHeight(value: unknown, fallback = DEFAULT_TRACK_HEIGHT): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(TRACK_HEIGHT_MAX, Math.max(TRACK_HEIGHT_MIN, roundHalfUp(value)));
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function oneOf<T extends string>(value: unknown, options: readonly T[], fallback: T): T {
  return typeof value === "string" && (options as readonly string[]).includes(value) ? (value as T) : fallback;
}

export function parseTrackHeights(value: unknown, defaults: { video: number; audio: number }): { video: number; audio: number } {
  const v = isObject(value) ? value : {};
  return { video: clampTrackHeight(v.video, defaults.video), audio: clampTrackHeight(v.audio, defaults.audio) };
}

/** Reads stored preferences field by field; `trackContent` false is the legacy "no pictures" flag. */
export function parseTimelinePrefs(value: unknown, trackContent?: unknown): TimelinePrefs {
  const v = isObject(value) ? value : {};
  const d = DEFAULT_TIMELINE_PREFS;
  const legacyBare = trackContent === false;
  return {
    videoStyle: oneOf(v.videoStyle, VIDEO_STYLES, legacyBare ? "none" : (d.videoStyle as (typeof VIDEO_STYLES)[number])),
    audioStyle: oneOf(v.audioStyle, AUDIO_STYLES, legacyBare ? "none" : (d.audioStyle as (typeof AUDIO_STYLES)[number])),
    clipNames: oneOf(v.clipNames, CLIP_NAME_MODES, d.clipNames as (typeof CLIP_NAME_MODES)[number]),
    trackHeights: parseTrackHeights(v.trackHeights, d.trackHeights),
    scrubAudio: typeof v.scrubAudio === "boolean" ? v.scrubAudio : d.scrubAudio,
  };
}

// ---- Program viewer zoom ----

export const PROGRAM_ZOOM_FIT = 1;
export const PROGRAM_ZOOM_STEPS = [0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8] as const;
const ZOOM_MIN = PROGRAM_ZOOM_STEPS[0];
const ZOOM_MAX = PROGRAM_ZOOM_STEPS[PROGRAM_ZOOM_STEPS.length - 1];
export const WHEEL_ZOOM_RATE = 0.0022;

export function clampProgramZoom(z: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
}

export function nextProgramZoom(z: number): number {
  return PROGRAM_ZOOM_STEPS.find((s) => s > z + 1e-9) ?? ZOOM_MAX;
}

export function prevProgramZoom(z: number): number {
  for (let i = PROGRAM_ZOOM_STEPS.length - 1; i >= 0; i--) if (PROGRAM_ZOOM_STEPS[i] < z - 1e-9) return PROGRAM_ZOOM_STEPS[i];
  return ZOOM_MIN;
}

export function fitScale(cw: number, ch: number, fw: number, fh: number): number {
  if (!(cw > 0 && ch > 0 && fw > 0 && fh > 0)) return 0;
  return Math.min(cw / fw, ch / fh);
}

export function programViewerSize(cw: number, ch: number, fw: number, fh: number, zoom: number) {
  const s = fitScale(cw, ch, fw, fh);
  if (s === 0) return { width: fw, height: fh, scale: 1 };
  const a = s * clampProgramZoom(zoom);
  return { width: fw * a, height: fh * a, scale: a };
}

export function formatZoomPercent(scale: number): string {
  if (!(scale > 0)) return "—";
  const p = scale * 100;
  return p < 10 ? `${p.toFixed(1)}%` : `${roundHalfUp(p)}%`;
}

export function wheelZoomFactor(deltaY: number, deltaMode = 0): number {
  if (deltaY === 0 || !Number.isFinite(deltaY)) return 1;
  const scale = deltaMode === 1 ? 16 : deltaMode === 2 ? 400 : 1;
  const d = Math.min(120, Math.max(-120, deltaY * scale));
  return Math.exp(-d * WHEEL_ZOOM_RATE);
}
