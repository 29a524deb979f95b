// Backing a local asset up into the bound project: start the upload on the
// service, send the bytes to the storage URL it names, then confirm; a failed
// transfer cancels the started upload. Every foreseen outcome is a result
// value; only a request that gets no answer rejects.
import type { AssetRecord } from "../model/assets";
import { reportError } from "../telemetry/reportError";
import { redactedError } from "./redact";

export const PROJECT_MEDIA_TYPES: Readonly<Record<string, string>> = {
  mp4: "video/mp4",
  m4v: "video/mp4",
  mov: "video/quicktime",
  qt: "video/quicktime",
  webm: "video/webm",
};

export const PROJECT_MEDIA_EXTENSIONS = Object.keys(PROJECT_MEDIA_TYPES)
  .map((ext) => `.${ext}`)
  .join(", ");

export interface ApiAnswer {
  ok: boolean;
  status: number;
  json(): Promise<unknown>;
}

export interface ProjectUploadDeps {
  api(path: string, init: { method: string; headers: Record<string, string>; body: string }): Promise<ApiAnswer>;
  put(url: string, contentType: string): Promise<void>;
}

export interface ProjectUploadRequest {
  projectId: string;
  /** The media folder, or null for none ("Unfiled"). */
  folderId: string | null;
  record: AssetRecord;
  size: number;
  thumbImage?: string | null;
}

export type ProjectUploadResult = { ok: true; mediaId: string } | { ok: false; message: string };

export function assetFileName(record: AssetRecord): string {
  const origin = record.origin;
  if (origin.kind === "native-path") {
    const parts = origin.path.split(/[/\\]/);
    const last = parts[parts.length - 1];
    return last === "" ? origin.path : last;
  }
  if (origin.kind === "local-file" || origin.kind === "local-handle") return origin.name;
  return record.label;
}

export function fileExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}

export function backupRefusal(record: AssetRecord): string | null {
  const kind = record.origin.kind;
  if (kind === "take" || kind === "project-media") return "This footage is already on the project.";
  const ext = fileExtension(assetFileName(record));
  if (!Object.hasOwn(PROJECT_MEDIA_TYPES, ext)) {
    const what = ext === "" ? "an unrecognized format" : `.${ext}`;
    return `The project store accepts ${PROJECT_MEDIA_EXTENSIONS}; this clip is ${what}.`;
  }
  const media = record.asset?.media;
  if (media?.hasVideo && (media.nbFrames === null || media.nbFrames === undefined)) {
    return "This clip hasn't been analysed yet, so it can't be backed up as cuttable footage.";
  }
  return null;
}

export function answerError(answer: unknown, fallback: string): string {
  const error = (answer as { error?: unknown } | null)?.error;
  return typeof error === "string" && error !== "" ? error : fallback;
}

async function answerOf(res: ApiAnswer): Promise<unknown> {
  try {
    return await res.json();
  } catch {
    return null;
  }
}

/** Bytes go only to https storage, or plain http on this machine (the local stand-in). */
export function storageUrlAllowed(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol === "https:") return true;
  return parsed.protocol === "http:" && (parsed.hostname === "127.0.0.1" || parsed.hostname === "localhost");
}

export const INSECURE_STORAGE_URL = "The server returned a storage address that is not https; the upload was not sent";

const json = (body: unknown) => ({
  method: "POST",
  headers: { "Content-Type": "application/json" },
  body: JSON.stringify(body),
});

export async function uploadAssetToProject(deps: ProjectUploadDeps, request: ProjectUploadRequest): Promise<ProjectUploadResult> {
  const { record, projectId, size } = request;
  const refusal = backupRefusal(record);
  if (refusal !== null) return { ok: false, message: refusal };
  const name = assetFileName(record);
  const ext = fileExtension(name);
  const mimeType = PROJECT_MEDIA_TYPES[ext];
  const media = record.asset.media;

  const start = await deps.api(
    "/api/project-media",
    json({
      projectId,
      mediaType: "video",
      mimeType,
      ext,
      size,
      width: media.width,
      height: media.height,
      durationSec: media.durationSec,
      originalName: name,
      thumbImage: request.thumbImage ?? null,
      folderId: request.folderId,
      media,
      ptsTable: record.asset.ptsTable,
      fingerprint: record.fingerprint,
    }),
  );
  const started = await answerOf(start);
  if (!start.ok) return { ok: false, message: answerError(started, `Could not start the upload (${start.status})`) };
  const data = (started as { data?: { mediaId?: unknown; uploadUrl?: unknown } } | null)?.data;
  const mediaId = data?.mediaId;
  const uploadUrl = data?.uploadUrl;
  if (typeof mediaId !== "string" || mediaId === "" || typeof uploadUrl !== "string" || uploadUrl === "") {
    return { ok: false, message: "The server did not return an upload URL" };
  }

  const cancel = async () => {
    try {
      await deps.api("/api/project-media", { ...json({ projectId, mediaId }), method: "PUT" });
    } catch {
      /* the result stays the transfer's */
    }
  };
  const refused = !storageUrlAllowed(uploadUrl);
  try {
    if (refused) throw new Error(INSECURE_STORAGE_URL);
    await deps.put(uploadUrl, mimeType);
  } catch (error) {
    reportError(redactedError(error), { operation: "project-upload:upload-asset-to-project" });
    await cancel();
    return { ok: false, message: error instanceof Error ? error.message : "The upload failed" };
  }

  const confirm = await deps.api("/api/project-media-confirm", json({ projectId, mediaId, size }));
  if (!confirm.ok) {
    return {
      ok: false,
      message: answerError(await answerOf(confirm), `The upload finished but could not be confirmed (${confirm.status})`),
    };
  }
  return { ok: true, mediaId };
}
