// What the editor store hands the dispatcher. State is read through
// functions so the dispatcher always sees the store's current values.
import type { EditOp, EditResult } from "../ops";
import type { ClipboardPayload } from "../ops";
import type { Marks, MediaPool, Selection, SequenceDoc } from "../model";
import type { EditorBehavior, SegmentMode } from "./behavior";

export type Tool = "select" | "blade" | "trim" | "position";
export type FocusedPanel = "timeline" | "source";
export type ToastType = "error" | "info";

export interface TargetTracks {
  video: string | null;
  audio: string | null;
}

/** The source monitor as the commands see it. */
export interface SourceMonitorContext {
  assetId: () => string | null;
  /** Its one-clip document, or null. */
  doc: () => SequenceDoc | null;
  playhead: () => number;
  playing: () => boolean;
  playRate: () => number;
  marks: () => Marks;
  setMarks: (marks: Marks) => void;
  /** Kept within [0, duration − 1] by the monitor. */
  scrubTo: (frame: number) => void;
  togglePlay: () => void;
  shuttle: (rate: number) => void;
  /** Closes the monitor and gives the focus back to the timeline. */
  close: () => void;
}

export interface CommandContext {
  doc: () => SequenceDoc;
  pool: MediaPool;
  labelOf: (assetId: string) => string | null;

  playhead: () => number;
  playing: () => boolean;
  /** 0 when paused, 1 after a plain play, the shuttle rate while shuttling. */
  playRate: () => number;
  scrubTo: (frame: number) => void;
  togglePlay: () => void;
  shuttle: (rate: number) => void;

  /** Pixels per frame; the store clamps it. */
  zoom: () => number;
  setZoom: (zoom: number) => void;
  viewportWidth: () => number;
  setScrollFrame: (frame: number) => void;
  fitIfOverflow: () => void;

  selection: () => Selection;
  setSelection: (selection: Selection) => void;
  marks: () => Marks;
  editMarker: (markerId: string) => void;
  clipboard: () => ClipboardPayload | null;
  setClipboard: (payload: ClipboardPayload | null) => void;
  targetTracks: () => TargetTracks;
  setTargetTracks: (targets: TargetTracks) => void;

  tool: () => Tool;
  setTool: (tool: Tool) => void;
  snapping: () => boolean;
  setSnapping: (on: boolean) => void;
  segmentMode: () => SegmentMode;
  setSegmentMode: (mode: SegmentMode) => void;
  behavior: () => EditorBehavior;

  /** One undo step, all or nothing; never throws for a refused operation. */
  runOps: (ops: EditOp[]) => EditResult;
  undo: () => void;
  redo: () => void;

  selectedBinId: () => string | null;
  matchFrame: (clipId: string) => void;
  focusedPanel: () => FocusedPanel;
  setFocusedPanel: (panel: FocusedPanel) => void;
  source: SourceMonitorContext;

  notify: (message: string, type: ToastType) => void;
  onDispatched: () => void;
  readOnly: () => boolean;
}
