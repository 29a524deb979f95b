// The workspace layout record and its text form, which is both the layout
// file the user saves and loads and the copy kept in the page's storage.
import { reportError } from "../../telemetry/reportError";
import { parseTimelinePrefs, defaultTimelinePrefs } from "../../timeline/prefs";
import type { TimelinePrefs } from "../../store/ports";
import { roundHalfUp } from "../../model/rational";
import { MAX_ZOOM, MIN_ZOOM } from "../../store/view";
import { accentOrDefault, DEFAULT_ACCENT } from "../../model/accents";

export const PANEL_IDS = ["bin", "source", "program", "color", "timeline", "deliverables", "assistant"] as const;
export type PanelId = (typeof PANEL_IDS)[number];

export type PanelMode = "docked" | "floating" | "windowed";

export interface PanelState {
  mode: PanelMode;
  x: number;
  y: number;
  open: boolean;
}

export interface PanelSizes {
  binWidth: number;
  monitorSplit: number;
  timelineHeight: number;
  inspectorWidth: number;
  assistantWidth: number;
  deliverablesWidth: number;
}

export type ViewTool = "select" | "blade" | "trim" | "position";
export type ViewSegmentMode = "off" | "splice" | "overwrite";

export interface ViewState {
  playhead: number;
  tool: ViewTool;
  snapping: boolean;
  segmentMode: ViewSegmentMode;
  zoom: number;
  scrollFrame: number;
  programZoom: number;
  focusedPanel: "timeline" | "source";
}

export interface WorkspaceLayout {
  panels: Record<PanelId, PanelState>;
  sizes: PanelSizes;
  accent: string;
  timeline: TimelinePrefs;
  view: ViewState;
}

export interface LayoutFile {
  v: 1;
  kind: "splicewright-layout";
  panels: Record<string, PanelState>;
  sizes: PanelSizes;
  accent: string;
  timeline: TimelinePrefs;
  view: ViewState;
}

export const LAYOUT_KIND = "splicewright-layout";
export const LAYOUT_STORAGE_KEY = "tolvo-wrenly-layout";
export const LAYOUTS_STORAGE_KEY = "tolvo-wrenly-layouts";

/** Panel text stays unselectable, except inside inputs and text areas. */
export const NO_SELECT_CLASS = "select-none [&_input]:select-text [&_textarea]:select-text [&_[contenteditable=true]]:select-text";

export const PANEL_TITLES: Record<PanelId, string> = {
  bin: "Project Bin",
  source: "Source Monitor",
  program: "Program",
  color: "Inspector",
  timeline: "Timeline",
  deliverables: "Deliverables",
  assistant: "Assistant",
};

const OPEN_BY_DEFAULT: Record<PanelId, boolean> = {
  bin: true,
  source: true,
  program: true,
  color: false,
  timeline: true,
  deliverables: false,
  assistant: false,
};

export const PANEL_CLOSABLE: Record<PanelId, boolean> = {
  bin: false,
  source: false,
  program: false,
  color: true,
  timeline: false,
  deliverables: true,
  assistant: true,
};

export const DEFAULT_PANEL_SIZES: Readonly<PanelSizes> = Object.freeze({
  binWidth: 256,
  monitorSplit: 0.5,
  timelineHeight: 280,
  inspectorWidth: 272,
  assistantWidth: 340,
  deliverablesWidth: 260,
});

const SIZE_LIMITS: Record<keyof PanelSizes, [number, number]> = {
  binWidth: [180, 560],
  monitorSplit: [0.2, 0.8],
  timelineHeight: [140, 800],
  inspectorWidth: [220, 480],
  assistantWidth: [260, 560],
  deliverablesWidth: [220, 520],
};

const SIZE_KEYS = Object.keys(SIZE_LIMITS) as (keyof PanelSizes)[];

export const DEFAULT_VIEW_STATE: Readonly<ViewState> = Object.freeze({
  playhead: 0,
  tool: "select",
  snapping: true,
  segmentMode: "off",
  zoom: 2,
  scrollFrame: 0,
  programZoom: 1,
  focusedPanel: "timeline",
});

