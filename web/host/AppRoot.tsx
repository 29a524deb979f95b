// The page's root: a pop-out panel window, or the whole editor with its
// store, toasts, page-wide handlers and the desktop movie export.
import { Show, createSignal, onCleanup, onMount, type JSX } from "solid-js";
import { saveDialog } from "../platform/dialogs";
import { onDragDrop } from "../platform/drop";
import type { Unlisten } from "../platform/events";
import { currentWindow, onCloseRequested } from "../platform/windows";
import { currentLabel } from "../platform/bridge";
import * as link from "../server/link";
import { configureReportError } from "../telemetry/reportError";
import { diagLog } from "../telemetry/diagLog";
import { baseName, telemetryReport, withFlight } from "../telemetry/entryPoints";
import { buildRenderPlan } from "../export/renderPlan";
import { useWrenlyNleStore } from "../store";
import { showToast } from "../telemetry/toasts";
import { ToastHost } from "../workspace/ToastHost";
import { WrenlyWorkspace } from "../workspace/WrenlyWorkspace";
import { restoreSavedBookmarks, saveBookmarks } from "./bookmarks";
import { closeAfterUnload } from "./closeRequest";
import { installDiagLogSink } from "../telemetry/hostFunctions";
import { hostExportMovie, runSidecarRender } from "./hostExport";
import { nativeAdapter } from "./nativeAdapter";
import { importableDroppedPaths, popoutPanelOf } from "./pageRoot";
import { createRootExtras } from "./RootExtras";
import { startTelemetry } from "./startTelemetry";
import { desktopHubPlatform } from "./panels/desktop";
import { createPanelHub } from "./panels/hub";
import { PanelWindowApp } from "./panels/PanelWindowApp";
import type { PopoutPanel } from "./panels/protocol";

const UNCAUGHT_TOAST_MS = 10_000;

export function AppRoot(): JSX.Element {
  link.installServerFetch();
  installDiagLogSink();
  const panel = popoutPanelOf(typeof location === "undefined" ? "" : location.search);
  if (panel) {
    return <PanelWindowApp panel={panel} />;
  }
  return <EditorRoot />;
}

function EditorRoot(): JSX.Element {
  // Failures of the server link and error reports reach the user and the service.
  link.setRequestToast((message, type) => showToast(message, type ?? "error"));
  configureReportError({ fetch: (input, init) => link.apiFetch(input, init) });
  const pairingsReady = link.restorePairings();
  // Not awaited: it recovers the last run's flights and crash files while the
  // editor starts; its reports wait for the pairings before they are sent.
  void startTelemetry();

  // Inside the shell the store reaches files, dialogs and ffmpeg through the adapter.
  const nle = useWrenlyNleStore(currentLabel() !== "" ? { native: nativeAdapter } : {});
  const store = nle;
  onCleanup(() => store.dispose());
  // An automation session (the end-to-end tests) reads the store's state.
  if (typeof navigator !== "undefined" && navigator.webdriver) (window as { __splicewrightStore?: unknown }).__splicewrightStore = store;
  void restoreSavedBookmarks()
    .catch(() => undefined)
    .then(() => store.restoreLocalProject());

  // Footage dropped on this window or on a pop-out: its bookmark kept, then imported.
  const importDropped = (paths: string[]) => {
    void saveBookmarks(paths);
    void store.importPaths(paths);
  };

  // Pop-out windows exist only inside the shell.
  const hub = currentLabel() !== "" ? createPanelHub(nle, desktopHubPlatform(), { importDropped }) : null;

  const [exportBusy, setExportBusy] = createSignal(false);
  // Accounts, the settings tabs, the feedback slot and the probe view.
  const root = createRootExtras(nle);
  void pairingsReady.then(() => root.pairingsRestored());

  const runHostExport = () =>
    hostExportMovie({
      doc: () => store.session.doc,
      pool: store.pool,
      resolver: store.resolver,
      exportInPage: () => store.exportMovie(null),
      saveDialog,
      buildRenderPlan: (doc, pool, options) => buildRenderPlan(doc, pool, options),
      runSidecarRender,
      withFlight,
      diagLog,
      report: (error, operation, metadata) => telemetryReport(error, operation, metadata),
      toast: (message, type, options) => showToast(message, type, options),
      setBusy: setExportBusy,
    });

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
    const reason: unknown = event.reason;
    const message = reason instanceof Error ? reason.message : String(reason);
    diagLog("unhandled-rejection", message, reason instanceof Error ? reason : undefined);
    telemetryReport(reason, "app.uncaught", { kind: "unhandledrejection" });
    showToast(`Unhandled: ${message}`, "error", { duration: UNCAUGHT_TOAST_MS });
  };

  const listeners: Promise<Unlisten>[] = [];
  onMount(() => {
    root.mountFeedback();
    void pairingsReady.then(() =>
      diagLog(
        "app",
        `Splicewright desktop started — server ${link.getServerConnection().serverUrl}, ${link.listPairings().length} pairing(s)`,
      ),
    );
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
    // Outside the shell (a plain browser) there is no event bridge.
    if (currentLabel() === "") return;
    // The window manager's close: the unload handlers run and their saves finish first.
    listeners.push(
      onCloseRequested(
        closeAfterUnload(window, { settleSaves: () => store.settleSaves(), close: () => currentWindow().close() }, (error) =>
          telemetryReport(error, "app.close"),
        ),
      ),
    );
    listeners.push(
      onDragDrop((event) => {
        const paths = importableDroppedPaths(event.paths);
        if (paths.length > 0) importDropped(paths);
      }),
    );
    listeners.push(root.listenForDeepLinks());
  });
  onCleanup(() => {
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
    for (const stop of listeners) void stop.then((f) => f()).catch(() => undefined);
  });

  return (
    <div class="flex h-full flex-col text-sm text-gray-200">
      <ToastHost />
      <div class="flex min-h-0 flex-1 flex-col overflow-hidden p-3">
        <Show when={root.view() === "editor"} fallback={<root.ProbeView />}>
          <WrenlyWorkspace
            store={store}
            projectId={root.projectId() ?? undefined}
            assistant
            hostExport={{ run: runHostExport, busy: exportBusy }}
            hostProject={root.hostProject()}
            settingsExtras={root.settingsExtras}
            toolbarExtra={root.toolbarExtra}
            nativePopout={hub ? (panel, onClosed) => hub.popout(panel as PopoutPanel, onClosed) : undefined}
          />
        </Show>
      </div>
    </div>
  );
}
