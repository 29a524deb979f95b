// Imports of native paths and browser files, one batch at a time: each file
// joins the editor (a native one after the rescue of video the webview cannot
// decode); the files before a failure stay imported, and the failure is shown.
import { diagLog } from "../telemetry/diagLog";
import { reportError } from "../telemetry/reportError";
import { showToast } from "../telemetry/toasts";
import { filePicker, isAbort } from "./filePickers";
import type { RescueResult } from "./rescue";
import type { AssetRecord, MediaResolver, NativeAdapter, ResolverEntry } from "./ports";

export interface ImportHost {
  native: NativeAdapter | null;
  resolver: MediaResolver;
  rescueUndecodable(entry: ResolverEntry): Promise<RescueResult>;
  /** Pool, derived media and sound of a new asset. */
  addToEditor(record: AssetRecord): void;
  setImporting(on: boolean): void;
  syncBin(): void;
  scheduleLocalSave(): void;
  /** The new assets of a batch, for their backup. */
  imported(assetIds: string[]): void;
}

export interface Imports {
  importFiles(files: unknown[]): Promise<void>;
  importPaths(paths: string[]): Promise<void>;
  pickAndImport(): Promise<void>;
  /** False when the webview has no file picker. */
  pickAndImportLocal(): Promise<boolean>;
}

/** The text an import failure shows. */
export function importErrorMessage(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error !== "") return error;
  return "Import failed";
}

export function createImports(host: ImportHost): Imports {
  const { resolver } = host;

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
        if (rescue && (await host.rescueUndecodable(entry)) === "swapped") continue;
        if (duplicate) continue;
        host.addToEditor(entry.record);
        added.push(entry.record.assetId);
      }
    } catch (error) {
      failure = { error };
    }
    try {
      // The files imported before a failure stay imported: the bin, the
      // snapshot and their backups follow them.
      host.syncBin();
      host.scheduleLocalSave();
      host.imported(added);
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

  const importFiles = (files: unknown[]) => importBatch(files, (f) => resolver.importLocal(f), "useWrenlyNleStore.importFiles", false);

  async function importPaths(paths: string[]): Promise<void> {
    if (!host.native) return;
    await importBatch(paths, (p) => resolver.importNative(p), "useWrenlyNleStore.importPaths", true);
  }

  return {
    importFiles,
    importPaths,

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
      if (paths && paths.length > 0) await importPaths(paths);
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
      if (handles.length > 0) await importFiles(handles);
      return true;
    },
  };
}
