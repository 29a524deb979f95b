// One tool group of the header row, by its id: the edit tools, the segment
// modes, snapping, transitions, undo and redo, and the export group.
import { Match, Switch, type JSX } from "solid-js";
import MousePointer2 from "lucide-solid/icons/mouse-pointer-2";
import Scissors from "lucide-solid/icons/scissors";
import UnfoldHorizontal from "lucide-solid/icons/arrows-from-axis-dashed-vertical";
import Move from "lucide-solid/icons/move";
import ArrowLeftToLine from "lucide-solid/icons/arrow-left-to-line";
import ArrowRightToLine from "lucide-solid/icons/arrow-right-to-line";
import Magnet from "lucide-solid/icons/magnet";
import Blend from "lucide-solid/icons/blend";
import Undo2 from "lucide-solid/icons/undo-2";
import Redo2 from "lucide-solid/icons/redo-2";
import { HeaderButton, HeaderDivider } from "./HeaderButton";
import { trimTip } from "./workspaceHeaderModel";
import { HeaderExportGroup } from "./HeaderExportGroup";
import type { WorkspaceHeaderProps, WorkspaceHeaderState } from "./workspaceHeaderState";

export function HeaderTool(props: { id: string; header: WorkspaceHeaderProps; state: WorkspaceHeaderState }): JSX.Element {
  const store = props.header.store;
  const id = props.id;
  const p = () => props.state.toolPrefs();
  const { canUndo, canRedo } = props.state;
  return (
    <Switch>
      <Match when={id === "select"}>
        <HeaderButton
          icon={MousePointer2}
          label="Select"
          title="Selection tool"
          prefs={p()}
          shortcut={props.header.shortcut("timeline:select-tool")}
          active={store.tool() === "select"}
          onClick={() => store.setTool("select")}
        />
      </Match>
      <Match when={id === "blade"}>
        <HeaderButton
          icon={Scissors}
          label="Blade"
          title="Blade tool"
          prefs={p()}
          shortcut={props.header.shortcut("timeline:blade-tool")}
          active={store.tool() === "blade"}
          onClick={() => store.setTool("blade")}
        />
      </Match>
      <Match when={id === "trim"}>
        <HeaderButton
          icon={UnfoldHorizontal}
          label="Trim"
          title={trimTip(props.header.platform())}
          prefs={p()}
          shortcut={props.header.shortcut("timeline:trim-tool")}
          active={store.tool() === "trim"}
          onClick={() => store.dispatch("timeline:trim-tool")}
        />
      </Match>
      <Match when={id === "position"}>
        <HeaderButton
          icon={Move}
          label="Position"
          title="Position tool — drags overwrite and leave gaps (magnetism off)"
          prefs={p()}
          shortcut={props.header.shortcut("timeline:position-tool")}
          active={store.tool() === "position"}
          onClick={() => store.dispatch("timeline:position-tool")}
        />
      </Match>
      <Match when={id === "segment-modes"}>
        <HeaderDivider />
        <HeaderButton
          icon={ArrowLeftToLine}
          label="Splice"
          title="Segment mode: extract/splice (yellow) — drags close the gap behind and splice in at the landing"
          prefs={p()}
          active={store.segmentMode() === "splice"}
          activeClass="bg-yellow-400 text-black"
          class="bg-white/[0.04] text-yellow-400 hover:bg-white/[0.08]"
          onClick={() => store.dispatch("timeline:segment-mode-splice")}
        />
        <HeaderButton
          icon={ArrowRightToLine}
          label="Overwrite"
          title="Segment mode: lift/overwrite (red) — drags leave a gap behind and overwrite at the landing"
          prefs={p()}
          active={store.segmentMode() === "overwrite"}
          activeClass="bg-red-500 text-white"
          class="bg-white/[0.04] text-red-400 hover:bg-white/[0.08]"
          onClick={() => store.dispatch("timeline:segment-mode-lift")}
        />
      </Match>
      <Match when={id === "snap"}>
        <HeaderButton
          icon={Magnet}
          label="Snap"
          title="Toggle snapping — clips, trims, the playhead and the blade land on cuts, markers and the playhead"
          prefs={p()}
          shortcut={props.header.shortcut("timeline:snapping-toggle")}
          active={store.snapping()}
          onClick={() => store.dispatch("timeline:snapping-toggle")}
        />
      </Match>
      <Match when={id === "transition"}>
        <HeaderButton
          icon={Blend}
          label="Transition"
          title="Add a transition at the selected cut, or the nearest cut to the playhead"
          prefs={p()}
          shortcut={props.header.shortcut("timeline:add-transition")}
          onClick={() => store.dispatch("timeline:add-transition")}
        />
      </Match>
      <Match when={id === "undo-redo"}>
        <HeaderDivider />
        <HeaderButton
          icon={Undo2}
          label="Undo"
          title="Undo"
          prefs={p()}
          shortcut={props.header.shortcut("timeline:undo")}
          disabled={!canUndo()}
          onClick={() => store.undo()}
        />
        <HeaderButton
          icon={Redo2}
          label="Redo"
          title="Redo"
          prefs={p()}
          shortcut={props.header.shortcut("timeline:redo")}
          disabled={!canRedo()}
          onClick={() => store.redo()}
        />
      </Match>
      <Match when={id === "export"}>
        <HeaderExportGroup header={props.header} state={props.state} />
      </Match>
    </Switch>
  );
}
