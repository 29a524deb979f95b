// The whole page of a pop-out panel window: one panel on a copy of the
// project that the main window keeps up to date.
import { createSignal, onCleanup, onMount, type JSX } from "solid-js";
import { DEFAULT_PROFILE_ID } from "../../commands/behavior";
import { shortcutLabel } from "../../commands/display";
import { useKeyBindings, usePlatform } from "../../commands/keyHooks";
import { defaultBindings } from "../../commands/keymaps";
import { KEYMAP_STORAGE_KEY } from "../../commands/keymapPrefs";
import { timelineCommands } from "../../commands/registry";
import { useWrenlyNleStore } from "../../store";
import { telemetryReport } from "../../telemetry/entryPoints";
import { startTelemetry } from "../startTelemetry";
import { ToastHost } from "../../workspace/ToastHost";
import { accentCssVariables } from "../../model/accents";
import { LAYOUT_STORAGE_KEY } from "../../workspace/layout/layout";
import { loadStoredLayout } from "../../workspace/layout/workspaceLayout";
import { showToast } from "../../telemetry/toasts";
import { panelContents } from "../../workspace/WorkspacePanels";
import { emitTo, listen } from "../../platform/events";
import { nativeAdapter } from "../nativeAdapter";
import { connectPanelWindow, snapshotProject } from "./panelWindow";
import type { PopoutPanel } from "./protocol";
import { ColorWindowView } from "./ColorWindowView";
import { SourceWindowView } from "./SourceWindowView";

const UNCAUGHT_TOAST_MS = 10_000;

// Peaks and filmstrips are drawn by the timeline and the bin; the program
// window plays the sequence's sound. The others load what they play on demand.
const RESTORE_LOADS: Record<PopoutPanel, { derived: boolean; sound: boolean }> = {
  program: { derived: false, sound: true },
  source: { derived: false, sound: false },
  bin: { derived: true, sound: false },
  color: { derived: false, sound: false },
  timeline: { derived: true, sound: false },
};

function storedProfile(): string {
  try {
    return localStorage.getItem(KEYMAP_STORAGE_KEY) ?? DEFAULT_PROFILE_ID;
  } catch {
    return DEFAULT_PROFILE_ID;
  }
}

export function PanelWindowApp(props: { panel: PopoutPanel }): JSX.Element {
  const panel = props.panel;
  const project = snapshotProject();
  const nle = useWrenlyNleStore({ native: nativeAdapter, localProject: project, restoreLoads: RESTORE_LOADS[panel] });
  const store = nle;
  onCleanup(() => store.dispose());
  if (typeof navigator !== "undefined" && navigator.webdriver) (window as { __splicewrightStore?: unknown }).__splicewrightStore = store;
  const link = connectPanelWindow(nle, panel, project, { listen, emitTo });

  // The main window's accent and timeline look, from its stored layout, and again whenever it saves another.
  const followLayout = () => {
    const layout = loadStoredLayout(typeof localStorage === "undefined" ? null : localStorage);
    store.setAccent(layout.accent);
    store.setTimelinePrefs(layout.timeline);
  };
  followLayout();
  const onStorage = (event: StorageEvent) => {
    if (event.key === LAYOUT_STORAGE_KEY) followLayout();
  };

  const profile = storedProfile();
  const bindings = defaultBindings(profile);
  const handlers: Record<string, () => void> = {};
  for (const command of timelineCommands) handlers[command.id] = () => link.run(command.id);
  useKeyBindings(bindings, handlers);
  const platform = usePlatform();
  const shortcut = (commandId: string) => shortcutLabel(profile, commandId, platform());
  const [programZoom, setProgramZoom] = createSignal(1);

  const onError = (event: ErrorEvent) => {
    telemetryReport(event.error instanceof Error ? event.error : new Error(event.message), "app.uncaught", { window: panel });
    showToast(`Uncaught: ${event.message}`, "error", { duration: UNCAUGHT_TOAST_MS });
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    telemetryReport(reason, "app.uncaught", { window: panel, kind: "unhandledrejection" });
    showToast(`Unhandled: ${reason instanceof Error ? reason.message : String(reason)}`, "error", { duration: UNCAUGHT_TOAST_MS });
  };
  onMount(() => {
    void startTelemetry({ recover: false }).catch(() => undefined);
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
    window.addEventListener("storage", onStorage);
  });
  onCleanup(() => {
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
    window.removeEventListener("storage", onStorage);
  });

  return (
    <div
      class="flex h-full flex-col bg-[#0c0c0f] text-sm text-gray-200"
      style={accentCssVariables(store.accent()) as unknown as JSX.CSSProperties}
      data-panel-window={panel}
    >
      <ToastHost />
      <div class="flex min-h-0 flex-1 flex-col overflow-hidden">
        {panel === "source" ? (
          <SourceWindowView store={store} run={link.run} shortcut={shortcut} />
        ) : panel === "color" ? (
          <ColorWindowView store={store} />
        ) : (
          panelContents(panel, {
            store,
            programZoom,
            setProgramZoom,
            shortcut,
            onImport: () => void store.pickAndImport(),
          })
        )}
      </div>
    </div>
  );
}
