// The command context and the gestures' dependencies, over the finished
// store. Members a window may replace (a pop-out panel forwards edits to the
// main window) are reached through the store, so a replacement takes effect
// for the commands and gestures too; the rest come straight from the parts.
import type { SequenceDoc } from "../model";
import type { ClipboardPayload } from "../ops";
import { showToast } from "../telemetry/toasts";
import type { CommandContext, EditorBehavior, GestureDeps, SegmentMode, SourceMonitorContext, TargetTracks, Tool } from "./ports";
import type { NleStore } from "./types";

/** The members built over the finished store: the commands, the gestures and what reads the gestures. */
export type CommandMembers = "dispatch" | "gestures" | "activeDoc" | "setReadOnly";
/** The store as the commands reach it. */
export type CommandStore = Omit<NleStore, CommandMembers>;

/** What the commands set that the store shows no setter for, or sets unchecked. */
export interface CommandParts {
  doc(): SequenceDoc;
  playRate(): number;
  viewportWidth(): number;
  fitIfOverflow(): void;
  setSelection: GestureDeps["setSelection"];
  setClipboard(payload: ClipboardPayload | null): void;
  setTargetTracks(targets: TargetTracks): void;
  putTool(tool: Tool): void;
  putSegmentMode(mode: SegmentMode): void;
  behavior(): EditorBehavior;
  trackHeights: GestureDeps["trackHeights"];
  /** A command ran: the local snapshot is due. */
  dispatched(): void;
  readOnly(): boolean;
}

// While no source monitor is built into this window, the commands see one
// with nothing open.
const CLOSED_SOURCE: SourceMonitorContext = {
  assetId: () => null,
  doc: () => null,
  playhead: () => 0,
  playing: () => false,
  playRate: () => 0,
  marks: () => ({ inFrame: null, outFrame: null }),
  setMarks: () => {},
  scrubTo: () => {},
  togglePlay: () => {},
  shuttle: () => {},
  close: () => {},
};

export function commandContext(store: CommandStore, parts: CommandParts): CommandContext {
  return {
    doc: parts.doc,
    pool: store.pool,
    labelOf: (mediaId) => store.resolver.get(mediaId)?.record.label ?? null,
    playhead: store.playhead,
    playing: store.playing,
    playRate: parts.playRate,
    scrubTo: (frame) => store.scrubTo(frame),
    togglePlay: () => store.togglePlay(),
    shuttle: (rate) => store.shuttle(rate),
    zoom: store.zoom,
    setZoom: (value) => store.setZoom(value),
    viewportWidth: parts.viewportWidth,
    setScrollFrame: (frame) => store.setScrollFrame(frame),
    fitIfOverflow: parts.fitIfOverflow,
    selection: store.selection,
    setSelection: parts.setSelection,
    marks: store.marks,
    editMarker: (id) => store.setEditingMarker(id),
    clipboard: store.clipboard,
    setClipboard: parts.setClipboard,
    targetTracks: store.targetTracks,
    setTargetTracks: parts.setTargetTracks,
    tool: store.tool,
    setTool: parts.putTool,
    snapping: store.snapping,
    setSnapping: (on) => store.setSnapping(on),
    runOps: (ops) => store.runOps(ops),
    undo: () => store.undo(),
    redo: () => store.redo(),
    selectedBinId: store.selectedBinId,
    matchFrame: (clipId) => store.matchClipToSource(clipId),
    focusedPanel: store.focusedPanel,
    setFocusedPanel: (panel) => store.setFocusedPanel(panel),
    get source(): SourceMonitorContext {
      return store.source ?? CLOSED_SOURCE;
    },
    behavior: parts.behavior,
    segmentMode: store.segmentMode,
    setSegmentMode: parts.putSegmentMode,
    notify: (message, type) => showToast(message, type),
    onDispatched: parts.dispatched,
    readOnly: parts.readOnly,
  };
}

export function gestureDeps(store: CommandStore, parts: CommandParts): GestureDeps {
  return {
    doc: parts.doc,
    pool: store.pool,
    viewport: () => ({ zoom: store.zoom(), scrollFrame: store.scrollFrame(), width: parts.viewportWidth() }),
    tool: store.tool,
    snapping: store.snapping,
    trackHeights: parts.trackHeights,
    behavior: parts.behavior,
    playhead: store.playhead,
    selection: store.selection,
    setSelection: parts.setSelection,
    runOps: (ops) => {
      const result = store.runOps(ops);
      if (!result.ok) showToast(result.message, "error");
      return result;
    },
    scrubTo: (frame) => store.scrubTo(frame),
    readOnly: parts.readOnly,
  };
}
