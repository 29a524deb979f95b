// Backup uploads of local footage to the bound project's media, one after the
// other in one chain per store, each row showing its state. A backed-up asset
// the sequence uses is re-registered as the project's media.
import { createSignal, type Accessor } from "solid-js";
import type { EditResult, MediaPool, SequenceDoc } from "../model";
import type { EditOp } from "../ops";
import { apiFetch } from "../server/apiFetch";
import { backupRefusal, uploadAssetToProject } from "../server/projectUpload";
import { redactUrls } from "../server/redact";
import { diagLog } from "../telemetry/diagLog";
import { reportError } from "../telemetry/reportError";
import { showToast } from "../telemetry/toasts";
import type { DerivedStore, MediaResolver, NativeAdapter } from "./ports";
import type { ProjectBinding } from "./records";

export interface UploadEntry {
  assetId: string;
  label: string;
  state: "queued" | "uploading" | "error" | "done";
  message?: string;
}

export const BACKUP_REFUSAL_MS = 10_000;
export const POSTER_WIDTH = 320;
export const NOT_OPEN_HERE = "This clip's file isn't open on this machine — reopen it in the bin and try again";

export interface BackupHost {
  native: NativeAdapter | null;
  resolver: MediaResolver;
  pool: MediaPool;
  derived: DerivedStore;
  doc(): SequenceDoc;
  readOnly(): boolean;
  runOps(ops: EditOp[]): EditResult;
  binding(): ProjectBinding | null;
  backupFolderId(): string | null;
  syncBin(): void;
  scheduleLocalSave(): void;
}

export interface Backups {
  uploads: Accessor<UploadEntry[]>;
  backupToProject(assetIds: string[], folderId: string | null): Promise<void>;
  /** New imports go to the backup folder when a project is bound and a folder is set. */
  backupImported(assetIds: string[]): void;
  posterFor(assetId: string): string | null;
}

export function createBackups(host: BackupHost): Backups {
  const { resolver } = host;
  const [uploads, setUploads] = createSignal<UploadEntry[]>([]);
  let uploadChain: Promise<void> = Promise.resolve();

  function setRow(assetId: string, change: Partial<UploadEntry>): void {
    setUploads((rows) => rows.map((r) => (r.assetId === assetId ? { ...r, ...change } : r)));
  }

  async function transfer(assetId: string, url: string, contentType: string): Promise<void> {
    const entry = resolver.get(assetId);
    const origin = entry?.record.origin;
    if (origin?.kind === "native-path" && host.native?.uploadFile) {
      await host.native.uploadFile(origin.path, url, contentType);
      return;
    }
    const bytes = entry?.bytes;
    if (typeof Blob === "undefined" || !(bytes instanceof Blob)) throw new Error(NOT_OPEN_HERE);
    const res = await fetch(url, { method: "PUT", headers: { "Content-Type": contentType }, body: bytes });
    if (!res.ok) throw new Error(`The storage service refused the upload (${res.status})`);
  }

  async function uploadOne(assetId: string, projectId: string, folderId: string | null): Promise<void> {
    setRow(assetId, { state: "uploading" });
    const entry = resolver.get(assetId);
    const label = entry?.record.label ?? assetId;
    const fail = (message: string) => {
      setRow(assetId, { state: "error", message });
      diagLog("backup", `${label}: ${message}`);
    };
    if (!entry) return fail("That media is not loaded");
    let result;
    try {
      result = await uploadAssetToProject(
        {
          api: async (path, init) => {
            const res = await apiFetch(path, init);
            return { ok: res.ok, status: res.status, json: () => res.json() };
          },
          put: (url, contentType) => transfer(assetId, url, contentType),
        },
        {
          projectId,
          folderId,
          record: entry.record,
          size: entry.record.fingerprint.bytes,
          thumbImage: posterFor(assetId),
        },
      );
    } catch (error) {
      reportError(error, { operation: "useWrenlyNleStore.backupToProject" });
      return fail(redactUrls(error instanceof Error && error.message ? error.message : "The upload failed"));
    }
    if (!result.ok) return fail(redactUrls(result.message));
    resolver.markBackedUp(assetId, result.mediaId);
    host.syncBin();
    const media = host.pool.get(assetId);
    if (media && host.doc().mediaRefs.has(assetId)) {
      host.runOps([
        {
          name: "register_media",
          args: { mediaId: assetId, ref: { kind: "projectMedia", id: result.mediaId, info: media.info, ptsTable: media.ptsTable } },
        },
      ]);
    }
    setRow(assetId, { state: "done" });
    host.scheduleLocalSave();
  }

  function backupToProject(assetIds: string[], folderId: string | null): Promise<void> {
    if (host.readOnly()) return Promise.resolve();
    const bound = host.binding();
    if (!bound) {
      showToast("Connect this editor to a project before backing footage up", "error");
      return Promise.resolve();
    }
    const queued: UploadEntry[] = [];
    for (const id of assetIds) {
      const entry = resolver.get(id);
      if (!entry || entry.record.projectMediaId) continue;
      const refusal = backupRefusal(entry.record);
      if (refusal !== null) {
        showToast(`${entry.record.label}: ${refusal}`, "error", { duration: BACKUP_REFUSAL_MS });
        continue;
      }
      if (!queued.some((q) => q.assetId === id)) queued.push({ assetId: id, label: entry.record.label, state: "queued" });
    }
    if (queued.length === 0) return Promise.resolve();
    const ids = new Set(queued.map((q) => q.assetId));
    setUploads((rows) => [...rows.filter((r) => !ids.has(r.assetId)), ...queued]);
    const projectId = bound.projectId;
    // "Unfiled" is no folder at all: an empty id would name a folder that is not there.
    const target = folderId || null;
    const run = uploadChain.then(async () => {
      for (const q of queued) await uploadOne(q.assetId, projectId, target);
    });
    uploadChain = run.catch(() => undefined);
    return uploadChain;
  }

  function posterFor(assetId: string): string | null {
    const strip = host.derived.strip(assetId) as { bitmaps?: unknown[] } | null;
    const tile = strip?.bitmaps?.[0] as (CanvasImageSource & { width: number; height: number }) | undefined;
    if (!tile || !(tile.width > 0)) return null;
    try {
      const height = Math.max(1, Math.floor((tile.height / tile.width) * POSTER_WIDTH + 0.5));
      const canvas = document.createElement("canvas");
      canvas.width = POSTER_WIDTH;
      canvas.height = height;
      const ctx = canvas.getContext("2d");
      if (!ctx) throw new Error("no 2D context for the poster");
      ctx.drawImage(tile, 0, 0, POSTER_WIDTH, height);
      return canvas.toDataURL("image/jpeg", 0.7);
    } catch (error) {
      reportError(error, { operation: "useWrenlyNleStore.posterFor" });
      return null;
    }
  }

  return {
    uploads,
    backupToProject,
    backupImported(assetIds) {
      const folderId = host.backupFolderId();
      if (host.binding() && folderId && assetIds.length > 0) void backupToProject(assetIds, folderId);
    },
    posterFor,
  };
}
