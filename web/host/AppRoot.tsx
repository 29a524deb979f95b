// The page's root: a pop-out panel window, or the whole editor with its
// store, toasts, page-wide handlers and the desktop movie export.
import { createSignal, onCleanup, onMount, type JSX } from "solid-js";
import { version } from "../../package.json";
import { invoke } from "./platform/ipc";
import { currentLabel } from "./platform/bridge";
import { saveDialog } from "./platform/dialogs";
import { onDragDrop } from "./platform/drop";
import { onOpenUrl } from "./platform/deeplink";
import type { Unlisten } from "./platform/events";
import { activePairing, apiFetch, apiRequest, getServerConnection, installServerFetch, listPairings, restorePairings, setRequestToast } from "../server/link";
import { configureReportError } from "../telemetry/report-error";
import { diagLog, setDiagSink } from "../telemetry/diag-log";
import { baseName, telemetryReport, withFlight } from "../telemetry/entry-points";
import { useWrenlyNleStore } from "../store";
import { showToast } from "../workspace/toasts";
import { ToastHost } from "../workspace/ToastHost";
import { EmptyPanel } from "../workspace/EmptyPanel";
import { extras } from "../workspace/storeExtras";
import { WrenlyWorkspace, type HostProject } from "../workspace/WrenlyWorkspace";
import { hostExportMovie } from "./hostExport";
import { handleDeepLinks, importableDroppedPaths, popoutPanelOf, type PendingSignIn } from "./pageRoot";

interface ProjectSummary {
  id: string;
  title?: string | null;
  name?: string | null;
}

const UNCAUGHT_TOAST_MS = 10_000;

function installDiagLogSink(): void {
  // Inside the shell the page's log lines go to its diagnostics log.
  if (currentLabel() !== "") setDiagSink((line) => void invoke("diag_log", { line }).catch(() => undefined));
}

async function loadProjects(): Promise<ProjectSummary[]> {
  if (!activePairing()?.token) return [];
  const list = await apiRequest<ProjectSummary[]>({ url: "/api/project", method: "GET", operation: "wrenly.projects.list" });
  return Array.isArray(list) ? list.filter((p) => p && typeof p.id === "string") : [];
}

function runSidecarRender(plan: unknown, mediaMap: Record<string, string>, output: string): Promise<unknown> {
  return invoke("run_sidecar_render", { planJson: JSON.stringify(plan), mediaMapJson: JSON.stringify(mediaMap), output });
}

export function AppRoot(): JSX.Element {
  installServerFetch();
  installDiagLogSink();
  const panel = popoutPanelOf(typeof location === "undefined" ? "" : location.search);
  if (panel) {
    return (
      <div class="flex h-full flex-col text-sm text-gray-200">
        <ToastHost />
        <EmptyPanel title={`Splicewright — ${panel[0].toUpperCase()}${panel.slice(1)}`} />
      </div>
    );
  }
  return <EditorRoot />;
}

function EditorRoot(): JSX.Element {
  // Failures of the server link and error reports reach the user and the service.
  setRequestToast((message, type) => showToast(message, type ?? "error"));
  configureReportError({ fetch: (input, init) => apiFetch(input, init) });
  const pairingsReady = restorePairings();

  const store = extras(useWrenlyNleStore());
  onCleanup(() => store.dispose());
  void store.restoreLocalProject();

  const [exportBusy, setExportBusy] = createSignal(false);
  const [projects, setProjects] = createSignal<ProjectSummary[]>([]);
  const [currentProjectId] = createSignal<string | null>(null);
  const [signedIn, setSignedIn] = createSignal(false);
  // A browser sign-in started in this window; only then is a link's code exchanged.
  const [pendingSignIn] = createSignal<PendingSignIn | null>(null);

  void pairingsReady.then(async () => {
    setSignedIn(!!activePairing()?.token);
    if (signedIn()) setProjects(await loadProjects());
  });

  const runHostExport = () =>
    hostExportMovie({
      doc: () => store.session.doc,
      pool: store.pool,
      resolver: store.resolver,
      exportInPage: () => store.exportMovie?.({ deliverableId: null }),
      saveDialog,
      buildRenderPlan: () => {
        throw new Error("the desktop render is not part of this build yet");
      },
      runSidecarRender,
      withFlight,
      diagLog,
      report: (error, operation, metadata) => telemetryReport(error, operation, metadata),
      toast: (message, type, options) => showToast(message, type, options),
      setBusy: setExportBusy,
    });

  const hostProject: HostProject = {
    projects,
    current: currentProjectId,
    select: () => {},
    locked: () => false,
  };

  const onError = (event: ErrorEvent) => {
    const error = event.error instanceof Error ? event.error : null;
    diagLog("uncaught", event.message, error ?? `${event.filename}:${event.lineno}:${event.colno}`);
    telemetryReport(error ?? new Error(event.message), "app.uncaught", {
      source: event.filename ? baseName(event.filename) : "",
      line: event.lineno,
      column: event.colno,
    });
    showToast(`Uncaught: ${event.message}`, "error", { duration: UNCAUGHT_TOAST_MS });
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    const reason = event.reason;
    const message = reason instanceof Error ? reason.message : String(reason);
    diagLog("unhandled-rejection", message, reason instanceof Error ? reason : undefined);
    telemetryReport(reason, "app.uncaught", { kind: "unhandledrejection" });
    showToast(`Unhandled: ${message}`, "error", { duration: UNCAUGHT_TOAST_MS });
  };

  const unlisten: Promise<Unlisten>[] = [];
  onMount(() => {
    void pairingsReady.then(() =>
      diagLog("app", `Splicewright desktop started — server ${getServerConnection().serverUrl}, ${listPairings().length} pairing(s)`),
    );
    diagLog("app", `start ${version}`);
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
    if (currentLabel() === "") return;
    unlisten.push(
      onDragDrop((event) => {
        const paths = importableDroppedPaths(event.paths);
        if (paths.length === 0) return;
        void invoke("bookmark_paths", { paths }).catch(() => undefined);
        void store.importPaths?.(paths);
      }),
      onOpenUrl((urls) =>
        handleDeepLinks(urls, {
          pendingSignIn,
          exchange: () => {},
          log: (message) => diagLog("deep-link", message),
        }),
      ),
    );
  });
  onCleanup(() => {
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
    for (const p of unlisten) void p.then((stop) => stop()).catch(() => undefined);
  });

  return (
    <div class="flex h-full flex-col text-sm text-gray-200">
      <ToastHost />
      <div class="flex min-h-0 flex-1 flex-col overflow-hidden p-3">
        <WrenlyWorkspace
          store={store}
          projectId={currentProjectId() ?? undefined}
          assistant
          hostExport={{ run: runHostExport, busy: exportBusy }}
          hostProject={signedIn() ? hostProject : undefined}
        />
      </div>
    </div>
  );
}

