// The desktop movie export: the master rendered by the shell's ffmpeg when
// every media file is a local file, else by the page's own export.
import type { MediaPool, SequenceDoc } from "../model";
import { shellCall } from "../platform/shellCommands";
import type { MediaResolver } from "../store/ports";

/** The shell's render of a plan. No flight of its own: the export action wraps it. */
export function runSidecarRender(plan: unknown, mediaMap: unknown, output: string): Promise<string> {
  return shellCall("run_sidecar_render", {
    planJson: JSON.stringify(plan),
    mediaMapJson: JSON.stringify(mediaMap),
    output,
  });
}

export interface HostExportDeps {
  doc: () => SequenceDoc;
  pool: MediaPool;
  resolver: MediaResolver;
  exportInPage: () => unknown;
  saveDialog: (options: {
    title: string;
    defaultPath: string;
    filters: { name: string; extensions: string[] }[];
  }) => Promise<string | null>;
  buildRenderPlan: (doc: SequenceDoc, pool: MediaPool, options: { fit: "letterbox" }) => unknown;
  runSidecarRender: (plan: unknown, mediaMap: Record<string, string>, output: string) => Promise<unknown>;
  withFlight: <T>(operation: string, metadata: Record<string, unknown>, fn: () => Promise<T> | T) => Promise<T>;
  diagLog: (tag: string, message: string, detail?: unknown) => void;
  report: (error: unknown, operation: string, metadata: Record<string, unknown>) => void;
  toast: (message: string, type: "error" | "success" | "info", options?: { duration?: number }) => void;
  setBusy: (busy: boolean) => void;
}

export const EXPORT_FAILED_TOAST_MS = 15_000;

const lastSegment = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

export async function hostExportMovie(deps: HostExportDeps): Promise<void> {
  const doc = deps.doc();
  const frames = doc.durationFrames();
  if (frames === 0) return;

  // Every media id the sequence references, used by a clip or only registered.
  const mediaIds = [...new Set([...doc.mediaRefs.keys(), ...doc.clips.map((c) => c.mediaId)])];
  const mediaMap: Record<string, string> = {};
  let allNative = true;
  for (const id of mediaIds) {
    const origin = deps.resolver.get(id)?.record.origin;
    if (origin?.kind === "native-path") mediaMap[id] = origin.path;
    else allNative = false;
  }
  const m = { frames, media: mediaIds.length };

  if (!allNative) {
    await deps.withFlight("wrenly.export.movie", { ...m, engine: "webcodecs" }, () => deps.exportInPage());
    return;
  }

  const output = await deps.saveDialog({
    title: "Export MP4",
    defaultPath: "sequence.mp4",
    filters: [{ name: "MP4", extensions: ["mp4"] }],
  });
  if (!output) return;

  const meta = { ...m, engine: "sidecar", output: lastSegment(output) };
  deps.setBusy(true);
  try {
    await deps.withFlight("wrenly.export.movie", meta, async () => {
      const plan = deps.buildRenderPlan(doc, deps.pool, { fit: "letterbox" });
      await deps.runSidecarRender(plan, mediaMap, output);
    });
    deps.toast(`Exported ${output}`, "success");
  } catch (error) {
    const msg = error instanceof Error ? error.message : String(error);
    deps.diagLog("export", `sidecar export failed: ${msg}`, error instanceof Error ? error : undefined);
    deps.report(error, "wrenly.export.movie", meta);
    deps.toast(`Export failed: ${msg}`, "error", { duration: EXPORT_FAILED_TOAST_MS });
  } finally {
    deps.setBusy(false);
  }
}
