// The main screen's dialogs and hidden file pickers: settings (mounted from
// its first opening on), backup to the project, and the bin's and layout's
// file inputs.
import { lazy, onMount, Show } from "solid-js";
import { showToast } from "../telemetry/toasts";
import { afterFirstPaint } from "./afterFirstPaint";
import { applyLoadedLayout, loadLayoutFromFile, saveLayoutToFile } from "./layout/layoutFiles";
import { DEFAULT_LAYOUT_NAME } from "./layout/layoutLibrary";
import type { SettingsTab } from "./settings/SettingsDialog";
import type { WorkspaceState } from "./workspaceState";

// Not part of the first picture: loaded when first opened.
const SettingsDialog = lazy(() => import("./settings/SettingsDialog").then((m) => ({ default: m.SettingsDialog })));
const BackupDialog = lazy(() => import("./bin/BackupDialog").then((m) => ({ default: m.BackupDialog })));

export function WorkspaceDialogs(props: { state: WorkspaceState; projectId?: string; settingsExtras?: SettingsTab[] }) {
  const s = props.state;
  const {
    store,
    ws,
    layoutFiles,
    toolbarPrefs,
    setToolbarPrefs,
    settingsOpen,
    setSettingsOpen,
    settingsUsed,
    backupRequest,
    setBackupRequest,
  } = s;
  const { overrides, setProfile, setOverrides } = s.keys;
  // Loaded before they are asked for, so they open without an empty first frame.
  onMount(() =>
    afterFirstPaint(() => {
      void SettingsDialog.preload();
      void BackupDialog.preload();
    }),
  );
  return (
    <>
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
        ref={s.binFileRef}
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
        ref={s.layoutFileRef}
        type="file"
        hidden
        accept="application/json,.json"
        onChange={async (e) => {
          const file = e.currentTarget.files?.[0];
          e.currentTarget.value = "";
          if (file) applyLoadedLayout(layoutFiles, file.name, await file.text());
        }}
      />
    </>
  );
}
