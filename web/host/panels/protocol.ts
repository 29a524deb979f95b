// The events between the main window and the pop-out panel windows, and the
// plain rules both sides share.
import type { EditOp } from "../../ops/editOpSpec";
import type { EditPoint, Marks } from "../../model";
import type { LocalSnapshot } from "../../store/types";
import type { BinState } from "../../model/binState";
import type { PopoutPanel } from "../pageRoot";

export type { PopoutPanel };

export const MAIN_WINDOW_LABEL = "main";
const PANEL_PREFIX = "panel-";

export const PANEL_EVENTS = {
  state: "panel:state",
  selection: "panel:selection",
  seek: "panel:seek",
  transportCmd: "panel:transport-cmd",
  hello: "panel:hello",
  playhead: "panel:playhead",
  command: "panel:command",
  ops: "panel:ops",
  action: "panel:action",
} as const;

export const TRANSPORT_COMMANDS: ReadonlySet<string> = new Set([
  "timeline:play-pause",
  "timeline:play-forward",
  "timeline:play-reverse",
  "timeline:stop",
]);
export const SOURCE_MARK_COMMANDS: ReadonlySet<string> = new Set([
  "timeline:mark-in",
  "timeline:mark-out",
  "timeline:clear-in",
  "timeline:clear-out",
  "timeline:clear-marks",
]);

export const PANEL_WINDOW_SIZES: Record<PopoutPanel, { width: number; height: number }> = {
  program: { width: 960, height: 640 },
  source: { width: 960, height: 640 },
  bin: { width: 380, height: 640 },
  color: { width: 380, height: 480 },
  timeline: { width: 1100, height: 420 },
};

export function panelWindowLabel(panel: PopoutPanel): string {
  return PANEL_PREFIX + panel;
}

export function panelWindowUrl(panel: PopoutPanel): string {
  return `index.html?panel=${panel}`;
}

/** "main" or "panel-<name>" for one of the five panels: the only senders the main window obeys. */
export function isTrustedSender(label: string | undefined): boolean {
  if (label === MAIN_WINDOW_LABEL) return true;
  if (!label?.startsWith(PANEL_PREFIX)) return false;
  return (["program", "source", "bin", "color", "timeline"] as const).some((p) => label === PANEL_PREFIX + p);
}

export function panelWindowTitle(panel: PopoutPanel, sequenceName?: string | null): string {
  let name = panel[0].toUpperCase() + panel.slice(1);
  if (panel === "timeline" && sequenceName) name += ` — ${sequenceName}`;
  return `Splicewright — ${name}`;
}

export interface SourceState {
  assetId: string | null;
  marks: Marks;
}

export interface StatePayload {
  snapshot: LocalSnapshot;
  source: SourceState;
  /** The main window's addresses of service media (takes, project media), by take or media id. */
  mediaUrls?: Record<string, string>;
}

export interface SelectionPayload {
  clipIds: string[];
  editPoints: EditPoint[];
  binSelectedId: string | null;
  origin: string;
}

export interface OpsPayload {
  ops: EditOp[];
  opts?: { coalesce?: boolean };
}

export type PanelAction =
  | { action: "pick-import" }
  | { action: "bin-select"; assetId: string | null; origin: string }
  | { action: "source-open"; assetId: string }
  | { action: "append"; assetId: string }
  | { action: "bin-folders"; state: BinState }
  | { action: "bin-rename"; assetId: string; label: string }
  | { action: "bin-remove"; assetIds: string[] }
  | { action: "bin-label"; assetIds: string[]; labelId: string | null }
  | { action: "toggle-target"; trackId: string }
  | { action: "match-source"; clipId: string }
  | { action: "apply-selection"; clipIds: string[]; editPoints: EditPoint[]; origin: string }
  | { action: "source-marks"; assetId: string; marks: Marks }
  // Files dropped on a panel window, and reconnecting a missing file: the
  // main window imports and picks, so the project gets them.
  | { action: "import-paths"; paths: string[] }
  | { action: "bin-reconnect"; assetId: string };

interface MarkStore {
  source: { assetId(): string | null; marks(): Marks };
  setFocusedPanel(panel: "timeline" | "source"): void;
  dispatch(command: string): void;
}

/** Runs a mark command on the source monitor and gives the marks to send, or null when nothing is open. */
export function sourceMarkAction(store: MarkStore, command: string): Extract<PanelAction, { action: "source-marks" }> | null {
  const assetId = store.source.assetId();
  if (!SOURCE_MARK_COMMANDS.has(command) || assetId === null) return null;
  store.setFocusedPanel("source");
  store.dispatch(command);
  return { action: "source-marks", assetId, marks: { ...store.source.marks() } };
}

/** Marks from another window apply only while this monitor shows the same asset. */
export function applySourceMarks(
  source: { assetId(): string | null; applyMarks(marks: Marks): void },
  action: { assetId: string; marks: Marks },
): boolean {
  if (source.assetId() === null || source.assetId() !== action.assetId) return false;
  source.applyMarks(action.marks);
  return true;
}

export function sameSelection(
  a: { clipIds: string[]; editPoints: EditPoint[] },
  b: { clipIds: string[]; editPoints: EditPoint[] },
): boolean {
  return JSON.stringify([a.clipIds, a.editPoints]) === JSON.stringify([b.clipIds, b.editPoints]);
}
