// The page's one telemetry service, over the shell's telemetry store and the
// HTTP service. Reports go to the server of the connection at sending time.
import { currentLabel } from "../platform/bridge";
import { httpFetch } from "../platform/http";
import { shellCall } from "../platform/shellCommands";
import { getAllWindows } from "../platform/windows";
import { getServerConnection, pairingsRestored } from "../server/link";
import { setRunningTelemetry } from "../telemetry/entryPoints";
import { configureReportError, reportError } from "../telemetry/reportError";
import { createTelemetry, type TelemetryIdentity, type TelemetryStore } from "../telemetry/service";

export const shellTelemetryStore: TelemetryStore = {
  put: (bucket, id, text) => shellCall("telemetry_put", { bucket, id, text }).then(() => undefined),
  remove: (bucket, id) => shellCall("telemetry_remove", { bucket, id }).then(() => undefined),
  take: (bucket) => shellCall("telemetry_take", { bucket }),
};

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
    const service = createTelemetry({
      identity: await telemetryIdentity(),
      store: shellTelemetryStore,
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
