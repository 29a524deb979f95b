// Reconnecting a missing file: the resolver asks the user for access first;
// when that gives no bytes, the user picks the file, which must be the same
// media (its fingerprint decides, or its probe for media an edit list named
// and nobody fingerprinted). With the shell, the pick is a native path that
// survives a restart, and its folder is then searched for the project's
// other offline media by file name.
import type { EditOp } from "../ops";
import type { EditResult, SequenceDoc } from "../model";
import { diagLog } from "../telemetry/diagLog";
import { baseName } from "../telemetry/entryPoints";
import { reportError } from "../telemetry/reportError";
import { showToast } from "../telemetry/toasts";
import { filePicker, isAbort, pickWithInput } from "./filePickers";
import type { AssetRecord, MediaResolver, NativeAdapter, ResolverEntry } from "./ports";
import { folderOf, joinPath } from "./xmemlMedia";

export interface RelinkHost {
  resolver: MediaResolver;
  native: NativeAdapter | null;
  doc(): SequenceDoc;
  runOps(ops: EditOp[]): EditResult;
  /** Pool, derived media and sound of a reconnected asset. */
  addToEditor(record: AssetRecord): void;
  syncBin(): void;
  redrawProgram(): void;
  scheduleLocalSave(): void;
}

export const RELINK_EXTENSIONS = ["mp4", "mov", "m4v", "webm", "mkv", "mxf", "wav", "m4a", "mp3", "aac"];

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

const isLocal = (e: ResolverEntry) => {
  const k = e.record.origin.kind;
  return k === "native-path" || k === "local-file" || k === "local-handle";
};

/** The file names an offline asset may have: its origin's and its label. */
export function fileNamesOf(record: AssetRecord): string[] {
  const o = record.origin;
  const own = o.kind === "native-path" ? baseName(o.path) : o.kind === "local-file" || o.kind === "local-handle" ? o.name : "";
  return [...new Set([own, record.label].filter((n) => n !== "" && n !== "." && n !== ".." && !/[/\\]/.test(n)))];
}

/** The text a counted folder relink shows. */
export const onlineMessage = (n: number, folder: string) => `${n === 1 ? "1 file" : `${n} files`} back online from ${folder}`;

function refusal(label: string, match: string): string {
  return match === "similar"
    ? `That file looks like a different version of ${label} — import it as new footage instead`
    : `That is not ${label}`;
}

function pickRelinkFile(label: string): Promise<unknown> {
  const picker = filePicker();
  if (picker) {
    // Called before any await: the webview opens a chooser only inside the click.
    return picker({ multiple: false }).then(
      ([handle]) => handle ?? null,
      (error: unknown) => {
        if (isAbort(error)) return null;
        reportError(error, { operation: "wrenly-relink-picker" });
        diagLog("import", `relink picker failed for ${label}`);
        showToast("Could not open the file picker", "error");
        return null;
      },
    );
  }
  if (typeof document === "undefined") return Promise.resolve(null);
  return pickWithInput("video/*,audio/*");
}

export function createRelink(host: RelinkHost): { reconnectAsset(assetId: string): Promise<void> } {
  const { resolver } = host;

  /** The editor takes up what came online; media that matched by probe bring their probe into the sequence. */
  function cameOnline(ids: string[], probed: string[]): void {
    for (const id of ids) {
      const now = resolver.get(id);
      if (!now) continue;
      try {
        host.addToEditor(now.record);
      } catch (error) {
        reportError(error, { operation: "useWrenlyNleStore.reconnectAsset" });
        showToast(messageOf(error), "error");
      }
    }
    const refs = host.doc().mediaRefs;
    const ops: EditOp[] = [];
    for (const id of probed) {
      const record = resolver.get(id)?.record;
      const ref = refs.get(id);
      if (record && ref)
        ops.push({
          name: "register_media",
          args: { mediaId: id, ref: { ...ref, info: record.asset.media, ptsTable: record.asset.ptsTable } },
        });
    }
    if (ops.length > 0) host.runOps(ops);
    host.syncBin();
    host.redrawProgram();
    host.scheduleLocalSave();
  }

  /** The other offline local media found by name in the folder of a picked file. */
  async function searchFolder(folder: string, except: string): Promise<{ ids: string[]; probed: string[] }> {
    const ids: string[] = [];
    const probed: string[] = [];
    const relinkPath = resolver.relinkPath?.bind(resolver);
    if (!relinkPath) return { ids, probed };
    for (const e of resolver.list()) {
      if (e.record.assetId === except || e.availability === "ready" || !isLocal(e)) continue;
      for (const name of fileNamesOf(e.record)) {
        try {
          const r = await relinkPath(e.record.assetId, joinPath(folder, name));
          if (!r.ok) continue;
          ids.push(e.record.assetId);
          if (r.match === "probe") probed.push(e.record.assetId);
          break;
        } catch {
          // Not in this folder.
        }
      }
    }
    return { ids, probed };
  }

  async function relinkNative(native: NativeAdapter, entry: ResolverEntry): Promise<void> {
    const { assetId, label } = entry.record;
    const resolved = await resolver.resolve(assetId, { interactive: true });
    if (resolved?.bytes) return cameOnline([assetId], []);
    const o = entry.record.origin;
    const path = await native.pickFile!({
      title: `Find ${label}`,
      filters: [{ name: "Media", extensions: RELINK_EXTENSIONS }],
      folder: o.kind === "native-path" && o.path.startsWith("/") ? folderOf(o.path) : undefined,
    });
    if (!path) return;
    const relinked = await resolver.relinkPath!(assetId, path);
    if (!relinked.ok) {
      showToast(refusal(label, relinked.match), "error");
      return;
    }
    const folder = folderOf(path);
    const more = await searchFolder(folder, assetId);
    cameOnline([assetId, ...more.ids], relinked.match === "probe" ? [assetId, ...more.probed] : more.probed);
    showToast(onlineMessage(1 + more.ids.length, folder), "success");
  }

  return {
    async reconnectAsset(assetId) {
      const entry = resolver.get(assetId);
      if (!entry) return;
      const native = host.native;
      if (native?.pickFile && resolver.relinkPath) {
        try {
          await relinkNative(native, entry);
        } catch (error) {
          reportError(error, { operation: "useWrenlyNleStore.reconnectAsset" });
          showToast(messageOf(error), "error");
        }
        return;
      }
      const label = entry.record.label;
      // A handle may come back with the user's permission, which the click's gesture grants; anything
      // else needs the chooser, opened now while the click lasts.
      const early = entry.record.origin.kind !== "local-handle" && entry.availability !== "ready" ? pickRelinkFile(label) : null;
      const resolved = await resolver.resolve(assetId, { interactive: true });
      let probed = false;
      if (!resolved?.bytes) {
        const file = await (early ?? pickRelinkFile(label));
        if (!file) return;
        const relinked = await resolver.relink(assetId, file);
        if (!relinked.ok) {
          showToast(refusal(label, relinked.match), "error");
          return;
        }
        probed = relinked.match === "probe";
      }
      cameOnline([assetId], probed ? [assetId] : []);
    },
  };
}
