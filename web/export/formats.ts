// The interchange formats the "Send to…" menu offers, the menu's groups and
// the loss dialog's texts. Each writer is its own module, loaded on first use.
import type { ExportTarget, WriterInput } from "../interchange/types";
import type { ExportWarning } from "../interchange/warnings";

export interface ExportFormat {
  id: string;
  target: ExportTarget;
  format: string;
  label: string;
  detail: string;
  extension: string;
  mime: string;
  binary: boolean;
  lossless: boolean;
}

const row = (
  id: string,
  target: ExportTarget,
  format: string,
  label: string,
  detail: string,
  extension: string,
  mime: string,
  binary: boolean,
  lossless: boolean,
): ExportFormat => ({ id, target, format, label, detail, extension, mime, binary, lossless });

export const exportFormats: readonly ExportFormat[] = Object.freeze([
  row(
    "fcp-fcpxml",
    "fcp",
    "fcpxml",
    "Final Cut Pro (FCPXML)",
    "Layered timeline with transitions, volume, opacity and markers. Final Cut reads nothing else.",
    "fcpxml",
    "application/xml",
    false,
    false,
  ),
  row(
    "premiere-xmeml",
    "premiere",
    "xmeml",
    "Premiere Pro (FCP7 XML)",
    "Layered timeline with A/V links, levels, labels and Premiere's own tick positions.",
    "xml",
    "application/xml",
    false,
    false,
  ),
  row(
    "resolve-fcpxml",
    "resolve",
    "fcpxml",
    "DaVinci Resolve (FCPXML)",
    "The richer of Resolve's two doors — layers and transitions survive.",
    "fcpxml",
    "application/xml",
    false,
    false,
  ),
  row(
    "resolve-xmeml",
    "resolve",
    "xmeml",
    "DaVinci Resolve (FCP7 XML)",
    "Use when Resolve's FCPXML import misbehaves — same timeline, older dialect.",
    "xml",
    "application/xml",
    false,
    false,
  ),
  row(
    "avid-aaf",
    "avid",
    "aaf",
    "Avid Media Composer (AAF)",
    "The conform door: composition, tracks and source mobs with reels and timecode.",
    "aaf",
    "application/octet-stream",
    true,
    false,
  ),
  row(
    "avid-ale",
    "avid",
    "ale",
    "Avid bin metadata (ALE)",
    "Bin columns only — no timeline. Pair it with an AAF or an EDL.",
    "ale",
    "text/plain",
    false,
    false,
  ),
  row(
    "cmx3600",
    "neutral",
    "cmx3600",
    "EDL (CMX3600)",
    "Universally readable, but single-track and gapless: layers, colour and effects are dropped.",
    "edl",
    "text/plain",
    false,
    false,
  ),
  row(
    "otio",
    "neutral",
    "otio",
    "OpenTimelineIO",
    "The open interchange. Other hosts read the timeline; we round-trip it losslessly.",
    "otio",
    "application/json",
    false,
    true,
  ),
  row(
    "lwkx",
    "neutral",
    "lwkx",
    "Splicewright project",
    "Everything, exactly: the lossless bundle for moving work between Splicewright installs.",
    "lwkx",
    "application/json",
    false,
    true,
  ),
]);

export function findExportFormat(id: string): ExportFormat | null {
  return exportFormats.find((f) => f.id === id) ?? null;
}

export const EXPORT_MENU_GROUPS: readonly { heading: string; ids: readonly string[] }[] = Object.freeze([
  {
    heading: "Send to an editor",
    ids: ["fcp-fcpxml", "premiere-xmeml", "resolve-fcpxml", "resolve-xmeml", "avid-aaf", "avid-ale"],
  },
  { heading: "Interchange", ids: ["cmx3600", "otio", "lwkx"] },
]);

/** The groups with their rows; ids the table lacks are skipped. */
export function exportMenuGroups(): { heading: string; formats: ExportFormat[] }[] {
  return EXPORT_MENU_GROUPS.map((g) => ({
    heading: g.heading,
    formats: g.ids.map(findExportFormat).filter((f): f is ExportFormat => f !== null),
  }));
}

export const EXPORT_WARNING_TEXTS: Readonly<Record<string, string>> = Object.freeze({
  TRANSFORM_DROPPED:
    "Reframed shots arrive full-frame — a picture-in-picture or split screen won't survive. Final Cut and Premiere XML keep it; this format can't.",
  LAYERS_FLATTENED: "Only the topmost video is kept. Anything stacked above V1 won't be in the file.",
  TRANSITIONS_DROPPED: "Some transitions become plain cuts.",
  GAP_DROPPED: "Empty space in the timeline arrives as black clips, not as gaps.",
  OVERLAP_DROPPED: "Overlapping clips can't both be kept — one of them is dropped.",
  BAD_CLIPITEM: "Some clips couldn't be written and won't appear.",
  MEDIA_UNRESOLVED: "Some footage has no file path, so it arrives offline and has to be relinked by hand.",
  EXOTIC_RATE: "This sequence's frame rate isn't one the destination accepts.",
});

export function warningText(w: ExportWarning): string {
  return Object.prototype.hasOwnProperty.call(EXPORT_WARNING_TEXTS, w.code) ? EXPORT_WARNING_TEXTS[w.code] : w.message;
}

/** Only ASCII letters, digits, "_", "-" and space survive; ends trimmed. */
export function interchangeFileName(name: string, extension: string): string {
  const kept = name.replace(/[^A-Za-z0-9_\- ]/g, "").trim();
  return `${kept === "" ? "sequence" : kept}.${extension}`;
}

/** One loaded writer: text or bytes out, always with the format's own target. */
export interface InterchangeWriter {
  binary: boolean;
  write(input: WriterInput): { text?: string; bytes?: Uint8Array | null; warnings: ExportWarning[] };
}

type WriteFn = (input: WriterInput) => { text?: string; bytes?: Uint8Array | null; warnings: ExportWarning[] };

const loaders: Record<string, () => Promise<WriteFn>> = {
  fcpxml: async () => (await import("../interchange/fcpxml")).sequenceToFcpxml,
  xmeml: async () => (await import("../interchange/xmeml")).sequenceToXmeml,
  aaf: async () => (await import("../interchange/aaf/writer")).sequenceToAaf,
  ale: async () => (await import("../interchange/ale")).mediaToAle,
  cmx3600: async () => (await import("../interchange/cmx3600")).sequenceToCmx3600,
  otio: async () => (await import("../interchange/otio")).sequenceToOtio,
  lwkx: async () => (await import("../interchange/bundle")).sequenceToProjectBundle,
};

const loaded = new Map<string, Promise<WriteFn>>();

export async function loadInterchangeWriter(id: string): Promise<InterchangeWriter> {
  const format = findExportFormat(id);
  if (!format) throw new Error(`unknown export format "${id}"`);
  let pending = loaded.get(format.format);
  if (!pending) {
    pending = loaders[format.format]();
    loaded.set(format.format, pending);
    // A failed load may be retried on the next choice.
    pending.catch(() => loaded.delete(format.format));
  }
  const write = await pending;
  return { binary: format.binary, write: (input) => write({ ...input, target: format.target }) };
}
