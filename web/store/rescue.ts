// The rescue of video the webview cannot decode: ffmpeg writes an editable
// copy beside the file, and the copy takes the original's place in the bin.
// One rescue per asset at a time, since both would write the same copy.
import { diagLog } from "../telemetry/diagLog";
import { reportError } from "../telemetry/reportError";
import { showToast } from "../telemetry/toasts";
import type { AssetRecord, MediaBytes, MediaResolver, NativeAdapter, ResolverEntry } from "./ports";

export type RescueResult = "clean" | "swapped" | "failed";

export const TRANSCODE_INFO_MS = 12_000;
export const TRANSCODE_FAILED_MS = 15_000;

export interface RescueHost {
  native: NativeAdapter | null;
  resolver: MediaResolver;
  /** The webview's verdict on a native file's video; null when it decodes (or cannot say). */
  videoDecodeIssue?(source: MediaBytes): Promise<string | null>;
  /** Whether this window runs the rescue (pop-out windows leave it to the main one). */
  rescues(): boolean;
  removeBinAssets(assetIds: string[]): void;
  /** Pool, derived media and sound of a new asset. */
  addToEditor(record: AssetRecord): void;
  syncBin(): void;
  scheduleLocalSave(): void;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createRescue(host: RescueHost): { rescueUndecodable(entry: ResolverEntry): Promise<RescueResult> } {
  const { resolver } = host;
  const rescuing = new Map<string, Promise<RescueResult>>();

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
      host.removeBinAssets([record.assetId]);
      // A copy at that path made earlier was rewritten: its old views are stale.
      await resolver.reopenPath?.(copyPath);
      const copy = await resolver.importNative(copyPath);
      if (!copy.duplicate) host.addToEditor(copy.entry.record);
      host.syncBin();
      host.scheduleLocalSave();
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

  return {
    rescueUndecodable(entry) {
      if (!host.rescues()) return Promise.resolve("clean");
      const id = entry.record.assetId;
      const running = rescuing.get(id);
      if (running) return running;
      const run = runRescue(entry).finally(() => rescuing.delete(id));
      rescuing.set(id, run);
      return run;
    },
  };
}
