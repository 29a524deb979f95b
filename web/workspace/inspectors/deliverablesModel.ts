// What the deliverables panel shows of each format and which batch a preset adds.
import { deliverableFramePresets, type AudioPreset, type Deliverable, type FramePreset } from "../../model";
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
