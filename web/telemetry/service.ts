// The page's telemetry service: delivers error reports (queued in the shell's
// store while the server cannot take them), marks long operations with
// flights, and at the main window's start turns what the last run left
// behind (flights, shell crash files) into crash reports.
import type { ErrorReport, ReporterConfig } from "./reportError";
import type { Severity, TelemetryMetadata } from "./entryPoints";

export interface TelemetryIdentity {
  app: string;
  name: string;
  version: string;
  build: string;
  platform: string;
  osVersion: string;
  device: string;
}

/** [id, text, modification time in ms since the epoch (0 when unknown)] */
export type StoredEntry = [string, string, number];

export interface TelemetryStore {
  put(bucket: string, id: string, text: string): Promise<void>;
  remove(bucket: string, id: string): Promise<void>;
  take(bucket: string): Promise<StoredEntry[]>;
}

export interface FlightRecord {
  operation: string;
  startedAt: number;
  backgrounded: boolean;
  metadata: Record<string, string>;
  name: string;
  version: string;
  build: string;
  /** The pop-out window that opened the flight; absent for the main window. */
  window?: string;
}

export interface TelemetryOptions {
  identity: TelemetryIdentity;
  store: TelemetryStore;
  send: (text: string) => Promise<{ status: number }>;
  /** configureReportError of the page's error reports. */
  configure: (config: ReporterConfig) => void;
  /** reportError of the page's error reports. */
  reportError: (error: unknown, options: { operation: string; metadata?: Record<string, unknown>; severity?: string }) => void;
  now?: () => number;
  newId?: () => string;
  setInterval?: (fn: () => void, ms: number) => unknown;
  /** The label of this page's window; flights of pop-out windows carry it. */
  window?: string;
  /** Labels of the windows open now: a pop-out's flight is not a crash while its window lives. */
  openWindows?: () => Promise<string[]>;
}

export const HEARTBEAT_MS = 30_000;
export const PANIC_ERROR_TYPE = "Panic";
export const PANIC_DETECTED_BY = "shell_panic";
const STACK_LIMIT = 16_000;

export function appVersionLabel(r: { name: string; version: string; build: string }): string {
  return `${r.name} ${r.version}${r.build ? ` (${r.build})` : ""}`;
}

const two = (n: number) => String(n).padStart(2, "0");

