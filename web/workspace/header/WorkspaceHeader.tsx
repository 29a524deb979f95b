// The header row: switchers, tools, the export group, the panel toggles and
// the settings button.
import { For, Match, Show, Switch, type JSX } from "solid-js";
import Download from "lucide-solid/icons/download";
import SlidersHorizontal from "lucide-solid/icons/sliders-horizontal";
import Sparkles from "lucide-solid/icons/sparkles";
import Settings from "lucide-solid/icons/settings";
import { HeaderButton } from "./HeaderButton";
import { HeaderTool } from "./HeaderTool";
import type { HostExport } from "../inspectors/DeliverablesPanel";
import { visibleToggleItems, visibleToolItems } from "./toolbarItems";
import { createWorkspaceHeaderState, type WorkspaceHeaderProps } from "./workspaceHeaderState";

export type { HostExport, WorkspaceHeaderProps };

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
  const header = createWorkspaceHeaderState(store, props.prefs, () => props.hostExport);
  const compact = header.compact;
  const toggleP = header.togglePrefs;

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
      ref={header.headerRef}
      class="flex shrink-0 items-center gap-1 px-1 pb-2"
      classList={{ "flex-wrap": compact() >= 3 }}
      data-testid="workspace-header"
    >
      <div ref={header.observe} class="flex shrink-0 items-center gap-1" classList={{ "flex-wrap": compact() >= 3 }}>
        <Show when={props.leftExtra}>{props.leftExtra!()}</Show>
        <Show when={store.readOnly()}>
          <span class="rounded bg-amber-500/15 px-2 py-1 text-[11px] font-medium text-amber-300" title={VIEW_ONLY_TIP}>
            View only
          </span>
        </Show>
        <For each={tools()}>{(id) => <HeaderTool id={id} header={props} state={header} />}</For>
      </div>
      <div ref={header.observe} class="ml-auto flex shrink-0 items-center gap-1">
        {props.toolbarExtra?.()}
        <For each={toggles()}>{(id) => toggle(id)}</For>
        <HeaderButton
          icon={Settings}
          label="Settings"
          title="Settings — editor, toolbar, workspace layout, assistant"
          prefs={{ ...header.toolPrefs(), showIcons: true, showLabels: false, showKeys: false }}
          active={props.settingsOpen()}
          testId="open-settings"
          onClick={props.openSettings}
        />
      </div>
    </header>
  );
}
