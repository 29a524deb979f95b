// The steps behind the "Send to…" menu: write the chosen format, collect its
// material losses, save where the user points, and announce the file.
import { parseTimecode, type MediaInfo, type MediaPool, type SequenceDoc } from "../model";
import type { ExportMediaMeta } from "../interchange/types";
import { materialWarnings, type ExportWarning } from "../interchange/warnings";
import type { ResolverEntry } from "../media/ports";
import type { NativeAdapter } from "../storage/nativeAdapter";
import { diagLog } from "../telemetry/diagLog";
import { reportError } from "../telemetry/reportError";
import { showToast } from "../telemetry/toasts";
import { findExportFormat, interchangeFileName, loadInterchangeWriter, type ExportFormat } from "./formats";
import { downloadBytes } from "./download";

export const INTERCHANGE_TOAST_MS = 12_000;

export interface ExportJob {
  descriptor: ExportFormat;
  filename: string;
  body: string | Uint8Array;
  material: ExportWarning[];
}

/** What the menu reads of the store. */
export interface InterchangeSource {
  doc: SequenceDoc;
  /** The open sequence's name, or null when there is none. */
  name: string | null;
  bin: readonly ResolverEntry[];
  pool: MediaPool;
  native: NativeAdapter | null;
}

function startFrames(info: MediaInfo | undefined): number {
  if (!info) return 0;
  if (typeof info.sourceTcFrames === "number" && Number.isInteger(info.sourceTcFrames) && info.sourceTcFrames >= 0) {
    return info.sourceTcFrames;
  }
  if (typeof info.startTimecode !== "string") return 0;
  try {
    return Math.max(0, parseTimecode(info.startTimecode, info.frameRate));
  } catch {
    return 0;
  }
}

/** The writers' description of one media id, from its bin record. */
export function mediaMetaFor(source: Pick<InterchangeSource, "doc" | "bin" | "pool">, mediaId: string): ExportMediaMeta {
  const record = source.bin.find((e) => e.record.assetId === mediaId)?.record ?? null;
  const name = record?.label ? record.label : mediaId;
  const origin = record?.origin;
  const path =
    origin?.kind === "native-path" ? origin.path : origin?.kind === "local-file" || origin?.kind === "local-handle" ? origin.name : "";
  const s = source.doc.settings;
  const info: MediaInfo = record?.asset.media ??
    source.pool.get(mediaId)?.info ?? {
      durationSec: 0,
      hasVideo: true,
      hasAudio: false,
      width: s.width,
      height: s.height,
      frameRate: { ...s.frameRate },
      isVfr: false,
      nbFrames: 1,
    };
  return { name, reel: record?.reel ?? name, path, sourceTcFrames: startFrames(info), info, ptsTable: record?.asset.ptsTable ?? null };
}

function warningLine(id: string, warnings: readonly ExportWarning[]): string {
  return `${id}: ${warnings.map((w) => (w.subject !== undefined ? `${w.code} (${w.subject})` : w.code)).join(", ")}`;
}

/** Writes the format; null when the writer produced nothing (already shown). */
export async function prepareInterchangeExport(source: InterchangeSource, id: string, now = new Date()): Promise<ExportJob | null> {
  const name = source.name ? source.name : "Sequence";
  const writer = await loadInterchangeWriter(id);
  const descriptor = findExportFormat(id) as ExportFormat;
  const result = writer.write({
    doc: source.doc,
    name,
    media: (mediaId) => mediaMetaFor(source, mediaId),
    now: now.toISOString(),
    generator: "Splicewright",
  });
  let body: string | Uint8Array;
  if (writer.binary) {
    if (!result.bytes || result.bytes.length === 0) {
      const message = result.warnings[0]?.message ?? `${descriptor.label} could not be written`;
      showToast(message, "error", { duration: INTERCHANGE_TOAST_MS });
      return null;
    }
    body = result.bytes;
  } else {
    body = result.text ?? "";
  }
  if (result.warnings.length > 0) diagLog("export", warningLine(id, result.warnings));
  return {
    descriptor,
    filename: interchangeFileName(name, descriptor.extension),
    body,
    material: materialWarnings(result.warnings),
  };
}

/** The chosen path, or null when the user cancelled the dialog. */
export async function saveInterchangeExport(native: NativeAdapter | null, job: ExportJob): Promise<string | null> {
  const bytes = typeof job.body === "string" ? new TextEncoder().encode(job.body) : job.body;
  const { descriptor } = job;
  if (!native?.saveFilePath || !native.writeFileBytes) {
    downloadBytes(bytes, job.filename, descriptor.mime);
    return null;
  }
  const path = await native.saveFilePath({
    title: `Export ${descriptor.label}`,
    defaultName: job.filename,
    extension: descriptor.extension,
    formatLabel: descriptor.label,
  });
  if (!path) return null;
  await native.writeFileBytes(path, bytes);
  return path;
}

export function announceInterchangeExport(native: NativeAdapter | null, job: ExportJob, path: string): void {
  const reveal = native?.revealPath?.bind(native);
  const action = reveal
    ? {
        label: native!.revealLabel,
        onClick: () => {
          reveal(path).catch((error: unknown) => {
            reportError(error, { operation: "ProjectExportMenu.revealPath" });
            showToast(path, "info", { duration: INTERCHANGE_TOAST_MS });
          });
        },
      }
    : undefined;
  showToast(`${job.descriptor.label} saved to ${path}`, "success", { duration: INTERCHANGE_TOAST_MS, action });
}

export function failInterchangeExport(error: unknown, operation: "ProjectExportMenu.start" | "ProjectExportMenu.proceed"): void {
  reportError(error, { operation });
  const message = error instanceof Error ? error.message : String(error);
  showToast(`Export failed: ${message}`, "error", { duration: INTERCHANGE_TOAST_MS });
}