export function formatUtcClock(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())}`;
}

export function formatElapsed(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000 + 0.5));
  return s < 60 ? `${s}s` : `${Math.floor(s / 60)}m ${s % 60}s`;
}

export function isCancellation(error: unknown): boolean {
  return error instanceof Error && (error.name === "AbortError" || error.name === "CancellationError");
}

const isoTime = (ms: number) => new Date(ms).toISOString();

function asTexts(metadata: TelemetryMetadata | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(metadata ?? {})) out[key] = typeof value === "string" ? value : String(JSON.stringify(value));
  return out;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

type CrashReport = Pick<ErrorReport, "operation" | "severity" | "errorType" | "message" | "stack" | "metadata">;

export function flightToCrashReport(entry: StoredEntry): CrashReport | null {
  let record: unknown;
  try {
    record = JSON.parse(entry[1]);
  } catch {
    return null;
  }
  if (!isRecord(record) || typeof record.operation !== "string") return null;
  const startedAt = typeof record.startedAt === "number" ? record.startedAt : entry[2];
  const lastAlive = entry[2];
  const label = appVersionLabel({
    name: String(record.name ?? ""),
    version: String(record.version ?? ""),
    build: typeof record.build === "string" ? record.build : "",
  });
  const background = record.backgrounded === true;
  const phrase = background ? "was stopped in the background during" : "quit during";
  return {
    operation: background ? "app.interrupted" : "app.crash",
    severity: background ? "warning" : "critical",
    errorType: background ? "Interrupted" : "Crash",
    message: `${label} ${phrase} ${record.operation} (started ${formatUtcClock(startedAt)} UTC, ${formatElapsed(lastAlive - startedAt)} in)`,
    stack: null,
    metadata: {
      ...(isRecord(record.metadata) ? record.metadata : {}),
      detected_by: "flight_marker",
      in_flight: record.operation,
      crashed_version: String(record.version ?? ""),
      crashed_build: String(record.build ?? ""),
      flight_started_at: isoTime(startedAt),
      last_alive_at: isoTime(lastAlive),
    },
  };
}

export function panicToCrashReport(entry: StoredEntry, identity: TelemetryIdentity): CrashReport {
  const lines = entry[1].split("\n");
  const stack = [lines[1] ?? "", lines[2] ?? "", ...lines.slice(3)].join("\n").slice(0, STACK_LIMIT);
  return {
    operation: "app.crash",
    severity: "critical",
    errorType: PANIC_ERROR_TYPE,
    message: `${appVersionLabel(identity)} panicked: ${lines[0]}`,
    stack,
    metadata: { detected_by: PANIC_DETECTED_BY, panic_at: isoTime(entry[2]) },
  };
}

export function createTelemetry(options: TelemetryOptions) {
  const { identity, store } = options;
  const now = options.now ?? (() => Date.now());
  const newId = options.newId ?? (() => crypto.randomUUID());
  const every = options.setInterval ?? ((fn: () => void, ms: number) => setInterval(fn, ms));
  const context: Record<string, string> = {
    app: identity.app,
    app_version: identity.version,
    app_build: identity.build,
    platform: identity.platform,
    os_version: identity.osVersion,
    device: identity.device,
    launch_id: newId(),
  };
  const open = new Map<string, FlightRecord>();
  let hidden = false;

  const queueId = () => `${String(now()).padStart(15, "0")}-${newId().slice(0, 8)}`;
  const ignore = () => undefined;

  async function deliverReport(text: string): Promise<boolean> {
    try {
      const res = await options.send(text);
      if (res.status < 500) return true;
    } catch {
      /* queued below */
    }
    await store.put("queue", queueId(), text).catch(ignore);
    return false;
  }

  function stampInFlight(text: string): string {
    if (open.size === 0) return text;
    try {
      const report: unknown = JSON.parse(text);
      if (!isRecord(report)) return text;
      const metadata = isRecord(report.metadata) ? report.metadata : {};
      report.metadata = { ...metadata, in_flight: inFlight().join(",") };
      return JSON.stringify(report);
    } catch {
      return text;
    }
  }

  const withContext = (report: CrashReport) => JSON.stringify({ ...report, metadata: { ...context, ...report.metadata } });

  async function take(bucket: string): Promise<StoredEntry[]> {
    try {
      return await store.take(bucket);
    } catch {
      return [];
    }
  }

  function flightWindow(entry: StoredEntry): string | null {
    try {
      const record: unknown = JSON.parse(entry[1]);
      return isRecord(record) && typeof record.window === "string" ? record.window : null;
    } catch {
      return null;
    }
  }

  async function stillOpenWindows(flights: StoredEntry[]): Promise<Set<string>> {
    if (!options.openWindows || flights.every((f) => flightWindow(f) === null)) return new Set();
    try {
      return new Set(await options.openWindows());
    } catch {
      return new Set();
    }
  }

  async function flush(): Promise<void> {
    const entries = await take("queue");
    for (let i = 0; i < entries.length; i++) {
      if (await deliverReport(entries[i][1])) continue;
      for (const rest of entries.slice(i + 1)) await store.put("queue", queueId(), rest[1]).catch(ignore);
      return;
    }
  }

  async function start(startOptions: { recover?: boolean } = {}): Promise<void> {
    options.configure({
      context,
      fetch: async (_input, init) => {
        await deliverReport(stampInFlight(String(init.body ?? "")));
        return new Response(null, { status: 202 });
      },
    });
    if (startOptions.recover === false) return;
    const [flights, crashes] = await Promise.all([take("flights"), take("crashes")]);
    const living = await stillOpenWindows(flights);
    for (const entry of flights) {
      const owner = flightWindow(entry);
      if (owner !== null && living.has(owner)) {
        // Still running in a pop-out window that outlived a reload of this page.
        await store.put("flights", entry[0], entry[1]).catch(ignore);
        continue;
      }
      const report = flightToCrashReport(entry);
      if (report) await deliverReport(withContext(report));
    }
    for (const entry of crashes) await deliverReport(withContext(panicToCrashReport(entry, identity)));
    await flush();
    every(() => {
      for (const [id, record] of open) void store.put("flights", id, JSON.stringify(record)).catch(ignore);
    }, HEARTBEAT_MS);
  }

  function report(error: unknown, operation: string, metadata?: TelemetryMetadata, severity?: Severity | string): void {
    if (isCancellation(error)) return;
    try {
      options.reportError(error, { operation, metadata, severity });
    } catch {
      /* never fails its caller */
    }
  }

  async function flight<T>(operation: string, metadata: TelemetryMetadata, fn: () => Promise<T> | T): Promise<T> {
    const startedAt = now();
    const id = `${startedAt}-${newId().slice(0, 8)}`;
    const record: FlightRecord = {
      operation,
      startedAt,
      backgrounded: hidden,
      metadata: asTexts(metadata),
      name: identity.name,
      version: identity.version,
      build: identity.build,
    };
    if (options.window && options.window !== "main") record.window = options.window;
    open.set(id, record);
    await store.put("flights", id, JSON.stringify(record)).catch(ignore);
    try {
      return await fn();
    } finally {
      open.delete(id);
      void store.remove("flights", id).catch(ignore);
    }
  }

  function backgrounded(): void {
    hidden = true;
    for (const [id, record] of open) {
      record.backgrounded = true;
      void store.put("flights", id, JSON.stringify(record)).catch(ignore);
    }
  }

  function foregrounded(): void {
    hidden = false;
  }

  const inFlight = () => [...open.values()].map((r) => r.operation);

  return { start, report, flight, backgrounded, foregrounded, flush, inFlight, context };
}

export type Telemetry = ReturnType<typeof createTelemetry>;
