// The engines a store runs on, built in the order they need each other: the
// service's media addresses, the resolver over them, the opener every reader
// of media bytes shares, the program monitor's frame sources, one PCM cache
// with a sound engine per monitor, and the derived-media service.
import { createSignal, type Accessor } from "solid-js";
import { MediaUnavailableError } from "../media/mediaUnavailable";
import type {
  AssetOrigin,
  AudioEngine,
  DerivedStore,
  MediaBytes,
  MediaResolver,
  MonitorPlayerDeps,
  NativeAdapter,
  PcmCache,
  SourceManager,
  StoreServices,
} from "./ports";

/** The service's media addresses by take or media id; a changed address is announced. */
export class WatchedUrls extends Map<string, string> {
  constructor(private readonly changed: () => void) {
    super();
  }
  override set(key: string, value: string): this {
    if (this.get(key) === value) return this;
    super.set(key, value);
    this.changed?.();
    return this;
  }
}

/** A monitor player's sound, through one of the audio engines. */
export function playerAudio(audio: AudioEngine): MonitorPlayerDeps["audio"] {
  return {
    start: (doc, pool, frame) => audio.start(doc, pool, frame),
    stop: () => audio.stop(),
    scrub: (doc, pool, frame) => audio.scrub(doc, pool, frame),
    stopScrub: () => audio.stopScrub(),
    prepare: (doc, pool, frame) => audio.prepare(doc, pool, frame),
  };
}

export interface Engines {
  remoteUrls: WatchedUrls;
  /** Raised when an address changed: pop-out windows read service media through this window's addresses. */
  mediaUrlsVersion: Accessor<number>;
  resolver: MediaResolver;
  /** Resolves a media id without asking the user and answers its bytes. */
  open(mediaId: string): Promise<MediaBytes>;
  sources: SourceManager;
  pcm: PcmCache;
  programAudio: AudioEngine;
  sourceAudio: AudioEngine;
  derived: DerivedStore;
  dispose(): void;
}

/** How often a waiting derived-media job looks whether playback has ended. */
const QUIET_POLL_MS = 200;

/**
 * Whether a monitor plays. Filmstrips and peaks wait while one does: they
 * decode and read through the shell what playback needs at that moment.
 */
export interface MonitorActivity {
  /** A monitor's playing state joins the watch. */
  watch(playing: Accessor<boolean>): void;
  /** Resolves once no monitor plays (at once after close). */
  quiet(): Promise<void>;
  close(): void;
}

export function createMonitorActivity(): MonitorActivity {
  const monitors: Accessor<boolean>[] = [];
  let closed = false;
  return {
    watch: (playing) => void monitors.push(playing),
    async quiet() {
      while (!closed && monitors.some((playing) => playing())) await new Promise((r) => setTimeout(r, QUIET_POLL_MS));
    },
    close: () => void (closed = true),
  };
}

export function createEngines(
  services: StoreServices,
  native: NativeAdapter | null,
  previewLimit: () => { width: number; height: number },
  activity: MonitorActivity,
): Engines {
  const [mediaUrlsVersion, setMediaUrlsVersion] = createSignal(0);
  const remoteUrls = new WatchedUrls(() => setMediaUrlsVersion((v) => v + 1));
  const getRemoteUrl = (origin: AssetOrigin): string | null => {
    const key = origin.kind === "take" ? origin.takeId : origin.kind === "project-media" ? origin.mediaId : null;
    return key === null ? null : (remoteUrls.get(key) ?? null);
  };
  const resolver = services.createResolver(getRemoteUrl, native ? (path) => native.openPath(path) : undefined);

  const open = async (mediaId: string): Promise<MediaBytes> => {
    const entry = await resolver.resolve(mediaId, { interactive: false });
    if (!entry?.bytes) throw new MediaUnavailableError(mediaId, entry?.availability ?? "unknown");
    return entry.bytes;
  };

  const sources = services.createSourceManager({ open }, { previewLimit });
  const pcm = services.createPcmCache({ open, openTrack: (bytes) => services.openPcmTrack(bytes) });
  const programAudio = services.createAudioEngine(pcm);
  const sourceAudio = services.createAudioEngine(pcm);
  const derived = services.useDerivedStore({ open, quiet: () => activity.quiet() });

  return {
    remoteUrls,
    mediaUrlsVersion,
    resolver,
    open,
    sources,
    pcm,
    programAudio,
    sourceAudio,
    derived,
    dispose() {
      programAudio.dispose();
      sourceAudio.dispose();
      sources.dispose();
      pcm.clear();
    },
  };
}
