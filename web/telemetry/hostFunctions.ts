// The shell calls of the page root and the diagnostics tab beside the adapter:
// the log sink, the log reader and the developer tools.
import { setDiagSink } from "./diagLog";
import { shellCall } from "../platform/shellCommands";

export const DIAG_READ_BYTES = 16 * 1024;

export function installDiagLogSink(): void {
  setDiagSink((line) => void shellCall("diag_log", { line }).catch(() => undefined));
}

export async function readDiagLog(maxBytes = DIAG_READ_BYTES): Promise<{ path: string; tail: string }> {
  const [path, tail] = await shellCall("diag_read", { maxBytes });
  return { path, tail };
}

export function openDevtools(): void {
  shellCall("open_devtools").catch(() => undefined);
}
