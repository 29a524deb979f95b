// Deliverables: further output shapes of one cut. Presets, size and bitrate
// checks, audio formats, and the output format of the master or a deliverable.
import { copyDeliverableAudio } from "./copy";
import { editFail, type EditFailure } from "./editResult";
import { gcd, roundHalfUp } from "./rational";
import type { SequenceDoc } from "./sequence";
import type { Deliverable, DeliverableAudio, Fit, TrackKind } from "./types";

export interface FramePreset {
  id: string;
  label: string;
  width: number;
  height: number;
  group: string;
}

export interface AudioPreset {
  id: string;
  label: string;
  format: DeliverableAudio["format"];
  sampleRate: number;
  channels: DeliverableAudio["channels"];
  bitDepth: DeliverableAudio["bitDepth"];
  hint: string;
}

const frame = (id: string, label: string, width: number, height: number, group: string): FramePreset =>
  Object.freeze({ id, label, width, height, group });

export const deliverableFramePresets: readonly FramePreset[] = Object.freeze([
  frame("hd-720", "720p HD", 1280, 720, "Horizontal"),
  frame("hd-1080", "1080p HD", 1920, 1080, "Horizontal"),
  frame("uhd-4k", "4K UHD", 3840, 2160, "Horizontal"),
  frame("dci-4k", "DCI 4K", 4096, 2160, "Horizontal"),
  frame("vertical-1080", "Vertical 9:16", 1080, 1920, "Vertical"),
  frame("vertical-4k", "Vertical 9:16 4K", 2160, 3840, "Vertical"),
  frame("square-1080", "Square 1:1", 1080, 1080, "Square & social"),
  frame("portrait-4x5", "Portrait 4:5", 1080, 1350, "Square & social"),
  frame("flat-2k", "Flat 1.85 (2K)", 1998, 1080, "Scope & flat"),
  frame("flat-4k", "Flat 1.85 (4K)", 3996, 2160, "Scope & flat"),
  frame("scope-2k", "Scope 2.39 (2K)", 2048, 858, "Scope & flat"),
  frame("scope-4k", "Scope 2.39 (4K)", 4096, 1716, "Scope & flat"),
  frame("sd-4x3", "4:3", 1440, 1080, "Legacy"),
]);

const audio = (
  id: string,
  label: string,
  format: AudioPreset["format"],
  channels: AudioPreset["channels"],
  bitDepth: AudioPreset["bitDepth"],
  hint: string,
): AudioPreset => Object.freeze({ id, label, format, sampleRate: 48000, channels, bitDepth, hint });

export const deliverableAudioPresets: readonly AudioPreset[] = Object.freeze([
  audio(
    "wav-48-24",
    "WAV 48k/24",
    "wav",
    2,
    24,
    "The stem delivery. Lossless, universal, and what a dub stage or a conform system expects.",
  ),
  audio(
    "wav-48-16",
    "WAV 48k/16",
    "wav",
    2,
    16,
    "Lossless at CD depth — smaller, and fine for anything that is not going to be mastered again.",
  ),
  audio("wav-mono", "WAV mono", "wav", 1, 24, "A folded-down single channel. For a voice cut, or a check mix."),
  audio("m4a", "M4A (AAC)", "m4a", 2, 16, "Compressed, for a review link or a podcast cut — anything that has to travel."),
]);

export const MIN_FRAME_SIZE = 16;
export const MAX_FRAME_SIZE = 8192;
export const MIN_BITRATE = 100000;
export const MAX_BITRATE = 800000000;
export const AUDIO_SAMPLE_RATES: readonly number[] = Object.freeze([32000, 44100, 48000, 88200, 96000]);

/** The format of one output. */
export interface OutputFormat {
  kind: TrackKind;
  audio: DeliverableAudio | null;
  width: number;
  height: number;
  fit: Fit;
  bitrate: number | null;
  name: string;
}

export function framePresetGroups(): { group: string; presets: FramePreset[] }[] {
  const groups: { group: string; presets: FramePreset[] }[] = [];
  for (const p of deliverableFramePresets) {
    let g = groups.find((x) => x.group === p.group);
    if (!g) groups.push((g = { group: p.group, presets: [] }));
    g.presets.push(p);
  }
  return groups;
}

