// The editor store's public shape: what views, commands, gestures, pop-out
// windows and the page root may read and call.
import type { Accessor } from "solid-js";
import type { Deliverable, EditPoint, EditResult, Marks, MediaPool, OutputFormat, Selection, SequenceDoc } from "../model";
import type { ClipboardPayload, EditOp, EditSession } from "../ops";
import type { ExportMembers } from "./exports";
import type { SequenceMembers } from "./sequences";
import type { BinState } from "../model/binState";
import type { TakeSlate } from "../model/binLabels";
import type {
  BehaviorProfile,
  DerivedStore,
  FocusedPanel,
  MediaResolver,
  NativeAdapter,
  ResolverEntry,
  SegmentMode,
  StoreServices,
  TargetTracks,
  TimelineGestures,
  TimelinePrefs,
  Tool,
} from "./ports";
import type { TimelineStore } from "../timeline/ports";
import type { MediaMembers } from "./mediaMembers";
import type { LocalProjectStoreLike, SaveStatus, SequenceSummary } from "./records";
import type { SourceMonitor } from "./sourceMonitor";

export type { LocalProjectStoreLike, LocalSnapshot, ProjectBinding, SaveStatus, SequenceSummary } from "./records";

export interface NleStoreOptions {
  native?: NativeAdapter;
  localProject?: LocalProjectStoreLike;
  /** Implementations of the neighbouring subsystems; the real ones when absent. */
  services?: StoreServices;
  /**
   * What a restore asks for of every restored asset: derived media (peaks,
   * filmstrips) and sound. A pop-out window asks only for what its panel shows.
   */
  restoreLoads?: { derived: boolean; sound: boolean };
}

export interface NleStore extends SequenceMembers, ExportMembers, TimelineStore {
  // Core
  session: EditSession;
  pool: MediaPool;
  resolver: MediaResolver;
  docVersion: Accessor<number>;
  runOps: (ops: EditOp[], options?: { coalesce?: boolean }) => EditResult;
  undo: () => void;
  redo: () => void;
  activeDoc: () => SequenceDoc;
  readOnly: Accessor<boolean>;
  setReadOnly: (on: boolean) => void;
  dispose: () => void;

  // Selection, marks and panels
  selection: Accessor<Selection>;
  applySelection: (clipIds: string[], editPoints?: EditPoint[]) => void;
  marks: Accessor<Marks>;
  applyMarks: (change: { inFrame?: number | null; outFrame?: number | null }) => void;
  focusedPanel: Accessor<FocusedPanel>;
  setFocusedPanel: (panel: FocusedPanel) => void;
  editingMarkerId: Accessor<string | null>;
  setEditingMarker: (id: string | null) => void;
  clipboard: Accessor<ClipboardPayload | null>;
  targetTracks: Accessor<TargetTracks>;
  toggleTargetTrack: (trackId: string) => void;
  accent: Accessor<string>;
  setAccent: (value: unknown) => void;
  timelinePrefs: Accessor<TimelinePrefs>;
  setTimelinePrefs: (prefs: TimelinePrefs) => void;

  // Transport and view
  playhead: Accessor<number>;
  scrubTo: (frame: number) => void;
  playing: Accessor<boolean>;
  togglePlay: () => void;
  shuttle: (rate: number) => void;
  zoom: Accessor<number>;
  setZoom: (value: number) => void;
  scrollFrame: Accessor<number>;
  setScrollFrame: (frame: number) => void;
  setViewportWidth: (pixels: number) => void;
  attachCanvas: (canvas: unknown) => void;
  /** The program canvas leaves the page: its player stops and its context goes with it. */
  detachCanvas: (canvas: unknown) => void;

  // Tools and behaviour
  tool: Accessor<Tool>;
  setTool: (tool: Tool) => void;
  snapping: Accessor<boolean>;
  setSnapping: (on: boolean) => void;
  profile: Accessor<BehaviorProfile>;
  setProfile: (id: string) => void;
  segmentMode: Accessor<SegmentMode>;
  setSegmentMode: (mode: SegmentMode) => void;
  dispatch: (commandId: string) => void;
  gestures: TimelineGestures;
  gestureVersion: Accessor<number>;
  bumpGesture: () => void;
  derived: DerivedStore;

  // Media and bins: the state persistence keeps (the import, source-monitor
  // and backup members come with their own module).
  bin: Accessor<ResolverEntry[]>;
  /** The service's media addresses (signed storage URLs) by take or media id; changes when one does. */
  mediaUrls: Accessor<Record<string, string>>;
  /** Addresses another window holds, for media this store cannot look up itself. */
  adoptMediaUrls: (urls: Record<string, string>) => void;
  importing: Accessor<boolean>;
  hasNativePlatform: boolean;
  native: NativeAdapter | null;
  selectedBinId: Accessor<string | null>;
  selectBinAsset: (id: string | null) => void;
  binFolders: Accessor<BinState>;
  updateBinFolders: (state: BinState) => void;
  footageRank: (takeId: string) => number | undefined;
  footageSlate: (takeId: string) => TakeSlate | undefined;
  backupFolderId: Accessor<string | null>;
  setBackupFolderId: (id: string | null) => void;

  // Sequences of a bound project and the previewed deliverable
  sequences: Accessor<SequenceSummary[]>;
  refreshSequences: () => Promise<void>;
  activeSequenceId: Accessor<string | null>;
  deliverables: () => Deliverable[];
  previewDeliverableId: Accessor<string | null>;
  setPreviewDeliverableId: (id: string | null) => void;
  previewFormat: () => OutputFormat;

  // Persistence
  restoreLocalProject: () => Promise<boolean>;
  saveLocalNow: () => Promise<void>;
  bindPersistence: (options: { projectId: string; initialSequences?: SequenceSummary[] }) => void;
  /** Leaves the bound project (after a save with the connection it was bound through). */
  unbindPersistence: () => void;
  saveStatus: Accessor<SaveStatus>;
  saveNow: () => Promise<void>;
  /** Runs a pending bin-state save now; answers once every save under way has finished (a window about to close waits for it). */
  settleSaves: () => Promise<void>;
  refreshMediaUrls: () => Promise<void>;
  refreshProjectFootage: (options?: { force?: boolean }) => Promise<void>;

  // Imports, placement, the source monitor, bin edits and backup uploads.
  importFiles: MediaMembers["importFiles"];
  importPaths: MediaMembers["importPaths"];
  pickAndImport: MediaMembers["pickAndImport"];
  pickAndImportLocal: MediaMembers["pickAndImportLocal"];
  reconnectAsset: MediaMembers["reconnectAsset"];
  placeInTimeline: MediaMembers["placeInTimeline"];
  appendToTimeline: MediaMembers["appendToTimeline"];
  renameBinAsset: MediaMembers["renameBinAsset"];
  setBinLabelColor: MediaMembers["setBinLabelColor"];
  binLabelColorOf: MediaMembers["binLabelColorOf"];
  removeBinAssets: MediaMembers["removeBinAssets"];
  uploads: MediaMembers["uploads"];
  backupToProject: MediaMembers["backupToProject"];
  posterFor: MediaMembers["posterFor"];
  matchClipToSource: MediaMembers["matchClipToSource"];
  source: SourceMonitor;

  /** The source monitor's open asset, for the footage refresh. */
  sourceAssetId?: () => string | null;
}
