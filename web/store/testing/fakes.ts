// Test doubles of the store's neighbours. They keep real state (the resolver
// holds entries, the player tracks play and seek) so tests can see what the
// store did with them.
import type {
  AssetRecord,
  AudioEngine,
  BehaviorProfile,
  CommandContext,
  DerivedStore,
  EditorBehavior,
  GestureDeps,
  MediaBytes,
  MediaResolver,
  MonitorPlayer,
  MonitorPlayerDeps,
  PcmCache,
  RemoteUrlLookup,
  ResolverEntry,
  SegmentMode,
  SourceManager,
  SourceManagerOptions,
  StoreServices,
  TimelineGestures,
} from "../ports";
import type { SequenceDoc } from "../../model";
import { fingerprintFile } from "../../media/fingerprint";
import { AssetResolver, type ResolverDeps } from "../../media/resolver";

export class FakeResolver implements MediaResolver {
  entries = new Map<string, ResolverEntry>();
  /** Bytes that resolve() hands out, by asset id. */
  bytes = new Map<string, MediaBytes>();
  resolved: string[] = [];
  constructor(readonly getRemoteUrl: RemoteUrlLookup) {}
  list() {
    return [...this.entries.values()];
  }
  get(id: string) {
    return this.entries.get(id) ?? null;
  }
  remove(id: string) {
    return this.entries.delete(id);
  }
  async importLocal(): Promise<never> {
    throw new Error("not used by these tests");
  }
  async importNative(): Promise<never> {
    throw new Error("not used by these tests");
  }
  registerRemote(record: AssetRecord) {
    const found = this.entries.get(record.assetId);
    if (found) return found;
    const entry: ResolverEntry = { record, availability: "fetching", bytes: null };
    this.entries.set(record.assetId, entry);
    return entry;
  }
  async resolve(id: string) {
    this.resolved.push(id);
    const entry = this.entries.get(id);
    if (!entry) return null;
    const bytes = this.bytes.get(id);
    if (bytes) {
      entry.bytes = bytes;
      entry.availability = "ready";
    } else if (entry.availability === "fetching") entry.availability = "offline";
    return entry;
  }
  markBackedUp(id: string, projectMediaId: string) {
    const entry = this.entries.get(id);
    if (entry) entry.record.projectMediaId = projectMediaId;
    return entry ?? null;
  }
  async relink(): Promise<never> {
    throw new Error("not used by these tests");
  }
}

export class FakePlayer implements MonitorPlayer {
  seeks: number[] = [];
  rate = 0;
  invalidations = 0;
  disposed = false;
  constructor(readonly deps: MonitorPlayerDeps) {}
  seek(frame: number) {
    this.seeks.push(frame);
  }
  invalidate() {
    this.invalidations += 1;
  }
  play(rate: number) {
    if (rate !== 0) this.rate = rate;
  }
  pause() {
    this.rate = 0;
  }
  isPlaying() {
    return this.rate !== 0;
  }
  dispose() {
    this.disposed = true;
  }
  /** Playback ran into an end of the sequence. */
  stopAtEnd(frame: number) {
    this.deps.onFrame(frame);
    this.rate = 0;
  }
}

export function behaviorOf(overrides: Partial<EditorBehavior> = {}): EditorBehavior {
  return {
    dragClips: true,
    dragDropMode: "overwrite",
    dragInsertToggle: true,
    deleteRipples: false,
    snappingDefault: true,
    marqueeSelect: true,
    defaultTrim: "resize",
    shuttleRates: [1, 2, 4, 8, 16],
    transitionSeconds: 1,
    ...overrides,
  };
}

export const FAKE_PROFILES: BehaviorProfile[] = [
  { id: "premiere", label: "Premiere", shortLabel: "PP", behavior: behaviorOf() },
  { id: "avid", label: "Avid", shortLabel: "Av", behavior: behaviorOf({ snappingDefault: false, dragClips: false }) },
];

/** The real resolver around a fake probe, with no stored handles or remote files. */
export function probingResolver(probe: ResolverDeps["probe"]): StoreServices["createResolver"] {
  return (getRemoteUrl, openNative) =>
    new AssetResolver({
      probe,
      fingerprint: fingerprintFile,
      loadHandle: async () => null,
      saveHandle: async () => {},
      ensureReadPermission: async () => "granted",
      getRemoteUrl,
      openUrl: async () => new Blob([]),
      openNative,
    });
}

