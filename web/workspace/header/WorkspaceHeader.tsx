// The header row: switchers, tools, the export group, the panel toggles and
// the settings button.
import { createSignal, For, Match, onCleanup, onMount, Show, Switch, type Accessor, type JSX } from "solid-js";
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
import Download from "lucide-solid/icons/download";
import Camera from "lucide-solid/icons/camera";
import SlidersHorizontal from "lucide-solid/icons/sliders-horizontal";
import Sparkles from "lucide-solid/icons/sparkles";
import Settings from "lucide-solid/icons/settings";
import { modifierLabel, type PlatformStyle } from "../../commands/display";
import { HeaderButton, HeaderDivider } from "./HeaderButton";
import type { NleStore } from "../../store";
import type { HostExport } from "../inspectors/DeliverablesPanel";
import { EXPORT_TOOLTIP_HOST, EXPORT_TOOLTIP_PAGE, visibleToggleItems, visibleToolItems, type ToolbarPrefsLike } from "./toolbarItems";

export type { HostExport };

export interface WorkspaceHeaderProps {
  store: NleStore;
  prefs: Accessor<ToolbarPrefsLike>;
  platform: Accessor<PlatformStyle>;
  shortcut: (commandId: string) => string;
  assistant: boolean;
  hostExport?: HostExport;
  panelOpen: (id: "color" | "deliverables" | "assistant") => boolean;
  togglePanel: (id: "color" | "deliverables" | "assistant") => void;
  settingsOpen: Accessor<boolean>;
  openSettings: () => void;
  onExportMovie: () => void;
  leftExtra?: () => JSX.Element;
  toolbarExtra?: () => JSX.Element;
  exportMenu?: () => JSX.Element;
}

const VIEW_ONLY_TIP = "You can watch, scrub and export this sequence, but not change it. Ask a manager if you need to.";

