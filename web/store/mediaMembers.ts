// The store's members that bring media in and organise it: imports of native
// paths and browser files, the rescue of video the webview cannot decode,
// reconnecting a missing file, placement on the timeline, the bin's edits and
// backup uploads to the bound project.
import { createSignal, type Accessor } from "solid-js";
import { sourceEndExclusive, type MediaPool, type MediaRef, type SequenceDoc } from "../model";
import type { EditResult } from "../model";
import type { EditOp } from "../ops";
import { apiFetch } from "../server/apiFetch";
import { backupRefusal, uploadAssetToProject } from "../server/projectUpload";
import { redactUrls } from "../server/redact";
import { diagLog } from "../telemetry/diagLog";
import { reportError } from "../telemetry/reportError";
import { pruneBinAssignments, type BinState } from "../model/binState";
import { showToast } from "../telemetry/toasts";
import type { Persistence } from "./persistence";
import type {
  AssetRecord,
  DerivedStore,
  MediaBytes,
  MediaResolver,
  NativeAdapter,
  PcmCache,
  ResolverEntry,
} from "./serviceTypes";
import { wholeMediaFrames, type SourceMonitor } from "./sourceMonitor";

export type RescueResult = "clean" | "swapped" | "failed";

export interface UploadEntry {
  assetId: string;
  label: string;
  state: "queued" | "uploading" | "error" | "done";
  message?: string;
}

export interface MediaMembers {
  importFiles(files: unknown[]): Promise<void>;
  importPaths(paths: string[]): Promise<void>;
  pickAndImport(): Promise<void>;
  pickAndImportLocal(): Promise<boolean>;
  reconnectAsset(assetId: string): Promise<void>;
  placeInTimeline(assetId: string, options?: { trackId?: string; recStart?: number }): { recStart: number; recDur: number } | null;
  appendToTimeline(assetId: string): void;
  rescueUndecodable(entry: ResolverEntry): Promise<RescueResult>;
  renameBinAsset(assetId: string, label: string): void;
  setBinLabelColor(assetIds: string[], colorId: string | null): void;
  binLabelColorOf(assetId: string): string | null;
  removeBinAssets(assetIds: string[]): void;
  uploads: Accessor<UploadEntry[]>;
  backupToProject(assetIds: string[], folderId: string | null): Promise<void>;
  posterFor(assetId: string): string | null;
  matchClipToSource(clipId: string): void;
}

export interface MediaHost {
  native: NativeAdapter | null;
  resolver: MediaResolver;
  pool: MediaPool;
  derived: DerivedStore;
  pcm: PcmCache;
  persistence: Persistence;
  source: SourceMonitor;
  doc(): SequenceDoc;
  readOnly(): boolean;
  runOps(ops: EditOp[]): EditResult;
  syncBin(): void;
  setImporting(on: boolean): void;
  binFolders(): BinState;
  setBinFolders(state: BinState): void;
  selectedBinId(): string | null;
  selectBinAsset(id: string | null): void;
  isProjectTake(assetId: string): boolean;
  backupFolderId(): string | null;
  fitIfOverflow(): void;
  redrawProgram(): void;
  /** The webview's verdict on a native file's video; null when it decodes (or cannot say). */
  videoDecodeIssue?(source: MediaBytes): Promise<string | null>;
  /** Whether this window runs the rescue (pop-out windows leave it to the main one). */
  rescues(): boolean;
}

export const TRANSCODE_INFO_MS = 12_000;
export const TRANSCODE_FAILED_MS = 15_000;
export const BACKUP_REFUSAL_MS = 10_000;
export const POSTER_WIDTH = 320;
export const NOT_OPEN_HERE = "This clip's file isn't open on this machine — reopen it in the bin and try again";

/** The text an import failure shows. */
export function importErrorMessage(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error !== "") return error;
  return "Import failed";
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The sequence's reference to an asset. */
export function mediaRefForAsset(record: AssetRecord, info: MediaRef["info"], ptsTable: number[] | null): MediaRef {
  const origin = record.origin;
  if (record.projectMediaId) return { kind: "projectMedia", id: record.projectMediaId, info, ptsTable };
  if (origin.kind === "take") return { kind: "take", id: origin.takeId, info, ptsTable };
  if (origin.kind === "project-media") return { kind: "projectMedia", id: origin.mediaId, info, ptsTable };
  return { kind: "local", id: record.assetId, info, ptsTable };
}