export interface FakeWorld {
  services: StoreServices;
  resolver: () => FakeResolver;
  players: FakePlayer[];
  derivedRequests: string[];
  pcmLoads: string[];
  context: () => CommandContext;
  dispatched: string[];
  gestureCancels: () => number;
  setPreview(doc: SequenceDoc | null): void;
  disposed: string[];
  /** The options of every source manager made, in order (the monitors' one first). */
  sourceManagers: SourceManagerOptions[];
}

export function fakeWorld(): FakeWorld {
  let resolver: FakeResolver | null = null;
  let context: CommandContext | null = null;
  let preview: SequenceDoc | null = null;
  let cancels = 0;
  const players: FakePlayer[] = [];
  const derivedRequests: string[] = [];
  const pcmLoads: string[] = [];
  const dispatched: string[] = [];
  const disposed: string[] = [];
  const sourceManagers: SourceManagerOptions[] = [];
  const engine = (): AudioEngine => ({
    start: () => () => 0,
    stop: () => {},
    scrub: () => {},
    stopScrub: () => {},
    prepare: () => {},
    dispose: () => void disposed.push("audio"),
  });
  const services: StoreServices = {
    createResolver: (getRemoteUrl) => (resolver = new FakeResolver(getRemoteUrl)),
    createSourceManager: (_deps, options): SourceManager => {
      sourceManagers.push(options);
      return {
        get: async () => null,
        prewarm: () => {},
        close: () => {},
        dispose: () => void disposed.push("sources"),
      };
    },
    createPcmCache: (): PcmCache => ({
      load: async (id) => {
        pcmLoads.push(id);
        return null;
      },
      info: () => null,
      peek: () => null,
      read: async () => null,
      prefetch: () => {},
      cachedBytes: () => 0,
      clear: () => void disposed.push("pcm"),
    }),
    openPcmTrack: async () => ({ sampleRate: 48000, numberOfChannels: 2, frames: 0, decode: async () => new Float32Array(0) }),
    createAudioEngine: engine,
    createMonitorPlayer: (deps) => {
      const p = new FakePlayer(deps);
      players.push(p);
      return p;
    },
    useDerivedStore: (): DerivedStore => ({
      peaks: () => null,
      strip: () => null,
      version: () => 0,
      request: (id) => void derivedRequests.push(id),
    }),
    createGestures: (_deps: GestureDeps): TimelineGestures => ({
      isActive: () => preview !== null,
      previewDoc: () => preview,
      cancel: () => void (cancels += 1),
      pointerDown: () => {},
      pointerMove: () => {},
      pointerUp: () => {},
      marquee: () => null,
      activeTrim: () => null,
      snappedFrame: () => null,
      cursorAt: () => "default",
    }),
    makeDispatcher: (ctx) => {
      context = ctx;
      return (id) => {
        dispatched.push(id);
        ctx.onDispatched();
      };
    },
    behaviorProfileById: (id) => FAKE_PROFILES.find((p) => p.id === id) ?? FAKE_PROFILES[0],
    effectiveBehavior: (profile, mode: SegmentMode) =>
      mode === "off" ? profile.behavior : { ...profile.behavior, dragClips: true, dragDropMode: mode },
    defaultTimelinePrefs: () => ({
      videoStyle: "filmstrip",
      audioStyle: "waveform",
      clipNames: "auto",
      trackHeights: { video: 48, audio: 48 },
      scrubAudio: true,
    }),
  };
  return {
    services,
    resolver: () => resolver!,
    players,
    derivedRequests,
    pcmLoads,
    context: () => context!,
    dispatched,
    gestureCancels: () => cancels,
    setPreview: (doc) => void (preview = doc),
    disposed,
    sourceManagers,
  };
}

/** A local project store in memory that counts its saves. */
export function memoryProject(initial: unknown = null) {
  let stored: unknown = initial;
  const saves: unknown[] = [];
  return {
    saves,
    stored: () => stored,
    load: async () => stored as never,
    save: async (snapshot: unknown) => {
      saves.push(snapshot);
      stored = snapshot;
    },
    clear: async () => {
      stored = null;
    },
  };
}
