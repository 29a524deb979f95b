// The bin's toolbar: a new sub-bin, the cut count, backing up, the view and Import.
import { Show } from "solid-js";
import Plus from "lucide-solid/icons/plus";
import type { PlatformStyle } from "../../commands/display";
import { button, IconGlyph } from "../layout/PanelUi";
import { backupTitle, cutTitle } from "./binPanelModel";
import type { BinView } from "./binListState";

export interface BinToolbarProps {
  readOnly: boolean;
  cutCount: number;
  platform: PlatformStyle;
  /** What a backup would take; null when the panel offers no backup. */
  backup: { ids: string[]; fromSelection: boolean } | null;
  onBackup: (ids: string[]) => void;
  view: BinView;
  setView: (view: BinView) => void;
  importing: boolean;
  onNewBin: () => void;
  onImport: () => void;
}

export function BinToolbar(props: BinToolbarProps) {
  return (
    <div class="flex items-center gap-1 border-b border-white/5 px-2 py-1">
      <Show when={!props.readOnly}>
        <button
          type="button"
          class={button()}
          title="New sub-bin (inside the targeted bin when one is selected)"
          onClick={() => props.onNewBin()}
        >
          <span class="flex items-center gap-1">
            <IconGlyph text="＋" icon={Plus} />
            {" Bin"}
          </span>
        </button>
      </Show>
      <Show when={props.cutCount > 0}>
        <span class="rounded bg-accent-15 px-1.5 text-[11px] text-accent-soft" title={cutTitle(props.platform)}>
          {`${props.cutCount} cut`}
        </span>
      </Show>
      <Show when={!props.readOnly && props.backup && props.backup.ids.length > 0 && props.backup}>
        {(backup) => (
          <button
            type="button"
            class={button()}
            title={backupTitle(backup().ids.length, backup().fromSelection)}
            onClick={() => props.onBackup(backup().ids)}
          >
            {`☁ Back up ${backup().ids.length}`}
          </button>
        )}
      </Show>
      <span class="ml-auto flex gap-0.5">
        <button type="button" class={button(props.view === "list")} title="List view" onClick={() => props.setView("list")}>
          ☰
        </button>
        <button type="button" class={button(props.view === "thumbs")} title="Thumbnail view" onClick={() => props.setView("thumbs")}>
          ▦
        </button>
      </span>
      <Show when={!props.readOnly}>
        <button type="button" class={button(true)} disabled={props.importing} onClick={() => props.onImport()}>
          {props.importing ? "Importing…" : "Import"}
        </button>
      </Show>
    </div>
  );
}