function usedMediaIds(doc: SequenceDoc): Set<string> {
  return new Set(doc.clips.map((c) => c.mediaId));
}

interface FilePickerWindow {
  showOpenFilePicker?: (options: unknown) => Promise<unknown[]>;
}

const filePicker = () =>
  typeof window === "undefined" ? undefined : (window as unknown as FilePickerWindow).showOpenFilePicker;

const isAbort = (error: unknown) => (error as { name?: string } | null)?.name === "AbortError";

/** One file from a hidden input, or null when the user cancels. */
function pickWithInput(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.style.display = "none";
    const done = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener("change", () => done(input.files?.[0] ?? null), { once: true });
    input.addEventListener("cancel", () => done(null), { once: true });
    document.body.append(input);
    input.click();
  });
}

export function createMediaMembers(host: MediaHost): MediaMembers {
  const { resolver, pool, persistence } = host;
  const [uploads, setUploads] = createSignal<UploadEntry[]>([]);
  let uploadChain: Promise<void> = Promise.resolve();
  // One rescue per asset at a time: both would write the same copy.
  const rescuing = new Map<string, Promise<RescueResult>>();

  function replaceRecord(assetId: string, record: AssetRecord): void {
    const entry = resolver.get(assetId);
    if (!entry) return;
    if (resolver.replaceRecord) resolver.replaceRecord(assetId, record);
    else entry.record = record;
  }

  /** Pool, derived media and sound of a new or reconnected asset. */
  function addToEditor(record: AssetRecord): void {
    const media = record.asset.media;
    pool.add({ id: record.assetId, info: media, ptsTable: record.asset.ptsTable ?? null });
    host.derived.request(record.assetId, media);
    if (media.hasAudio) void host.pcm.load(record.assetId);
  }

  function autoBackup(ids: string[]): void {
    const folderId = host.backupFolderId();
    if (persistence.binding() && folderId && ids.length > 0) void members.backupToProject(ids, folderId);
  }

  async function importBatch<T>(
    items: T[],
    importOne: (item: T) => Promise<{ entry: ResolverEntry; duplicate: boolean }>,
    operation: string,
    rescue: boolean,
  ): Promise<void> {
    host.setImporting(true);
    const added: string[] = [];
    let failure: { error: unknown } | null = null;
    try {
      for (const item of items) {
        const { entry, duplicate } = await importOne(item);
        if (rescue && (await members.rescueUndecodable(entry)) === "swapped") continue;
        if (duplicate) continue;
        addToEditor(entry.record);
        added.push(entry.record.assetId);
      }
    } catch (error) {
      failure = { error };
    }
    try {
      // The files imported before a failure stay imported: the bin, the
      // snapshot and their backups follow them.
      host.syncBin();
      persistence.scheduleLocalSave();
      autoBackup(added);
      if (failure) {
        const text = importErrorMessage(failure.error);
        reportError(failure.error, { operation });
        diagLog("import", `import failed: ${text}`);
        showToast(text, "error");
      }
    } finally {
      host.setImporting(false);
    }
  }

  async function runRescue(entry: ResolverEntry): Promise<RescueResult> {
    const record = entry.record;
    const origin = record.origin;
    const native = host.native;
    if (!native?.transcodeFile || !record.asset.media.hasVideo || origin.kind !== "native-path" || !host.videoDecodeIssue) {
      return "clean";
    }
    const path = origin.path;
    const reason = await host.videoDecodeIssue(await native.openPath(path));
    if (!reason) return "clean";
    showToast(`${reason} — transcoding an editable copy with ffmpeg…`, "info", { duration: TRANSCODE_INFO_MS });
    try {
      const copyPath = await native.transcodeFile(path);
      members.removeBinAssets([record.assetId]);
      // A copy at that path made earlier was rewritten: its old views are stale.
      await resolver.reopenPath?.(copyPath);
      const copy = await resolver.importNative(copyPath);
      if (!copy.duplicate) addToEditor(copy.entry.record);
      host.syncBin();
      persistence.scheduleLocalSave();
      showToast(`Transcoded — "${copy.entry.record.label}" is ready to cut`, "success");
      return "swapped";
    } catch (error) {
      const message = messageOf(error);
      reportError(error, { operation: "useWrenlyNleStore.rescueUndecodable" });
      diagLog("import", `transcode failed for ${path}: ${message}`, error);
      showToast(`Transcode failed: ${message}`, "error", { duration: TRANSCODE_FAILED_MS });
      return "failed";
    }
  }

  async function pickRelinkFile(label: string): Promise<unknown> {
    const picker = filePicker();
    if (picker) {
      try {
        const [handle] = await picker({ multiple: false });
        return handle ?? null;
      } catch (error) {
        if (isAbort(error)) return null;
        reportError(error, { operation: "wrenly-relink-picker" });
        diagLog("import", `relink picker failed for ${label}`);
        showToast("Could not open the file picker", "error");
        return null;
      }
    }
    if (typeof document === "undefined") return null;
    return pickWithInput("video/*,audio/*");
  }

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
          thumbImage: members.posterFor(assetId),
        },
      );
    } catch (error) {
      reportError(error, { operation: "useWrenlyNleStore.backupToProject" });
      return fail(redactUrls(error instanceof Error && error.message ? error.message : "The upload failed"));
    }
    if (!result.ok) return fail(redactUrls(result.message));
    resolver.markBackedUp(assetId, result.mediaId);
    host.syncBin();
    const media = pool.get(assetId);
    if (media && host.doc().mediaRefs.has(assetId)) {
      host.runOps([
        {
          name: "register_media",
          args: { mediaId: assetId, ref: { kind: "projectMedia", id: result.mediaId, info: media.info, ptsTable: media.ptsTable } },
        },
      ]);
    }
    setRow(assetId, { state: "done" });
    persistence.scheduleLocalSave();
  }

  const members: MediaMembers = {
    uploads,

    importFiles: (files) => importBatch(files, (f) => resolver.importLocal(f), "useWrenlyNleStore.importFiles", false),

    async importPaths(paths) {
      if (!host.native) return;
      await importBatch(paths, (p) => resolver.importNative(p), "useWrenlyNleStore.importPaths", true);
    },

    async pickAndImport() {
      const native = host.native;
      if (!native) return;
      let paths: string[] | null;
      try {
        paths = await native.pickPaths();
      } catch (error) {
        const text = importErrorMessage(error);
        reportError(error, { operation: "useWrenlyNleStore.pickAndImport" });
        diagLog("import", `file picker failed: ${text}`);
        showToast(text, "error");
        return;
      }
      if (paths && paths.length > 0) await members.importPaths(paths);
    },

    async pickAndImportLocal() {
      const picker = filePicker();
      if (!picker) return false;
      let handles: unknown[];
      try {
        handles = await picker({
          multiple: true,
          types: [{ description: "Video", accept: { "video/*": [".mp4", ".mov", ".m4v", ".webm"] } }],
        });
      } catch (error) {
        if (!isAbort(error)) {
          reportError(error, { operation: "useWrenlyNleStore.pickAndImportLocal" });
          showToast("Could not open the file picker", "error");
        }
        return true;
      }
      if (handles.length > 0) await members.importFiles(handles);
      return true;
    },

    rescueUndecodable(entry) {
      if (!host.rescues()) return Promise.resolve("clean");
      const id = entry.record.assetId;
      const running = rescuing.get(id);
      if (running) return running;
      const run = runRescue(entry).finally(() => rescuing.delete(id));
      rescuing.set(id, run);
      return run;
    },

    async reconnectAsset(assetId) {
      const entry = resolver.get(assetId);
      if (!entry) return;
      const label = entry.record.label;
      const resolved = await resolver.resolve(assetId, { interactive: true });
      if (!resolved?.bytes) {
        const file = await pickRelinkFile(label);
        if (!file) return;
        const relinked = await resolver.relink(assetId, file);
        if (!relinked.ok) {
          showToast(
            relinked.match === "similar"
              ? `That file looks like a different version of ${label} — import it as new footage instead`
              : `That is not ${label}`,
            "error",
          );
          return;
        }
      }
      const now = resolver.get(assetId);
      if (!now) return;
      try {
        addToEditor(now.record);
      } catch (error) {
        reportError(error, { operation: "useWrenlyNleStore.reconnectAsset" });
        showToast(messageOf(error), "error");
      }
      host.syncBin();
      host.redrawProgram();
      persistence.scheduleLocalSave();
    },

    placeInTimeline(assetId, options = {}) {
      if (host.readOnly()) return null;
      const entry = resolver.get(assetId);
      const media = pool.get(assetId);
      if (!entry || !media) return null;
      const doc = host.doc();
      const kind = media.info.hasVideo ? "video" : "audio";
      const tracks = doc.tracksOf(kind);
      const track = tracks.find((t) => t.id === options.trackId) ?? tracks[0];
      if (!track) return null;
      const recStart =
        options.recStart !== undefined && Number.isFinite(options.recStart)
          ? Math.max(0, Math.floor(options.recStart + 0.5))
          : doc.durationFrames();
      let recDur: number;
      try {
        recDur = wholeMediaFrames(media, doc.settings);
      } catch (error) {
        reportError(error, { operation: "useWrenlyNleStore.placeInTimeline" });
        showToast(error instanceof Error && error.message ? error.message : "Cannot place this media", "error");
        return null;
      }
      const args: Record<string, unknown> = {
        trackId: track.id,
        mediaId: assetId,
        ref: mediaRefForAsset(entry.record, media.info, media.ptsTable),
        recStart,
        recDur,
        srcIn: 0,
        label: entry.record.label,
      };
      const audioTrack = doc.tracksOf("audio")[0];
      if (media.info.hasVideo && media.info.hasAudio && audioTrack) args.audio = { trackId: audioTrack.id };
      const result = host.runOps([{ name: "overwrite", args }]);
      if (!result.ok) {
        showToast(result.message, "error");
        return null;
      }
      host.fitIfOverflow();
      return { recStart, recDur };
    },

    appendToTimeline(assetId) {
      members.placeInTimeline(assetId);
    },

    matchClipToSource(clipId) {
      const doc = host.doc();
      const clip = doc.clipById(clipId);
      if (!clip) return;
      const media = pool.get(clip.mediaId);
      if (!media) return;
      if (!host.source.open(clip.mediaId)) return;
      const outFrame = Math.max(clip.srcIn, sourceEndExclusive(clip, media, doc.settings) - 1);
      host.source.applyMarks({ inFrame: clip.srcIn, outFrame });
      host.source.scrubTo(clip.srcIn);
    },

    renameBinAsset(assetId, label) {
      const name = label.trim();
      const entry = resolver.get(assetId);
      if (name === "" || !entry) return;
      replaceRecord(assetId, { ...entry.record, label: name });
      host.syncBin();
      persistence.scheduleLocalSave();
    },

    setBinLabelColor(assetIds, colorId) {
      let changed = false;
      for (const id of assetIds) {
        const entry = resolver.get(id);
        if (!entry) continue;
        const { labelColor: _old, ...rest } = entry.record;
        replaceRecord(id, colorId === null ? rest : { ...rest, labelColor: colorId });
        changed = true;
      }
      if (!changed) return;
      host.syncBin();
      persistence.scheduleLocalSave();
    },

    binLabelColorOf: (assetId) => resolver.get(assetId)?.record.labelColor ?? null,

    removeBinAssets(assetIds) {
      const takes = assetIds.filter((id) => host.isProjectTake(id));
      if (takes.length === 1) showToast("That take belongs to the project — delete it on the Takes tab", "info");
      else if (takes.length > 1) showToast(`${takes.length} takes belong to the project — delete them on the Takes tab`, "info");
      const others = assetIds.filter((id) => !host.isProjectTake(id));
      const shown = host.source.assetId();
      if (shown !== null && others.includes(shown)) host.source.close();
      const used = usedMediaIds(host.doc());
      const kept = others.filter((id) => used.has(id));
      const removable = others.filter((id) => !used.has(id));
      let removed = false;
      for (const id of removable) {
        if (resolver.remove(id)) {
          pool.remove(id);
          removed = true;
        }
      }
      if (removed) {
        const held = new Set(resolver.list().map((e) => e.record.assetId));
        host.setBinFolders(pruneBinAssignments(host.binFolders(), held));
        const selected = host.selectedBinId();
        if (selected !== null && removable.includes(selected)) host.selectBinAsset(null);
        host.syncBin();
        persistence.scheduleLocalSave();
        persistence.scheduleBinSave();
      }
      if (kept.length === 1) showToast("1 asset is used on the timeline — remove its clips there first", "info");
      else if (kept.length > 1) showToast(`${kept.length} assets are used on the timeline — remove their clips there first`, "info");
    },

    backupToProject(assetIds, folderId) {
      if (host.readOnly()) return Promise.resolve();
      const bound = persistence.binding();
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
    },

    posterFor(assetId) {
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
    },
  };
  return members;
}
