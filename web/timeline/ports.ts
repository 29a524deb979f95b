// What the timeline's views and gestures read and call on the editor store,
// the timeline's share of the store's services and its preferences: declared
// here, below the store, which implements them.
import type { Accessor } from "solid-js";
import type { EditorBehavior } from "../commands/behavior";
import type { Tool, TargetTracks } from "../commands/context";
import type { ResolverEntry } from "../media/ports";
import type { EditResult, Marks, MediaPool, Selection, SequenceDoc } from "../model";
import type { EditOp, EditSession } from "../ops";
import type { DerivedStore } from "../playback/ports";

/** The source monitor as its scrub bar sees it. */
export interface SourceScrubView {
  doc: Accessor<SequenceDoc | null>;
  playhead: Accessor<number>;
  marks: Accessor<Marks>;
  scrubTo: (frame: number) => void;
}

export interface TimelineStore {
  session: EditSession;
  pool: MediaPool;
  docVersion: Accessor<number>;
  activeDoc: () => SequenceDoc;
  readOnly: Accessor<boolean>;
  runOps: (ops: EditOp[], options?: { coalesce?: boolean }) => EditResult;

  selection: Accessor<Selection>;
  marks: Accessor<Marks>;
  editingMarkerId: Accessor<string | null>;
  setEditingMarker: (id: string | null) => void;
  targetTracks: Accessor<TargetTracks>;
  toggleTargetTrack: (trackId: string) => void;
  accent: Accessor<string>;
  timelinePrefs: Accessor<TimelinePrefs>;

  playhead: Accessor<number>;
  zoom: Accessor<number>;
  setZoom: (value: number) => void;
  scrollFrame: Accessor<number>;
  setScrollFrame: (frame: number) => void;
  setViewportWidth: (pixels: number) => void;

  tool: Accessor<Tool>;
  gestures: TimelineGestures;
  gestureVersion: Accessor<number>;
  bumpGesture: () => void;
  derived: DerivedStore;

  bin: Accessor<ResolverEntry[]>;
  binLabelColorOf: (assetId: string) => string | null;
  placeInTimeline: (assetId: string, options?: { trackId?: string; recStart?: number }) => { recStart: number; recDur: number } | null;
  matchClipToSource: (clipId: string) => void;
  source: SourceScrubView;
}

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

export interface PointerMods {
  alt: boolean;
  shift: boolean;
  ctrlMeta: boolean;
}

/** First and last frame (f0 ≤ f1), top and bottom row (y0 ≤ y1). */
export interface MarqueeRect {
  f0: number;
  f1: number;
  y0: number;
  y1: number;
}

export type TrimMode = "ripple" | "resize" | "roll";

export interface ActiveTrim {
  clipId: string;
  trackId: string;
  edge: "in" | "out";
  mode: TrimMode;
}

export type CursorName = "default" | "grab" | "grabbing" | "col-resize" | "ew-resize" | "blade";

/** The gesture controller: the store drives cancel and reads the preview; the canvas sends pointer input. */
export interface TimelineGestures {
  isActive(): boolean;
  previewDoc(): SequenceDoc | null;
  cancel(): void;
  pointerDown(x: number, y: number, mods: PointerMods): void;
  pointerMove(x: number, y: number, mods: PointerMods): void;
  pointerUp(): void;
  marquee(): MarqueeRect | null;
  activeTrim(): ActiveTrim | null;
  snappedFrame(): number | null;
  cursorAt(x: number, y: number): CursorName;
}

export interface TimelineServices {
  createGestures(deps: GestureDeps): TimelineGestures;
  defaultTimelinePrefs(): TimelinePrefs;
}
