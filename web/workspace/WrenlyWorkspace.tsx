// The editor's main screen: the header, the conflict banner and the seven
// panels in their regions, with the layout kept, restored and synced.
import { createEffect, createSignal, lazy, on, onCleanup, onMount, Show, untrack, type Accessor, type JSX } from "solid-js";
import { useKeyBindings, usePlatform } from "../commands/keyHooks";
import { handleKeyDown } from "../commands/keyEvents";
import { apiFetch } from "../server/apiFetch";
import type { NleStore } from "../store/types";
import { readStorage } from "../storage/storage";
import { accentCssVariables } from "../model/accents";
import { fetchServedPreferences } from "../commands/keymapPrefs";
import { putAccountLayouts, type PrefsFetch } from "./settings/accountPrefs";
import { ConflictBanner } from "./ConflictBanner";
import { FloatingPanel } from "./layout/FloatingPanel";
import { NO_SELECT_CLASS, PANEL_CLOSABLE, type PanelId, type ViewTool } from "./layout/layout";
import { WorkspaceRegions } from "./layout/WorkspaceRegions";
import { parseToolbarPrefs, saveToolbarPrefs, TOOLBAR_STORAGE_KEY, type ToolbarPrefs } from "./settings/toolbarPrefs";
import { createWorkspaceLayout, type LayoutStorage } from "./layout/workspaceLayout";
import { WorkspaceHeader, type HostExport } from "./header/WorkspaceHeader";
import { ProjectSwitcher, type ProjectBindingProps } from "./header/ProjectSwitcher";
import { SequenceSwitcher } from "./header/SequenceSwitcher";
import type { SettingsTab } from "./settings/SettingsDialog";
import { applyLoadedLayout, loadLayoutFromFile, saveLayoutToFile } from "./layout/layoutFiles";
import { showToast } from "../telemetry/toasts";
import { afterFirstPaint } from "./afterFirstPaint";
import { DEFAULT_LAYOUT_NAME } from "./layout/layoutLibrary";
import { createAssistantState } from "./assistant/chatCore";
import { exportWithHost } from "./inspectors/DeliverablesPanel";
import { MarkerEditor } from "./markers/MarkerEditor";
import { ProjectExportMenu } from "../export/ProjectExportMenu";
import { createAutoOpen } from "./inspectors/transitionCardModel";
import { useSelectedTransition } from "./inspectors/TransitionCard";
import { panelContents, panelTitle, PANEL_FLOAT_CLASS, PANEL_FOCUS, NATIVE_POPOUT_PANELS } from "./WorkspacePanels";
import { createWorkspaceKeys } from "./workspaceKeys";

export type { SettingsTab };

// Not part of the first picture: loaded when first opened.
const SettingsDialog = lazy(() => import("./settings/SettingsDialog").then((m) => ({ default: m.SettingsDialog })));
const BackupDialog = lazy(() => import("./bin/BackupDialog").then((m) => ({ default: m.BackupDialog })));
export type HostProject = ProjectBindingProps;

