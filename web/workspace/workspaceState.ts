// The main screen's state: the key personality, the layout with its
// restorer and library, toolbar preferences, account sync, the settings and
// backup dialogs' signals, and import.
import { createEffect, createSignal, on, onCleanup, onMount, untrack, type Accessor, type JSX } from "solid-js";
import { useKeyBindings, usePlatform } from "../commands/keyHooks";
import { apiFetch } from "../server/apiFetch";
import { readStorage } from "../storage/storage";
import { fetchServedPreferences } from "../commands/keymapPrefs";
import { putAccountLayouts, type PrefsFetch } from "./settings/accountPrefs";
import type { PanelId, ViewTool } from "./layout/layout";
import { parseToolbarPrefs, saveToolbarPrefs, TOOLBAR_STORAGE_KEY, type ToolbarPrefs } from "./settings/toolbarPrefs";
import { createWorkspaceLayout, type LayoutStorage } from "./layout/workspaceLayout";
import { createAssistantState } from "./assistant/chatCore";
import { exportWithHost } from "./inspectors/DeliverablesPanel";
import { createAutoOpen } from "./inspectors/transitionCardModel";
import { useSelectedTransition } from "./inspectors/TransitionCard";
import { createWorkspaceKeys } from "./workspaceKeys";
import type { NleStore } from "../store/types";
import type { HostExport } from "./header/WorkspaceHeader";
import type { ProjectBindingProps } from "./header/ProjectSwitcher";
import type { SettingsTab } from "./settings/SettingsDialog";

export interface WrenlyWorkspaceProps {
  store: NleStore;
  projectId?: string;
  hostProject?: ProjectBindingProps;
  assistant?: boolean;
  nativePopout?: (panel: string, onClosed: () => void) => void;
  hostExport?: HostExport;
  settingsExtras?: SettingsTab[];
  toolbarExtra?: () => JSX.Element;
  /** The preferences requests; the server link's fetch unless a test gives one. */
  fetch?: PrefsFetch;
}

function pageStorage(): LayoutStorage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function createWorkspaceState(props: WrenlyWorkspaceProps) {
  const store = props.store;
  const fetchPrefs: PrefsFetch = props.fetch ?? ((input, init) => apiFetch(input, init));

  // Personality and key overrides.
  const platform = usePlatform();
  const keys = createWorkspaceKeys(store, fetchPrefs, platform);
  const { handlers, shortcut } = keys;

  // Layout, library, view.
  const [programZoom, setProgramZoom] = createSignal(1);
  const ws = createWorkspaceLayout({
    storage: pageStorage(),
    put: (library) => putAccountLayouts(fetchPrefs, library),
    target: {
      playhead: store.playhead,
      scrubTo: (f) => store.scrubTo(f),
      tool: store.tool as Accessor<ViewTool>,
      setTool: (t) => store.setTool(t),
      snapping: store.snapping,
      setSnapping: (on) => store.setSnapping(on),
      segmentMode: store.segmentMode,
      setSegmentMode: (m) => store.setSegmentMode(m),
      zoom: store.zoom,
      setZoom: (z) => store.setZoom(z),
      scrollFrame: store.scrollFrame,
      setScrollFrame: (f) => store.setScrollFrame(f),
      programZoom,
      setProgramZoom,
      focusedPanel: store.focusedPanel,
      setFocusedPanel: (p) => store.setFocusedPanel(p),
      durationFrames: () => store.session.doc.durationFrames(),
    },
  });
  const layout = ws.layout;
  createEffect(on(store.docVersion, () => ws.restorer.documentChanged(), { defer: true }));

  // The store follows the layout's accent and timeline preferences.
  createEffect(() => store.setAccent(layout().accent));
  createEffect(() => store.setTimelinePrefs(layout().timeline));

  // Toolbar preferences.
  const [toolbarPrefs, setToolbarPrefsSignal] = createSignal<ToolbarPrefs>(parseToolbarPrefs(readStorage(TOOLBAR_STORAGE_KEY, null)));
  const setToolbarPrefs = (prefs: ToolbarPrefs) =>
    setToolbarPrefsSignal(saveToolbarPrefs(prefs, (key, text) => localStorage.setItem(key, text)));

  // Keys of the current personality.
  useKeyBindings(keys.bindings, handlers);

  // Unload.
  const onUnload = () => {
    ws.writeLocal();
    ws.manager.flush();
  };
  onMount(() => window.addEventListener("beforeunload", onUnload));
  onCleanup(() => {
    window.removeEventListener("beforeunload", onUnload);
    onUnload();
    ws.manager.dispose();
  });

  // Restore and account sync.
  onMount(() => {
    ws.restorer.restore(layout().view);
    void syncAccount();
  });
  const syncAccount = async () => {
    const data = await fetchServedPreferences(fetchPrefs);
    if (!data) return;
    keys.adoptAccount(data);
    ws.manager.adoptAccount("wrenlyLayouts" in data ? data.wrenlyLayouts : null);
  };

  // Settings hooks the dialog calls.
  const [settingsOpen, setSettingsOpen] = createSignal(false);
  // Mounted from the first opening on, so it keeps its tab and models between openings.
  const [settingsUsed, setSettingsUsed] = createSignal(false);
  createEffect(() => settingsOpen() && setSettingsUsed(true));
  const [backupRequest, setBackupRequest] = createSignal<string[] | null>(null);
  let binFileInput: HTMLInputElement | undefined;
  let layoutFileInput: HTMLInputElement | undefined;
  const layoutFiles = {
    native: store.native,
    liveLayout: ws.liveLayout,
    activeName: () => ws.manager.activeName(),
    loadFile: ws.loadFile,
    chooseFile: () => layoutFileInput?.click(),
  };
  const onImport = async () => {
    if (store.hasNativePlatform) return void store.pickAndImport();
    if (!(await store.pickAndImportLocal())) binFileInput?.click();
  };

  const exportMovie = () => exportWithHost(store, props.hostExport);

  // A transition that becomes selected opens a closed inspector once.
  const selectedTransition = useSelectedTransition(store);
  const autoOpen = createAutoOpen(() => ws.setPanel("color", { open: true }));
  createEffect(() =>
    autoOpen(
      selectedTransition() !== null,
      untrack(() => layout().panels.color.open),
    ),
  );

  // Regions.
  const panel = (id: PanelId) => layout().panels[id];
  const docked = (id: PanelId) => panel(id).open && panel(id).mode === "docked";
  const assistantState = createAssistantState();
  const sourceOpen = () => store.source.assetId() !== null;
  const sizes = () => layout().sizes;

  return {
    store,
    platform,
    keys,
    shortcut,
    ws,
    layout,
    programZoom,
    setProgramZoom,
    toolbarPrefs,
    setToolbarPrefs,
    settingsOpen,
    setSettingsOpen,
    settingsUsed,
    backupRequest,
    setBackupRequest,
    layoutFiles,
    onImport,
    exportMovie,
    panel,
    docked,
    assistantState,
    sourceOpen,
    sizes,
    binFileRef: (el: HTMLInputElement) => void (binFileInput = el),
    layoutFileRef: (el: HTMLInputElement) => void (layoutFileInput = el),
  };
}

export type WorkspaceState = ReturnType<typeof createWorkspaceState>;
