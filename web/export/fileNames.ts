// Names and places of the files the page's own export writes.
import { formatExtension, formatTimecode, type Deliverable, type OutputFormat, type SequenceSettings } from "../model";
import type { NativeAdapter } from "../storage/nativeAdapter";
import { downloadBytes } from "./download";

export const EXPORT_CANCELLED = "export cancelled";

/** Characters no file system of ours accepts in a name become "-". */
export function sanitizeFileName(name: string): string {
  return name.replace(/[/\\:*?"<>|]/g, "-");
}

export function isAudioFormat(format: Pick<OutputFormat, "kind"> | null | undefined): boolean {
  return format?.kind === "audio";
}

export function stillExtensionForMime(type: string): "jpg" | "webp" | "png" {
  return type === "image/jpeg" ? "jpg" : type === "image/webp" ? "webp" : "png";
}

const baseOf = (sequenceName: string | null | undefined) => (sequenceName ? sequenceName : "sequence");

export function exportFileName(
  sequenceName: string | null | undefined,
  deliverable: Pick<Deliverable, "name"> | null,
  format: Pick<OutputFormat, "kind" | "audio">,
): string {
  const base = baseOf(sequenceName);
  const name = deliverable ? `${base} — ${deliverable.name}` : base;
  return `${sanitizeFileName(name)}.${formatExtension(format)}`;
}

export function stillFileName(
  sequenceName: string | null | undefined,
  settings: Pick<SequenceSettings, "frameRate" | "dropFrame" | "startTcFrames">,
  frame: number,
  label: string | undefined,
  extension: string,
): string {
  const tc = formatTimecode(settings.startTcFrames + frame, settings.frameRate, settings.dropFrame).replace(/:/g, "-");
  const trimmed = label?.trim() ?? "";
  const labelPart = trimmed === "" ? "" : `${trimmed} `;
  return `${sanitizeFileName(`${baseOf(sequenceName)} — ${labelPart}${tc}`)}.${extension}`;
}

/** A file inside a chosen folder, with the folder's own separator. */
export function joinDirectory(dir: string, name: string): string {
  if (dir.endsWith("/") || dir.endsWith("\\")) return dir + name;
  return dir + (dir.includes("\\") && !dir.includes("/") ? "\\" : "/") + name;
}

/** Where the file goes: a path from the save dialog, or null to download it. */
export async function chooseExportDestination(native: NativeAdapter | null, fileName: string, extension: string): Promise<string | null> {
  if (!native?.saveFilePath || !native.writeFileBytes) return null;
  const upper = extension.toUpperCase();
  const path = await native.saveFilePath({ title: `Export ${upper}`, defaultName: fileName, extension, formatLabel: upper });
  if (!path) throw new Error(EXPORT_CANCELLED);
  return path;
}

/** Writes the bytes in one piece; answers the written path, or null for a download. */
export async function writeExportBlob(
  native: NativeAdapter | null,
  path: string | null,
  blob: Blob,
  fileName: string,
): Promise<string | null> {
  if (path === null || !native?.writeFileBytes) {
    downloadBytes(blob, fileName, blob.type);
    return null;
  }
  await native.writeFileBytes(path, new Uint8Array(await blob.arrayBuffer()));
  return path;
}
