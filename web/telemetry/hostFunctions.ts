// The shell calls of the page root and the diagnostics tab beside the adapter:
// the log sink, the log reader, the developer tools and the desktop render.
import { setDiagSink } from "./diagLog";
import { invoke } from "../platform/ipc";

export const DIAG_READ_BYTES = 16 * 1024;

export function installDiagLogSink(): void {
  setDiagSink((line) => void invoke("diag_log", { line }).catch(() => undefined));
}

export async function readDiagLog(maxBytes = DIAG_READ_BYTES): Promise<{ path: string; tail: string }> {
  const [path, tail] = await invoke<[string, string]>("diag_read", { maxBytes });
  return { path, tail };
}

export function openDevtools(): void {
  invoke("open_devtools").catch(() => undefined);
}

/** No flight of its own: the export action wraps it. */
export function runSidecarRender(plan: unknown, mediaMap: unknown, output: string): Promise<string> {
  return invoke<string>("run_sidecar_render", {
    planJson: JSON.stringify(plan),
    mediaMapJson: JSON.stringify(mediaMap),
    output,
  });
}
