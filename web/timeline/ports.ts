// What the timeline's views read and call on the editor store: declared here,
// below the store, which implements it.
import type { Accessor } from "solid-js";
import type { Tool, TargetTracks } from "../commands/context";
import type { ResolverEntry } from "../media/resolverTypes";
import type { EditResult, Marks, MediaPool, Selection, SequenceDoc } from "../model";
import type { EditOp, EditSession } from "../ops";
import type { DerivedStore } from "../playback/types";
import type { TimelineGestures } from "./serviceTypes";
import type { TimelinePrefs } from "./types";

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