export interface WrenlyWorkspaceProps {
  store: NleStore;
  projectId?: string;
  hostProject?: HostProject;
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

export function WrenlyWorkspace(props: WrenlyWorkspaceProps) {
  const store = props.store;
  const fetchPrefs: PrefsFetch = props.fetch ?? ((input, init) => apiFetch(input, init));

  // Personality and key overrides.
  const platform = usePlatform();
  const keys = createWorkspaceKeys(store, fetchPrefs, platform);
  const { overrides, handlers, shortcut, setProfile, setOverrides } = keys;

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
  // Loaded before they are asked for, so they open without an empty first frame.
  onMount(() =>
    afterFirstPaint(() => {
      void SettingsDialog.preload();
      void BackupDialog.preload();
    }),
  );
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

  const frame = (id: PanelId) => (
    <FloatingPanel
      id={id}
      title={panelTitle(id, store)}
      state={panel(id)}
      setState={(patch) => ws.setPanel(id, patch)}
      // Built untracked, with the project-dependent values read lazily by the
      // panels: signing in or switching projects must not re-create a panel
      // (the bin would lose its selection and the monitors their canvases).
      render={() =>
        untrack(() =>
          panelContents(id, {
            store,
            programZoom,
            setProgramZoom,
            get projectId() {
              return props.projectId;
            },
            assistantState,
            hostExport: props.hostExport,
            shortcut,
            onImport: () => void onImport(),
            get onBackup() {
              return props.projectId && !store.readOnly() ? (ids: string[]) => setBackupRequest(ids) : undefined;
            },
          }),
        )
      }
      floatClass={PANEL_FLOAT_CLASS[id]}
      closable={PANEL_CLOSABLE[id]}
      accent={layout().accent}
      onFocus={PANEL_FOCUS[id] ? () => store.setFocusedPanel(PANEL_FOCUS[id]!) : undefined}
      onWindowKeyDown={(event) => handleKeyDown(event, keys.bindings(), handlers, event.target)}
      nativePopout={props.nativePopout && NATIVE_POPOUT_PANELS.has(id) ? (onClosed) => props.nativePopout!(id, onClosed) : undefined}
    />
  );

  return (
    <div
      class={`flex h-full min-h-0 flex-col ${NO_SELECT_CLASS}`}
      style={accentCssVariables(store.accent()) as unknown as JSX.CSSProperties}
      data-testid="workspace"
    >
      <WorkspaceHeader
        store={store}
        prefs={toolbarPrefs}
        platform={platform}
        shortcut={shortcut}
        assistant={props.assistant === true}
        hostExport={props.hostExport}
        panelOpen={(id) => panel(id).open}
        togglePanel={(id) => ws.togglePanel(id)}
        settingsOpen={settingsOpen}
        openSettings={() => setSettingsOpen(true)}
        onExportMovie={exportMovie}
        toolbarExtra={props.toolbarExtra}
        exportMenu={() => <ProjectExportMenu store={store} />}
        leftExtra={() => (
          <>
            <Show when={props.hostProject}>{(binding) => <ProjectSwitcher binding={binding()} />}</Show>
            <Show when={props.projectId}>
              <SequenceSwitcher store={store} />
            </Show>
            <Show when={props.hostProject || props.projectId}>
              <div class="mx-1 h-5 w-px bg-white/10" />
            </Show>
          </>
        )}
      />
      <Show when={store.saveStatus() === "conflict"}>
        <ConflictBanner store={store} />
      </Show>

      <WorkspaceRegions
        sizes={sizes}
        docked={docked}
        sourceOpen={sourceOpen}
        assistant={() => props.assistant === true}
        frame={frame}
        resize={(change) => ws.resize(change)}
        endResize={ws.endResize}
        onBottomMouseDown={() => store.setFocusedPanel("timeline")}
      />

      <MarkerEditor store={store} />
      <Show when={settingsUsed()}>
        <SettingsDialog
          open={settingsOpen}
          onClose={() => setSettingsOpen(false)}
          activePreset={() => store.profile().id}
          onSelectPreset={setProfile}
          accent={store.accent}
          onSelectAccent={(hex) => {
            store.setAccent(hex);
            ws.setAccent(hex);
          }}
          timelinePrefs={store.timelinePrefs}
          onSetTimelinePrefs={(prefs) => {
            store.setTimelinePrefs(prefs);
            ws.setTimelinePrefs(prefs);
          }}
          toolbarPrefs={toolbarPrefs}
          setToolbarPrefs={setToolbarPrefs}
          layouts={{
            list: () => ws.manager.library().layouts,
            active: () => ws.manager.library().active,
            onSwitch: (id) => ws.manager.switchTo(id),
            onCreate: (name) => {
              if (!ws.manager.create(name || "New layout", ws.layout()))
                showToast("You have 24 layouts — delete one to add another", "info");
            },
            onRename: (id, name) => ws.manager.rename(id, name),
            onRemove: (id) => ws.manager.remove(id),
          }}
          onSaveLayout={() => void saveLayoutToFile(layoutFiles)}
          onLoadLayout={() => void loadLayoutFromFile(layoutFiles)}
          onResetLayout={() => {
            ws.reset();
            showToast(`"${ws.manager.activeName() || DEFAULT_LAYOUT_NAME}" reset to the factory arrangement`, "success");
          }}
          keybindings={{ keymap: () => store.profile().id, overrides, setOverrides }}
          extraTabs={props.settingsExtras}
        />
      </Show>
      <Show when={props.projectId ? backupRequest() : null}>
        {(ids) => (
          <BackupDialog
            projectId={props.projectId!}
            clipCount={ids().length}
            current={store.backupFolderId()}
            accent={store.accent()}
            onCancel={() => setBackupRequest(null)}
            onChoose={(folderId, remember) => {
              const assetIds = ids();
              setBackupRequest(null);
              if (remember) store.setBackupFolderId(folderId);
              void store.backupToProject(assetIds, folderId);
            }}
          />
        )}
      </Show>
      <input
        ref={binFileInput}
        type="file"
        multiple
        hidden
        accept="video/mp4,video/quicktime,video/webm,.mp4,.mov,.m4v,.webm"
        onChange={(e) => {
          const files = [...(e.currentTarget.files ?? [])];
          e.currentTarget.value = "";
          if (files.length) void store.importFiles(files);
        }}
      />
      <input
        ref={layoutFileInput}
        type="file"
        hidden
        accept="application/json,.json"
        onChange={async (e) => {
          const file = e.currentTarget.files?.[0];
          e.currentTarget.value = "";
          if (file) applyLoadedLayout(layoutFiles, file.name, await file.text());
        }}
      />

      {/* Frames that float or live in a window render themselves elsewhere. */}
      {(["bin", "source", "program", "color", "timeline", "deliverables", "assistant"] as PanelId[]).map((id) => (
        <Show when={!docked(id) && (id !== "source" || sourceOpen()) && (id !== "assistant" || props.assistant)}>{frame(id)}</Show>
      ))}
    </div>
  );
}
