// The page's one telemetry service, over the shell's telemetry store and the
// HTTP service. Reports go to the server of the connection at sending time.
import { currentLabel } from "../platform/bridge";
import { httpFetch } from "../platform/http";
import { shellCall, shellCallKeepalive } from "../platform/shellCommands";
import { getAllWindows } from "../platform/windows";
import { getServerConnection, pairingsRestored } from "../server/link";
import { setRunningTelemetry } from "../telemetry/entryPoints";
import { configureReportError, reportError } from "../telemetry/reportError";
import { createTelemetry, type TelemetryIdentity, type TelemetryStore } from "../telemetry/service";
import { keptTelemetryStore } from "./telemetryJournal";

// Writes outlive the page: a flight marked at the close, a report queued as
// the page reloads. A call the webview will not keep alive (its bodies are
// bounded) goes the plain way.
function lasting(call: () => Promise<unknown>, plain: () => Promise<unknown>): Promise<void> {
  return call().then(
    () => undefined,
    (error: unknown) => {
      if (typeof error === "string") throw error;
      return plain().then(() => undefined);
    },
  );
}

export const shellTelemetryStore: TelemetryStore = {
  put: (bucket, id, text) =>
    lasting(
      () => shellCallKeepalive("telemetry_put", { bucket, id, text }),
      () => shellCall("telemetry_put", { bucket, id, text }),
    ),
  remove: (bucket, id) =>
    lasting(
      () => shellCallKeepalive("telemetry_remove", { bucket, id }),
      () => shellCall("telemetry_remove", { bucket, id }),
    ),
  take: (bucket) => shellCall("telemetry_take", { bucket }),
};

function pageStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export async function sendReport(text: string): Promise<{ status: number }> {
  // The main window starts telemetry while its pairings are still being read:
  // a report of the last run goes to the paired server, with its token.
  await pairingsRestored();
  const connection = getServerConnection();
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (connection.token !== null) headers.Authorization = `Bearer ${connection.token}`;
  const res = await httpFetch(`${connection.serverUrl}/api/report-error`, { method: "POST", headers, body: text });
  void res.body?.cancel().catch(() => undefined);
  return { status: res.status };
}

export async function telemetryIdentity(): Promise<TelemetryIdentity> {
  let reply: unknown = [];
  try {
    reply = await shellCall("telemetry_identity");
  } catch {
    /* empty texts */
  }
  const part = (i: number) => (Array.isArray(reply) && typeof reply[i] === "string" ? (reply[i] as string) : "");
  return {
    app: "wrenly-desktop",
    name: "Splicewright",
    version: part(0),
    build: part(1),
    platform: "linux",
    osVersion: part(2),
    device: part(3),
  };
}

let started: Promise<void> | null = null;

/** Builds and starts the page's service; later calls share the first start. */
export function startTelemetry(options: { recover?: boolean } = {}): Promise<void> {
  started ??= (async () => {
    const store = keptTelemetryStore(shellTelemetryStore, pageStorage());
    const identity = await telemetryIdentity();
    // What a page could not store last time is stored before the main window reads the store.
    if (options.recover !== false) await store.replay();
    const service = createTelemetry({
      identity,
      store,
      send: sendReport,
      configure: configureReportError,
      reportError,
      window: currentLabel(),
      openWindows: async () => (await getAllWindows()).map((w) => w.label),
    });
    await service.start(options);
    setRunningTelemetry(service);
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") service.backgrounded();
      else {
        service.foregrounded();
        void service.flush();
      }
    });
  })();
  return started;
}
