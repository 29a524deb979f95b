// What the deliverables panel shows of each format and which batch a preset adds.
import { deliverableAudioPresets, deliverableFramePresets, type AudioPreset, type Deliverable, type FramePreset } from "../../model";
import type { EditOp } from "../../ops";

export function reframedCount(d: Deliverable): number {
  return Object.keys(d.overrides).length + Object.keys(d.opacityOverrides).length;
}

/** "WAV · 48k/24 · stereo", "M4A · 48k · mono", or "1080×1920 · crop". */
export function deliverableLine(d: Deliverable): string {
  if (d.kind === "audio" && d.audio) {
    const a = d.audio;
    const depth = a.format === "wav" ? `/${a.bitDepth}` : "";
    return `${a.format.toUpperCase()} · ${a.sampleRate / 1000}k${depth} · ${a.channels === 1 ? "mono" : "stereo"}`;
  }
  return `${d.width}×${d.height} · ${d.fit}`;
}

export function addFramePresetOp(p: FramePreset): EditOp {
  return {
    name: "add_deliverable",
    args: { name: p.label, width: p.width, height: p.height, fit: p.width <= p.height ? "crop" : "letterbox" },
  };
}

export function addAudioPresetOp(p: AudioPreset): EditOp {
  return {
    name: "add_deliverable",
    args: {
      name: p.label,
      kind: "audio",
      audio: { format: p.format, sampleRate: p.sampleRate, channels: p.channels, bitDepth: p.bitDepth },
    },
  };
}

/** The preset of exactly this size, for the master frame size choice. */
export function matchingFramePreset(width: number, height: number): FramePreset | null {
  return deliverableFramePresets.find((p) => p.width === width && p.height === height) ?? null;
}

export function progressLine(phase: string, frame: number, totalFrames: number): string {
  return totalFrames > 0 ? `${phase} ${Math.round((frame / totalFrames) * 100)}%` : phase;
}

/** The add-a-format list's choice ("frame:<id>" or "audio:<id>") as its operation; null for none. */
export function presetChoiceOp(value: string): EditOp | null {
  const frame = deliverableFramePresets.find((p) => `frame:${p.id}` === value);
  if (frame) return addFramePresetOp(frame);
  const audio = deliverableAudioPresets.find((p) => `audio:${p.id}` === value);
  return audio ? addAudioPresetOp(audio) : null;
}

/** The master frame size list's choice as its operation; null for "custom". */
export function masterSizeOp(presetId: string): EditOp | null {
  const p = deliverableFramePresets.find((x) => x.id === presetId);
  return p ? { name: "set_sequence_size", args: { width: p.width, height: p.height } } : null;
}

/** Crop becomes letterbox and anything else crop: the op, and the button that says so. */
export function fitToggleOp(d: Deliverable): EditOp {
  return { name: "set_deliverable_format", args: { deliverableId: d.id, fit: d.fit === "crop" ? "letterbox" : "crop" } };
}

export const fitToggleLabel = (d: Deliverable): string => (d.fit === "crop" ? "→ letterbox" : "→ crop");

/** How much of the export is done, as a whole percentage for the bar. */
export const progressPercent = (frame: number, totalFrames: number): number =>
  totalFrames > 0 ? Math.round((frame / totalFrames) * 100) : 0;
