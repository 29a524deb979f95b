// The editor's main screen: the header, the conflict banner and the seven
// panels in their regions, with the layout kept, restored and synced.
import { Show, untrack, type JSX } from "solid-js";
import { handleKeyDown } from "../commands/keyEvents";
import { accentCssVariables } from "../model/accents";
import { ConflictBanner } from "./ConflictBanner";
import { FloatingPanel } from "./layout/FloatingPanel";
import { NO_SELECT_CLASS, PANEL_CLOSABLE, type PanelId } from "./layout/layout";
import { WorkspaceRegions } from "./layout/WorkspaceRegions";
import { WorkspaceHeader } from "./header/WorkspaceHeader";
import { ProjectSwitcher } from "./header/ProjectSwitcher";
import { SequenceSwitcher } from "./header/SequenceSwitcher";
import type { SettingsTab } from "./settings/SettingsDialog";
import { MarkerEditor } from "./markers/MarkerEditor";
import { ProjectExportMenu } from "../export/ProjectExportMenu";
import { panelContents, panelTitle, PANEL_FLOAT_CLASS, PANEL_FOCUS, NATIVE_POPOUT_PANELS } from "./WorkspacePanels";
import { WorkspaceDialogs } from "./WorkspaceDialogs";
import { createWorkspaceState, type WrenlyWorkspaceProps } from "./workspaceState";

export type { WrenlyWorkspaceProps };

export type { SettingsTab };

export function WrenlyWorkspace(props: WrenlyWorkspaceProps) {
  const s = createWorkspaceState(props);
  const { store, platform, keys, shortcut, ws, layout, programZoom, setProgramZoom, toolbarPrefs, settingsOpen, setSettingsOpen } = s;
  const { onImport, exportMovie, panel, docked, assistantState, sourceOpen, sizes, setBackupRequest } = s;
  const handlers = keys.handlers;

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
      <WorkspaceDialogs state={s} projectId={props.projectId} settingsExtras={props.settingsExtras} />

      {/* Frames that float or live in a window render themselves elsewhere. */}
      {(["bin", "source", "program", "color", "timeline", "deliverables", "assistant"] as PanelId[]).map((id) => (
        <Show when={!docked(id) && (id !== "source" || sourceOpen()) && (id !== "assistant" || props.assistant)}>{frame(id)}</Show>
      ))}
    </div>
  );
}
