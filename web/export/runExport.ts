// One in-page export at a time: its abort signal, its progress value, and
// the toast that ends it.
import type { NativeAdapter } from "../storage/nativeAdapter";
import { reportError } from "../telemetry/reportError";
import { showToast } from "../telemetry/toasts";
import { EXPORT_CANCELLED } from "./fileNames";

export type ExportPhase = "audio" | "video" | "finalizing";

export interface ExportProgress {
  phase: ExportPhase;
  frame: number;
  totalFrames: number;
  label: string;
}

export const EXPORT_TOAST_MS = 12_000;

export interface ExportRunnerDeps {
  native: () => NativeAdapter | null;
  exporting: () => ExportProgress | null;
  setExporting: (progress: ExportProgress | null) => void;
}

export interface ExportRunner {
  /** Runs the work unless an export is running; the work answers the written paths (null for a download). */
  run(work: (signal: AbortSignal) => Promise<(string | null)[]>, successText: string): Promise<void>;
  cancel(): void;
  running(): boolean;
}

const fileNameOf = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

export function announceExport(native: NativeAdapter | null, successText: string, paths: readonly string[]): void {
  const reveal = native?.revealPath?.bind(native);
  if (paths.length === 0 || !reveal) {
    showToast(successText, "success");
    return;
  }
  const last = paths[paths.length - 1];
  const part = paths.length === 1 ? fileNameOf(last) : `${paths.length} files`;
  showToast(`${successText}: ${part}`, "success", {
    duration: EXPORT_TOAST_MS,
    action: {
      label: native!.revealLabel,
      onClick: () => {
        reveal(last).catch((error: unknown) => {
          reportError(error, { operation: "wrenly.export.reveal" });
          showToast(last, "info", { duration: EXPORT_TOAST_MS });
        });
      },
    },
  });
}

export function createExportRunner(deps: ExportRunnerDeps): ExportRunner {
  let controller: AbortController | null = null;
  return {
    running: () => controller !== null || deps.exporting() !== null,
    cancel() {
      controller?.abort();
    },
    async run(work, successText) {
      if (controller !== null || deps.exporting() !== null) return;
      const own = new AbortController();
      controller = own;
      try {
        const paths = await work(own.signal);
        announceExport(
          deps.native(),
          successText,
          paths.filter((p): p is string => p !== null),
        );
      } catch (error) {
        const message = error instanceof Error ? error.message : "Export failed";
        if (message !== EXPORT_CANCELLED) {
          reportError(error, { operation: "wrenly.export" });
          showToast(message, "error");
        }
      } finally {
        deps.setExporting(null);
        controller = null;
      }
    },
  };
}

/** Throws the cancellation when the signal was aborted. */
export function throwIfCancelled(signal: AbortSignal): void {
  if (signal.aborted) throw new Error(EXPORT_CANCELLED);
}
