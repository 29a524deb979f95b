// What each of the seven panels is: its title, floating size, focus, pop-out
// kind and content.
import type { Accessor, JSX } from "solid-js";
import { EmptyPanel } from "./EmptyPanel";
import { PANEL_TITLES, type PanelId } from "./layout";
import type { WorkspaceStore } from "./storeExtras";
import { ProgramMonitorView } from "./panels/ProgramMonitorView";
import { SourceMonitorView } from "./panels/SourceMonitorView";
import { InspectorStack } from "./panels/InspectorStack";
import { TimelinePanel } from "../timeline/TimelinePanel";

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

export function panelTitle(id: PanelId, store: Pick<WorkspaceStore, "sequences" | "activeSequenceId">): string {
  if (id !== "timeline") return PANEL_TITLES[id];
  const active = store.activeSequenceId();
  const entry = active ? store.sequences().find((s) => s.id === active) : undefined;
  return entry ? `Timeline — ${entry.name}` : "Timeline";
}

export interface PanelContext {
  store: WorkspaceStore;
  programZoom: Accessor<number>;
  setProgramZoom: (z: number) => void;
  projectId?: string;
}

export function panelContents(id: PanelId, ctx: PanelContext): JSX.Element {
  switch (id) {
    case "program":
      return <ProgramMonitorView store={ctx.store} programZoom={ctx.programZoom} setProgramZoom={ctx.setProgramZoom} />;
    case "source":
      return <SourceMonitorView store={ctx.store} />;
    case "color":
      return <InspectorStack store={ctx.store} />;
    case "bin":
      return <EmptyPanel title="Project Bin" note="No footage yet" />;
    case "timeline":
      return <TimelinePanel store={ctx.store} />;
    case "deliverables":
      return <EmptyPanel title="Deliverables" />;
    case "assistant":
      return <EmptyPanel title="Assistant" />;
  }
}
