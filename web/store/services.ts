// What the store needs of its neighbours: the native adapter, the media
// resolver and the playback pieces, the derived-media service, the timeline
// gestures and the command layer. Each is an interface here; the store gets
// the implementations through `StoreServices`, so it never reaches past them.
import type { BehaviorProfile, EditorBehavior, SegmentMode } from "../commands/behavior";
import type { CommandContext, Tool } from "../commands/context";
import type { Deliverable, EditResult, MediaInfo, MediaPool, Selection, SequenceDoc } from "../model";
import type { EditOp } from "../ops";
import type { ActiveTrim, CursorName, MarqueeRect, PointerMods } from "../timeline/gestures";
import type { ExportRenderers } from "../export/types";
import type { PcmTrack, PcmTrackInfo } from "../playback/pcmCache";

// ---- Native adapter (the desktop shell) ----

/** A lazy view of a local file; each range is read on demand. */
export interface NativeFileBlob {
  path: string;
  size: number;
  slice(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

export interface SaveFileOptions {
  title: string;
  defaultName: string;
  extension: string;
  formatLabel: string;
}

export interface NativeAdapter {
  openPath(path: string): Promise<NativeFileBlob>;
  pickPaths(): Promise<string[] | null>;
  transcodeFile?(path: string): Promise<string>;
  writeFileBytes?(path: string, bytes: Uint8Array): Promise<void>;
  uploadFile?(path: string, url: string, contentType: string): Promise<void>;
  saveFilePath?(options: SaveFileOptions): Promise<string | null>;
  pickDirectory?(title: string): Promise<string | null>;
  revealPath?(path: string): Promise<void>;
  revealLabel: string;
}

// ---- Media resolver ----

/** Bytes of a media item: a browser file or a native file view. */
export interface MediaBytes {
  size: number;
  slice(start?: number, end?: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

export type AssetOrigin =
  | { kind: "local-file"; name: string }
  | { kind: "local-handle"; name: string }
  | { kind: "native-path"; path: string }
  | { kind: "take"; takeId: string }
  | { kind: "project-media"; mediaId: string };

export interface AssetFingerprint {
  v: 1;
  bytes: number;
  headHash: string;
  tailHash: string;
}

export interface AssetInfo {
  media: MediaInfo;
  ptsTable: number[] | null;
  rotation: number;
}

export interface AssetRecord {
  assetId: string;
  origin: AssetOrigin;
  fingerprint: AssetFingerprint;
  asset: AssetInfo;
  label: string;
  labelColor?: string;
  projectMediaId?: string;
}

export type Availability = "ready" | "fetching" | "needs-permission" | "offline";

export interface ResolverEntry {
  record: AssetRecord;
  availability: Availability;
  bytes: MediaBytes | null;
}

export interface MediaResolver {
  list(): ResolverEntry[];
  get(assetId: string): ResolverEntry | null;
  remove(assetId: string): boolean;
  importLocal(file: unknown): Promise<{ entry: ResolverEntry; duplicate: boolean }>;
  importNative(path: string): Promise<{ entry: ResolverEntry; duplicate: boolean }>;
  registerRemote(record: AssetRecord): ResolverEntry;
  resolve(assetId: string, options: { interactive: boolean }): Promise<ResolverEntry | null>;
  markBackedUp(assetId: string, projectMediaId: string): ResolverEntry | null;
  relink(
    assetId: string,
    file: unknown,
    options?: { acceptSimilar?: boolean },
  ): Promise<{ ok: boolean; match: "exact" | "similar" | "different" }>;
  /** Drops the open views of a rewritten native file and checks it again. */
  reopenPath?(path: string): Promise<void>;
  /** Replaces an asset's record (a new entry object, so views see the change). */
  replaceRecord?(assetId: string, record: AssetRecord): void;
}

/** Origin → signed URL of the service's storage, or null. */
export type RemoteUrlLookup = (origin: AssetOrigin) => string | null;

// ---- Playback ----

export type MediaOpener = (mediaId: string) => Promise<MediaBytes>;

export interface SourceManager {
  get(mediaId: string): Promise<unknown>;
  prewarm(mediaId: string): void;
  close(mediaId: string): void;
  dispose(): void;
}

export interface SourceManagerOptions {
  previewLimit?: () => { width: number; height: number };
  maxOpen?: number;
}

export interface PcmBuffer {
  sampleRate: number;
  numberOfChannels: number;
  data: Float32Array;
}

export type { PcmTrack, PcmTrackInfo } from "../playback/pcmCache";

/** Decoded sound in bounded pieces, shared by the monitors and the page's export. */
export interface PcmCache {
  info(mediaId: string): PcmTrackInfo | null;
  load(mediaId: string): Promise<PcmTrackInfo | null>;
  peek(mediaId: string, from: number, to: number): PcmBuffer | null;
  read(mediaId: string, from: number, to: number): Promise<PcmBuffer | null>;
  prefetch(mediaId: string, from: number, to: number): void;
  cachedBytes(): number;
  clear(): void;
}

export interface AudioEngine {
  start(doc: SequenceDoc, pool: MediaPool, frame: number): () => number;
  stop(): void;
  scrub(doc: SequenceDoc, pool: MediaPool, frame: number): void;
  stopScrub(): void;
  dispose(): void;
}

export interface MonitorPlayerDeps {
  canvas: unknown;
  sources: SourceManager;
  getDoc: () => SequenceDoc;
  getPool: () => MediaPool;
  rotationOf: (mediaId: string) => number;
  getDeliverable?: () => Deliverable | null;
  onFrame: (frame: number) => void;
  onError: (message: string) => void;
  audio: Pick<AudioEngine, "start" | "stop" | "scrub" | "stopScrub">;
  scrubAudio: () => boolean;
}

export interface MonitorPlayer {
  seek(frame: number): void;
  invalidate(): void;
  play(rate: number): void;
  pause(): void;
  isPlaying(): boolean;
  dispose(): void;
}

// ---- Derived media (peaks and filmstrips) ----

export interface DerivedStore {
  peaks(mediaId: string): unknown;
  strip(mediaId: string): unknown;
  version: () => number;
  request(mediaId: string, info: MediaInfo): void;
}

// ---- Timeline preferences, behaviour profiles, gestures, commands ----

export interface TimelinePrefs {
  videoStyle: string;
  audioStyle: string;
  clipNames: string;
  trackHeights: { video: number; audio: number };
  scrubAudio: boolean;
}

// The command layer's own types, used by the store as they are.
export type { BehaviorProfile, EditorBehavior, SegmentMode } from "../commands/behavior";
export type {
  CommandContext,
  FocusedPanel,
  SourceMonitorContext as SourceCommandContext,
  TargetTracks,
  Tool,
} from "../commands/context";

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

/**
 * The implementations the store is built over. The page root passes the
 * real ones; tests pass fakes.
 */
export interface StoreServices {
  createResolver(getRemoteUrl: RemoteUrlLookup, openNative?: (path: string) => Promise<NativeFileBlob>): MediaResolver;
  createSourceManager(deps: { open: MediaOpener }, options: SourceManagerOptions): SourceManager;
  createPcmCache(deps: { open: MediaOpener; openTrack: (bytes: MediaBytes) => Promise<PcmTrack> }): PcmCache;
  openPcmTrack(bytes: MediaBytes): Promise<PcmTrack>;
  createAudioEngine(cache: PcmCache): AudioEngine;
  createMonitorPlayer(deps: MonitorPlayerDeps): MonitorPlayer;
  useDerivedStore(deps: { open: MediaOpener }): DerivedStore;
  /** Why the webview cannot decode a file's video, or null; without it nothing is rescued. */
  videoDecodeIssue?(source: MediaBytes): Promise<string | null>;
  createGestures(deps: GestureDeps): TimelineGestures;
  defaultTimelinePrefs(): TimelinePrefs;
  /** The command layer; tests may swap it. Defaults to the timeline commands. */
  makeDispatcher?(context: CommandContext): (commandId: string) => void;
  behaviorProfileById?(id: string | null | undefined): BehaviorProfile;
  effectiveBehavior?(profile: BehaviorProfile, mode: SegmentMode): EditorBehavior;
  /** The page's own movie, audio and still renderers; loaded on first export when absent. */
  exportRenderers?: ExportRenderers;
}