export function audioPresetById(id: string): AudioPreset | null {
  return deliverableAudioPresets.find((p) => p.id === id) ?? null;
}

export function aspectLabel(width: number, height: number): string {
  if (!(Number.isFinite(width) && Number.isFinite(height) && width > 0 && height > 0)) return "—";
  const w = roundHalfUp(width);
  const h = roundHalfUp(height);
  const g = gcd(w, h);
  if (g > 0 && w / g <= 24 && h / g <= 24) return `${w / g}:${h / g}`;
  return `${(width / height).toFixed(2)}:1`;
}

export function validateFrameSize(width: number, height: number): EditFailure | null {
  for (const [name, n] of [
    ["width", width],
    ["height", height],
  ] as const) {
    if (!Number.isInteger(n)) return editFail("BAD_ARGS", `${name} must be an integer, got ${n}`);
    if (n < MIN_FRAME_SIZE || n > MAX_FRAME_SIZE) {
      return editFail("BAD_ARGS", `${name} must be between ${MIN_FRAME_SIZE} and ${MAX_FRAME_SIZE}, got ${n}`);
    }
    if (n % 2 !== 0) return editFail("BAD_ARGS", `${name} must be even (H.264 cannot encode odd dimensions), got ${n}`);
  }
  return null;
}

export function validateBitrate(bitrate: number | null | undefined): EditFailure | null {
  if (bitrate == null) return null;
  if (!Number.isInteger(bitrate) || bitrate < MIN_BITRATE || bitrate > MAX_BITRATE) {
    return editFail("BAD_ARGS", `bitrate must be an integer between ${MIN_BITRATE} and ${MAX_BITRATE}, got ${bitrate}`);
  }
  return null;
}

export function normalizeDeliverableAudio(a: Partial<DeliverableAudio> | null | undefined): DeliverableAudio {
  const format = a?.format === "wav" || a?.format === "m4a" ? a.format : "wav";
  const sampleRate = a && AUDIO_SAMPLE_RATES.includes(a.sampleRate as number) ? (a.sampleRate as number) : 48000;
  const channels = a?.channels === 1 ? 1 : 2;
  let bitDepth: DeliverableAudio["bitDepth"] = a?.bitDepth === 16 || a?.bitDepth === 32 ? a.bitDepth : 24;
  if (format === "m4a") bitDepth = 16;
  return { format, sampleRate, channels, bitDepth };
}

export function deliverableById(doc: SequenceDoc, id: string | null | undefined): Deliverable | null {
  if (!id) return null;
  return doc.deliverables.find((d) => d.id === id) ?? null;
}

export function formatOf(doc: SequenceDoc, deliverable: Deliverable | null | undefined): OutputFormat {
  if (!deliverable) {
    return {
      kind: "video",
      audio: null,
      width: doc.settings.width,
      height: doc.settings.height,
      fit: "letterbox",
      bitrate: null,
      name: "Master",
    };
  }
  const d = deliverable;
  return {
    kind: d.kind,
    audio: d.audio ? copyDeliverableAudio(d.audio) : null,
    width: d.width,
    height: d.height,
    fit: d.fit,
    bitrate: d.bitrate,
    name: d.name,
  };
}

export function formatExtension(format: Pick<OutputFormat, "kind" | "audio">): "mp4" | "m4a" | "wav" {
  if (format.kind === "audio" && format.audio) return format.audio.format === "m4a" ? "m4a" : "wav";
  return "mp4";
}

/** Drops overrides of clips that no longer exist; returns the ids of the deliverables changed. */
export function pruneDeliverableOverrides(doc: SequenceDoc): string[] {
  const clipIds = new Set(doc.clips.map((c) => c.id));
  const changed: string[] = [];
  for (const d of doc.deliverables) {
    let touched = false;
    for (const id of Object.keys(d.overrides)) {
      if (!clipIds.has(id)) {
        delete d.overrides[id];
        touched = true;
      }
    }
    for (const id of Object.keys(d.opacityOverrides)) {
      if (!clipIds.has(id)) {
        delete d.opacityOverrides[id];
        touched = true;
      }
    }
    if (touched) changed.push(d.id);
  }
  return changed;
}
