// The header row's export group: "Export MP4", the still and the export menu,
// or the running export's progress and its cancel button.
import { Show } from "solid-js";
import Camera from "lucide-solid/icons/camera";
import Download from "lucide-solid/icons/download";
import { HeaderButton, HeaderDivider } from "./HeaderButton";
import { EXPORT_TOOLTIP_HOST, EXPORT_TOOLTIP_PAGE } from "./toolbarItems";
import { progressText } from "./workspaceHeaderModel";
import type { WorkspaceHeaderProps, WorkspaceHeaderState } from "./workspaceHeaderState";

export function HeaderExportGroup(props: { header: WorkspaceHeaderProps; state: WorkspaceHeaderState }) {
  const store = props.header.store;
  const p = () => props.state.toolPrefs();
  const { hasFrames, exporting, hostBusy } = props.state;
  return (
    <>
      <HeaderDivider />
      <Show
        when={exporting()}
        fallback={
          <>
            <HeaderButton
              icon={Download}
              label={hostBusy() ? "Rendering…" : "Export MP4"}
              title={props.header.hostExport ? EXPORT_TOOLTIP_HOST : EXPORT_TOOLTIP_PAGE}
              prefs={p()}
              testId="export-mp4"
              disabled={!hasFrames() || hostBusy()}
              class="bg-gradient-to-b from-[rgb(var(--sw-accent-strong-rgb))] to-[rgb(var(--sw-accent-rgb))] text-[var(--sw-accent-any-contrast)] hover:brightness-110"
              onClick={props.header.onExportMovie}
            />
            <HeaderButton
              icon={Camera}
              label="Still"
              title="Freeze the frame under the playhead to an image, at the format being previewed. The Markers panel does the same for every marked frame."
              prefs={p()}
              disabled={!hasFrames() || !store.exportStillFrames}
              onClick={() => store.exportStillFrames()}
            />
            {props.header.exportMenu?.()}
          </>
        }
      >
        {(progress) => (
          <>
            <span class="px-1 text-[12px] text-[rgb(var(--sw-accent-soft-rgb))]" data-testid="export-progress">
              {progressText(progress())}
            </span>
            <HeaderButton
              label="Cancel"
              title="Cancel"
              prefs={{ ...p(), showIcons: false, showLabels: true }}
              onClick={() => store.cancelExport()}
            />
          </>
        )}
      </Show>
    </>
  );
}
