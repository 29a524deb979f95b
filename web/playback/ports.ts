// The playback pieces the editor store is built over, as interfaces; the
// implementations in this folder satisfy them and tests pass fakes.
import type { Deliverable, MediaInfo, MediaPool, SequenceDoc } from "../model";
import type { MediaBytes } from "../model/assets";
import type { PcmTrack, PcmTrackInfo } from "./pcmCache";

export type { PcmTrack, PcmTrackInfo } from "./pcmCache";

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
  prepare(doc: SequenceDoc, pool: MediaPool, frame: number): void;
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
  audio: Pick<AudioEngine, "start" | "stop" | "scrub" | "stopScrub" | "prepare">;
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

export interface DerivedStore {
  peaks(mediaId: string): unknown;
  strip(mediaId: string): unknown;
  version: () => number;
  request(mediaId: string, info: MediaInfo): void;
}

export interface PlaybackServices {
  createSourceManager(deps: { open: MediaOpener }, options: SourceManagerOptions): SourceManager;
  createPcmCache(deps: { open: MediaOpener; openTrack: (bytes: MediaBytes) => Promise<PcmTrack> }): PcmCache;
  openPcmTrack(bytes: MediaBytes): Promise<PcmTrack>;
  createAudioEngine(cache: PcmCache): AudioEngine;
  createMonitorPlayer(deps: MonitorPlayerDeps): MonitorPlayer;
  useDerivedStore(deps: { open: MediaOpener; quiet?: () => Promise<void> }): DerivedStore;
  /** Why the webview cannot decode a file's video, or null; without it nothing is rescued. */
  videoDecodeIssue?(source: MediaBytes): Promise<string | null>;
}
