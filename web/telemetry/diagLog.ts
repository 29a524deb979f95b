// The page's diagnostic log: lines are formatted here and handed to one sink
// (the shell's diag_log in the desktop app), or to the console without one.

export type DiagSink = (line: string) => void;

let sink: DiagSink | undefined;

export function setDiagSink(next?: DiagSink | null): void {
  sink = next ?? undefined;
}

function indentStack(text: string): string {
  return "\n  " + text.replace(/\n/g, "\n  ");
}

export function formatDiagDetail(detail?: unknown): string {
  if (detail === undefined) return "";
  if (detail instanceof Error) {
    const stack = typeof detail.stack === "string" && detail.stack !== "" ? detail.stack : `${detail.name}: ${detail.message}`;
    return indentStack(stack);
  }
  let json: string | undefined;
  try {
    json = JSON.stringify(detail);
  } catch {
    return " " + String(detail);
  }
  return " " + (json === undefined ? "undefined" : json);
}

export function diagLog(tag: unknown, message: unknown, detail?: unknown): void {
  const line = `${new Date().toISOString()} [${String(tag)}] ${String(message)}${formatDiagDetail(detail)}`;
  if (sink) {
    try {
      sink(line);
      return;
    } catch {
      /* fall through to the console */
    }
  }
  if (typeof console !== "undefined") console.error(line);
}
