// What the timeline's gestures read and call, and the timeline's preferences:
// declared here, supplied by the store.
import type { EditorBehavior } from "../commands/behavior";
import type { Tool } from "../commands/context";
import type { EditResult, MediaPool, Selection, SequenceDoc } from "../model";
import type { EditOp } from "../ops";

export interface TimelinePrefs {
  videoStyle: string;
  audioStyle: string;
  clipNames: string;
  trackHeights: { video: number; audio: number };
  scrubAudio: boolean;
}

export interface GestureDeps {
  doc: () => SequenceDoc;
  pool: MediaPool;
  viewport: () => { zoom: number; scrollFrame: number; width: number };
  tool: () => Tool;
  snapping: () => boolean;
  trackHeights: () => { video: number; audio: number };
  behavior: () => EditorBehavior;
  playhead: () => number;
  selection: () => Selection;
  setSelection: (selection: Selection) => void;
  runOps: (ops: EditOp[]) => EditResult;
  scrubTo: (frame: number) => void;
  readOnly: () => boolean;
}