export function defaultLayout(): WorkspaceLayout {
  const panels = {} as Record<PanelId, PanelState>;
  PANEL_IDS.forEach((id, i) => {
    panels[id] = { mode: "docked", x: 80 + 32 * i, y: 96 + 32 * i, open: OPEN_BY_DEFAULT[id] };
  });
  return {
    panels,
    sizes: { ...DEFAULT_PANEL_SIZES },
    accent: DEFAULT_ACCENT,
    timeline: defaultTimelinePrefs(),
    view: { ...DEFAULT_VIEW_STATE },
  };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function clampPanelSizes(sizes: Partial<PanelSizes>): PanelSizes {
  const out = {} as PanelSizes;
  for (const key of SIZE_KEYS) {
    const [lo, hi] = SIZE_LIMITS[key];
    const given = sizes[key];
    out[key] = clamp(typeof given === "number" ? given : DEFAULT_PANEL_SIZES[key], lo, hi);
  }
  return out;
}

export function clampPanelPosition(x: number, y: number, windowWidth: number, windowHeight: number): { x: number; y: number } {
  return { x: clamp(x, 0, Math.max(0, windowWidth - 120)), y: clamp(y, 0, Math.max(0, windowHeight - 40)) };
}

// ---- View state ----

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

// Rounded before the clamp: floor(v + 0.5) near 2^53 lands on 2^53 itself.
function frameField(v: unknown): number {
  return isFiniteNumber(v) ? clamp(roundHalfUp(v), 0, Number.MAX_SAFE_INTEGER) : 0;
}

function oneOf<T extends string>(value: unknown, options: readonly T[], fallback: T): T {
  return typeof value === "string" && (options as readonly string[]).includes(value) ? (value as T) : fallback;
}

export function parseViewState(value: unknown): ViewState {
  const v = isObject(value) ? value : {};
  return {
    playhead: frameField(v.playhead),
    tool: oneOf(v.tool, ["select", "blade", "trim", "position"] as const, "select"),
    snapping: typeof v.snapping === "boolean" ? v.snapping : true,
    segmentMode: oneOf(v.segmentMode, ["off", "splice", "overwrite"] as const, "off"),
    zoom: isFiniteNumber(v.zoom) ? clamp(v.zoom, MIN_ZOOM, MAX_ZOOM) : 2,
    scrollFrame: frameField(v.scrollFrame),
    programZoom: clamp(isFiniteNumber(v.programZoom) ? v.programZoom : 1, 0.25, 8),
    focusedPanel: oneOf(v.focusedPanel, ["timeline", "source"] as const, "timeline"),
  };
}

// ---- Text form ----

function validPanelState(v: unknown): v is PanelState {
  return (
    isObject(v) &&
    (v.mode === "docked" || v.mode === "floating" || v.mode === "windowed") &&
    isFiniteNumber(v.x) &&
    isFiniteNumber(v.y) &&
    typeof v.open === "boolean"
  );
}

function validShape(v: unknown): v is Record<string, unknown> & { panels: Record<string, unknown> } {
  if (!isObject(v) || v.v !== 1 || v.kind !== LAYOUT_KIND || !isObject(v.panels)) return false;
  if (!Object.values(v.panels).every(validPanelState)) return false;
  if (v.sizes !== undefined) {
    const s = v.sizes;
    if (!isObject(s)) return false;
    if (!isFiniteNumber(s.binWidth) || !isFiniteNumber(s.monitorSplit) || !isFiniteNumber(s.timelineHeight)) return false;
    for (const key of ["inspectorWidth", "assistantWidth", "deliverablesWidth"]) {
      if (s[key] !== undefined && !isFiniteNumber(s[key])) return false;
    }
  }
  if (v.accent !== undefined && typeof v.accent !== "string") return false;
  return true;
}

export function layoutFromJson(value: unknown): WorkspaceLayout | null {
  if (!validShape(value)) return null;
  const layout = defaultLayout();
  for (const id of PANEL_IDS) {
    const p = value.panels[id] as PanelState | undefined;
    if (!p) continue;
    layout.panels[id] = { mode: p.mode === "windowed" ? "floating" : p.mode, x: p.x, y: p.y, open: p.open };
  }
  if (value.sizes !== undefined) layout.sizes = clampPanelSizes(value.sizes as Partial<PanelSizes>);
  if (value.accent !== undefined) layout.accent = accentOrDefault(value.accent);
  layout.timeline = parseTimelinePrefs(value.timeline, value.trackContent);
  layout.view = parseViewState(value.view);
  return layout;
}

export function parseLayout(text: string): WorkspaceLayout | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    reportError(error, { operation: "panel-layout.parseLayout" });
    return null;
  }
  return layoutFromJson(value);
}

export function layoutToFile(layout: WorkspaceLayout): LayoutFile {
  const panels: Record<string, PanelState> = {};
  for (const id of PANEL_IDS) {
    const p = layout.panels[id];
    panels[id] = { mode: p.mode, x: p.x, y: p.y, open: p.open };
  }
  const s = layout.sizes;
  const t = layout.timeline;
  const v = layout.view;
  return {
    v: 1,
    kind: LAYOUT_KIND,
    panels,
    sizes: {
      binWidth: s.binWidth,
      monitorSplit: s.monitorSplit,
      timelineHeight: s.timelineHeight,
      inspectorWidth: s.inspectorWidth,
      assistantWidth: s.assistantWidth,
      deliverablesWidth: s.deliverablesWidth,
    },
    accent: layout.accent,
    timeline: {
      videoStyle: t.videoStyle,
      audioStyle: t.audioStyle,
      clipNames: t.clipNames,
      trackHeights: { video: t.trackHeights.video, audio: t.trackHeights.audio },
      scrubAudio: t.scrubAudio,
    },
    view: {
      playhead: v.playhead,
      tool: v.tool,
      snapping: v.snapping,
      segmentMode: v.segmentMode,
      zoom: v.zoom,
      scrollFrame: v.scrollFrame,
      programZoom: v.programZoom,
      focusedPanel: v.focusedPanel,
    },
  };
}

export function layoutToText(layout: WorkspaceLayout): string {
  return JSON.stringify(layoutToFile(layout), null, 2);
}

export function withView(layout: WorkspaceLayout, view: ViewState): WorkspaceLayout {
  return { ...layout, view: { ...view } };
}

/** The layout's file name: the name with path and reserved characters made dashes. */
export function layoutFileName(name: string): string {
  return name.replace(/[\\/:*?"<>|]+/g, "-") + ".json";
}
