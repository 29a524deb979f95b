// Entry points to the page's running telemetry service; they stand aside
// (drop reports, run operations without a marker) until it has started.

export type Severity = "error" | "warning" | "info" | "critical";
export type TelemetryMetadata = Record<string, unknown>;

/** What the entry points need of the running telemetry service. */
export interface RunningTelemetry {
  report(error: unknown, operation: string, metadata?: TelemetryMetadata, severity?: Severity | string): void;
  flight<T>(operation: string, metadata: TelemetryMetadata, fn: () => Promise<T> | T): Promise<T>;
}

let running: RunningTelemetry | null = null;

/** Filled once by startTelemetry when its service has finished starting. */
export function setRunningTelemetry(service: RunningTelemetry): void {
  running = service;
}

export function telemetryReport(error: unknown, operation: string, metadata?: TelemetryMetadata, severity?: Severity | string): void {
  if (!running) return;
  try {
    running.report(error, operation, metadata, severity);
  } catch {
    /* reporting never fails its caller */
  }
}

export async function withFlight<T>(operation: string, metadata: TelemetryMetadata, fn: () => Promise<T> | T): Promise<T> {
  if (!running) return await fn();
  return running.flight(operation, metadata, fn);
}

export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? path : path.slice(cut + 1);
}
