// What the store needs of its neighbours: the native adapter, the media
// resolver and the playback pieces, the derived-media service, the timeline
// gestures and the command layer. Each layer declares the interfaces it needs
// or offers in its own ports.ts; the store gets the implementations through
// `StoreServices`, so it never reaches past them. The names below are the
// declaring layers' own.
import type { BehaviorProfile, EditorBehavior, SegmentMode } from "../commands/behavior";
import type { CommandContext } from "../commands/context";
import type { ExportRenderers } from "../export/types";
import type { MediaServices } from "../media/ports";
import type { PlaybackServices } from "../playback/ports";
import type { TimelineServices } from "../timeline/ports";

export type { NativeAdapter, NativeFileBlob, PickFileOptions, SaveFileOptions } from "../storage/nativeAdapter";
export type { AssetFingerprint, AssetInfo, AssetOrigin, AssetRecord, MediaBytes } from "../model/assets";
export type { Availability, MediaResolver, MediaServices, RemoteUrlLookup, ResolverEntry } from "../media/ports";
export type {
  AudioEngine,
  DerivedStore,
  MediaOpener,
  MonitorPlayer,
  MonitorPlayerDeps,
  PcmBuffer,
  PcmCache,
  PcmTrack,
  PcmTrackInfo,
  PlaybackServices,
  SourceManager,
  SourceManagerOptions,
} from "../playback/ports";
export type { GestureDeps, TimelineGestures, TimelinePrefs, TimelineServices } from "../timeline/ports";

// The command layer's own types, used by the store as they are.
export type { BehaviorProfile, EditorBehavior, SegmentMode } from "../commands/behavior";
export type { CommandContext, FocusedPanel, SourceMonitorContext, TargetTracks, Tool } from "../commands/context";

/**
 * The implementations the store is built over. The page root passes the
 * real ones; tests pass fakes.
 */
export interface StoreServices extends MediaServices, PlaybackServices, TimelineServices {
  /** The command layer; tests may swap it. Defaults to the timeline commands. */
  makeDispatcher?(context: CommandContext): (commandId: string) => void;
  behaviorProfileById?(id: string | null | undefined): BehaviorProfile;
  effectiveBehavior?(profile: BehaviorProfile, mode: SegmentMode): EditorBehavior;
  /** The page's own movie, audio and still renderers; loaded on first export when absent. */
  exportRenderers?: ExportRenderers;
}
