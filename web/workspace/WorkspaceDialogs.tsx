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
      <Show when={s.settingsUsed()}>
        <SettingsDialog
          open={s.settingsOpen}
          onClose={() => s.setSettingsOpen(false)}
          activePreset={() => s.store.profile().id}
          onSelectPreset={setProfile}
          accent={s.store.accent}
          onSelectAccent={(hex) => {
            s.store.setAccent(hex);
            s.ws.setAccent(hex);
          }}
          timelinePrefs={s.store.timelinePrefs}
          onSetTimelinePrefs={(prefs) => {
            s.store.setTimelinePrefs(prefs);
            s.ws.setTimelinePrefs(prefs);
          }}
          toolbarPrefs={s.toolbarPrefs}
          setToolbarPrefs={s.setToolbarPrefs}
          layouts={{
            list: () => s.ws.manager.library().layouts,
            active: () => s.ws.manager.library().active,
            onSwitch: (id) => s.ws.manager.switchTo(id),
            onCreate: (name) => {
              if (!s.ws.manager.create(name || "New layout", s.ws.layout()))
                showToast("You have 24 layouts — delete one to add another", "info");
            },
            onRename: (id, name) => s.ws.manager.rename(id, name),
            onRemove: (id) => s.ws.manager.remove(id),
          }}
          onSaveLayout={() => void saveLayoutToFile(s.layoutFiles)}
          onLoadLayout={() => void loadLayoutFromFile(s.layoutFiles)}
          onResetLayout={() => {
            s.ws.reset();
            showToast(`"${s.ws.manager.activeName() || DEFAULT_LAYOUT_NAME}" reset to the factory arrangement`, "success");
          }}
          keybindings={{ keymap: () => s.store.profile().id, overrides, setOverrides }}
          extraTabs={props.settingsExtras}
        />
      </Show>
      <Show when={props.projectId ? s.backupRequest() : null}>
        {(ids) => (
          <BackupDialog
            projectId={props.projectId!}
            clipCount={ids().length}
            current={s.store.backupFolderId()}
            accent={s.store.accent()}
            onCancel={() => s.setBackupRequest(null)}
            onChoose={(folderId, remember) => {
              const assetIds = ids();
              s.setBackupRequest(null);
              if (remember) s.store.setBackupFolderId(folderId);
              void s.store.backupToProject(assetIds, folderId);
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
          if (files.length) void s.store.importFiles(files);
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
          if (file) applyLoadedLayout(s.layoutFiles, file.name, await file.text());
        }}
      />
    </>
  );
}