export function WorkspaceHeader(props: WorkspaceHeaderProps) {
  const store = props.store;
  const state = () => ({
    readOnly: store.readOnly(),
    profileId: store.profile().id,
    prefs: props.prefs(),
    assistant: props.assistant,
  });
  const tools = () => visibleToolItems(state());
  const toggles = () => visibleToggleItems(state());
  // A header too full for one row first drops its shortcut hints, then the
  // panel toggles' labels, and only then wraps.
  const [compact, setCompact] = createSignal(0);
  const p = () => (compact() >= 1 ? { ...props.prefs(), showKeys: false } : props.prefs());
  const toggleP = () => (compact() >= 2 ? { ...p(), showIcons: true, showLabels: false } : p());
  let header: HTMLElement | undefined;
  let left: HTMLDivElement | undefined;
  let right: HTMLDivElement | undefined;
  const fit = () => {
    if (!header) return;
    setCompact(0);
    for (let level = 1; level <= 3 && header.scrollWidth > header.clientWidth + 1; level++) setCompact(level);
  };
  onMount(() => {
    if (typeof ResizeObserver === "undefined") return;
    // Refit on the next frame: changing the observed sizes inside the
    // observer's callback makes the browser report a loop.
    let queued = 0;
    const observer = new ResizeObserver(() => {
      if (!queued) queued = requestAnimationFrame(() => ((queued = 0), fit()));
    });
    onCleanup(() => cancelAnimationFrame(queued));
    for (const el of [header, left, right]) if (el) observer.observe(el);
    onCleanup(() => observer.disconnect());
  });
  const canUndo = () => (store.docVersion(), store.session.canUndo);
  const canRedo = () => (store.docVersion(), store.session.canRedo);
  const hasFrames = () => (store.docVersion(), store.session.doc.durationFrames() > 0);
  const exporting = () => store.exporting();
  const hostBusy = () => props.hostExport?.busy() ?? false;
  const trimTip = () =>
    `Trim tool — edge drags ripple, body drags slip (${modifierLabel("shift", props.platform())} slides), ${modifierLabel("cmdOrCtrl", props.platform())} rolls at a cut`;

  const tool = (id: string): JSX.Element => (
    <Switch>
      <Match when={id === "select"}>
        <HeaderButton
          icon={MousePointer2}
          label="Select"
          title="Selection tool"
          prefs={p()}
          shortcut={props.shortcut("timeline:select-tool")}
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
          shortcut={props.shortcut("timeline:blade-tool")}
          active={store.tool() === "blade"}
          onClick={() => store.setTool("blade")}
        />
      </Match>
      <Match when={id === "trim"}>
        <HeaderButton
          icon={UnfoldHorizontal}
          label="Trim"
          title={trimTip()}
          prefs={p()}
          shortcut={props.shortcut("timeline:trim-tool")}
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
          shortcut={props.shortcut("timeline:position-tool")}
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
          shortcut={props.shortcut("timeline:snapping-toggle")}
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
          shortcut={props.shortcut("timeline:add-transition")}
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
          shortcut={props.shortcut("timeline:undo")}
          disabled={!canUndo()}
          onClick={() => store.undo()}
        />
        <HeaderButton
          icon={Redo2}
          label="Redo"
          title="Redo"
          prefs={p()}
          shortcut={props.shortcut("timeline:redo")}
          disabled={!canRedo()}
          onClick={() => store.redo()}
        />
      </Match>
      <Match when={id === "export"}>
        <HeaderDivider />
        <Show
          when={exporting()}
          fallback={
            <>
              <HeaderButton
                icon={Download}
                label={hostBusy() ? "Rendering…" : "Export MP4"}
                title={props.hostExport ? EXPORT_TOOLTIP_HOST : EXPORT_TOOLTIP_PAGE}
                prefs={p()}
                testId="export-mp4"
                disabled={!hasFrames() || hostBusy()}
                class="bg-gradient-to-b from-[rgb(var(--sw-accent-strong-rgb))] to-[rgb(var(--sw-accent-rgb))] text-[var(--sw-accent-any-contrast)] hover:brightness-110"
                onClick={props.onExportMovie}
              />
              <HeaderButton
                icon={Camera}
                label="Still"
                title="Freeze the frame under the playhead to an image, at the format being previewed. The Markers panel does the same for every marked frame."
                prefs={p()}
                disabled={!hasFrames() || !store.exportStillFrames}
                onClick={() => store.exportStillFrames()}
              />
              {props.exportMenu?.()}
            </>
          }
        >
          {(progress) => (
            <>
              <span class="px-1 text-[12px] text-[rgb(var(--sw-accent-soft-rgb))]" data-testid="export-progress">
                {progress().phase}
                {progress().phase === "video" ? ` ${progress().frame ?? 0}/${progress().totalFrames}` : ""}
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
      </Match>
    </Switch>
  );

  const toggle = (id: string): JSX.Element => (
    <Switch>
      <Match when={id === "inspector"}>
        <HeaderButton
          icon={SlidersHorizontal}
          label="Inspector"
          title="Toggle the inspector (color / audio / transitions)"
          prefs={toggleP()}
          active={props.panelOpen("color")}
          onClick={() => props.togglePanel("color")}
        />
      </Match>
      <Match when={id === "deliverables"}>
        <HeaderButton
          icon={Download}
          label="Deliverables"
          title="Toggle deliverables (output formats + per-format framing)"
          prefs={toggleP()}
          active={props.panelOpen("deliverables")}
          onClick={() => props.togglePanel("deliverables")}
        />
      </Match>
      <Match when={id === "assistant"}>
        <HeaderButton
          icon={Sparkles}
          label="Assistant"
          title="Toggle the AI assistant"
          prefs={toggleP()}
          active={props.panelOpen("assistant")}
          onClick={() => props.togglePanel("assistant")}
        />
      </Match>
    </Switch>
  );

  return (
    <header
      ref={header}
      class="flex shrink-0 items-center gap-1 px-1 pb-2"
      classList={{ "flex-wrap": compact() >= 3 }}
      data-testid="workspace-header"
    >
      <div ref={left} class="flex shrink-0 items-center gap-1" classList={{ "flex-wrap": compact() >= 3 }}>
        <Show when={props.leftExtra}>{props.leftExtra!()}</Show>
        <Show when={store.readOnly()}>
          <span class="rounded bg-amber-500/15 px-2 py-1 text-[11px] font-medium text-amber-300" title={VIEW_ONLY_TIP}>
            View only
          </span>
        </Show>
        <For each={tools()}>{(id) => tool(id)}</For>
      </div>
      <div ref={right} class="ml-auto flex shrink-0 items-center gap-1">
        {props.toolbarExtra?.()}
        <For each={toggles()}>{(id) => toggle(id)}</For>
        <HeaderButton
          icon={Settings}
          label="Settings"
          title="Settings — editor, toolbar, workspace layout, assistant"
          prefs={{ ...p(), showIcons: true, showLabels: false, showKeys: false }}
          active={props.settingsOpen()}
          testId="open-settings"
          onClick={props.openSettings}
        />
      </div>
    </header>
  );
}
