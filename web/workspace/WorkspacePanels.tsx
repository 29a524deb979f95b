// What each of the seven panels is: its title, floating size, focus, pop-out
// kind and content.
import type { Accessor, JSX } from "solid-js";
import { BinPanel } from "./bin/BinPanel";
import { PANEL_TITLES, type PanelId } from "./layout/layout";
import type { NleStore } from "../store";
import { ProgramMonitorView } from "./monitors/ProgramMonitorView";
import { SourceMonitorView } from "./monitors/SourceMonitorView";
import { InspectorStack } from "./inspectors/InspectorStack";
import { TrackHeaders } from "../timeline/TrackHeaders";
import { TimelineCanvas } from "../timeline/TimelineCanvas";
import { DeliverablesPanel, type HostExport } from "./inspectors/DeliverablesPanel";
import { AssistantPanel } from "./assistant/AssistantPanel";
import type { AssistantState } from "./assistant/chatCore";

export const PANEL_FLOAT_CLASS: Record<PanelId, string> = {
  bin: "w-[288px] h-[384px]",
  source: "w-[560px] h-[420px]",
  program: "w-[560px] h-[420px]",
  color: "w-[256px]",
  assistant: "w-[380px] h-[480px]",
  timeline: "w-[900px] h-[360px]",
  deliverables: "w-[360px] h-[420px]",
};

export const PANEL_FOCUS: Partial<Record<PanelId, "timeline" | "source">> = {
  source: "source",
  program: "timeline",
  timeline: "timeline",
  deliverables: "timeline",
};

export const NATIVE_POPOUT_PANELS: ReadonlySet<PanelId> = new Set(["bin", "source", "program", "color", "timeline"]);

export function panelTitle(id: PanelId, store: Pick<NleStore, "sequences" | "activeSequenceId">): string {
  if (id !== "timeline") return PANEL_TITLES[id];
  const active = store.activeSequenceId();
  const entry = active ? store.sequences().find((s) => s.id === active) : undefined;
  return entry ? `Timeline — ${entry.name}` : "Timeline";
}

export interface PanelContext {
  store: NleStore;
  programZoom: Accessor<number>;
  setProgramZoom: (z: number) => void;
  projectId?: string;
  /** The main window's chat; panel windows have none. */
  assistantState?: AssistantState;
  hostExport?: HostExport;
  shortcut: (commandId: string) => string;
  onImport: () => void;
  onBackup?: (assetIds: string[]) => void;
}

export function panelContents(id: PanelId, ctx: PanelContext): JSX.Element {
  switch (id) {
    case "program":
      return <ProgramMonitorView store={ctx.store} programZoom={ctx.programZoom} setProgramZoom={ctx.setProgramZoom} />;
    case "source":
      return <SourceMonitorView store={ctx.store} />;
    case "color":
      return <InspectorStack store={ctx.store} hintFor={ctx.shortcut} />;
    case "bin": {
      const store = ctx.store;
      return (
        <BinPanel
          store={store}
          onImport={ctx.onImport}
          onSelect={(id) => store.selectBinAsset(id)}
          onOpenSource={(id) => void store.source.open(id)}
          applyFolders={(state) => store.updateBinFolders(state)}
          renameAsset={(id, label) => store.renameBinAsset(id, label)}
          reconnectAsset={(id) => void store.reconnectAsset(id)}
          setLabelColor={(ids, label) => store.setBinLabelColor(ids, label)}
          onGoToFrame={(frame) => store.scrubTo(frame)}
          onEditMarker={(id) => store.setEditingMarker(id)}
          removeAssets={(ids) => store.removeBinAssets(ids)}
          onFileDrop={(files) => void store.importFiles(files)}
          sequences={store.sequences}
          activeSequenceId={store.activeSequenceId}
          onOpenSequence={(id) => void store.openSequence(id)}
          onBackup={ctx.onBackup}
        />
      );
    }
    case "timeline":
      return (
        <div class="flex h-full min-h-0 overflow-y-auto" data-testid="timeline-panel">
          <div class="flex min-h-full w-full items-start">
            <TrackHeaders store={ctx.store} />
            <div class="min-w-0 flex-1">
              <TimelineCanvas store={ctx.store} />
            </div>
          </div>
        </div>
      );
    case "deliverables":
      return <DeliverablesPanel store={ctx.store} hostExport={ctx.hostExport} />;
    case "assistant":
      return ctx.assistantState ? <AssistantPanel store={ctx.store} projectId={ctx.projectId} state={ctx.assistantState} /> : null;
  }
}
