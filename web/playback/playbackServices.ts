// The playback implementations the editor store is built over.
import { AudioEngine } from "./audioEngine";
import { openPcmTrack } from "./audioDecode";
import { useDerivedStore } from "./derived";
import { videoDecodeIssue } from "./frameSource";
import { PcmCache } from "./pcmCache";
import { MonitorPlayer } from "./player";
import { SourceManager } from "./sourceManager";
import type { PlaybackServices } from "./ports";

export const playbackServices: PlaybackServices = {
  createSourceManager: ({ open }, options) => new SourceManager({ open }, options),
  createPcmCache: (deps) => new PcmCache(deps),
  openPcmTrack: (bytes) => openPcmTrack(bytes),
  createAudioEngine: (cache) => new AudioEngine(cache),
  createMonitorPlayer: (deps) => new MonitorPlayer(deps as ConstructorParameters<typeof MonitorPlayer>[0]),
  useDerivedStore: ({ open, quiet }) => useDerivedStore({ open, quiet }),
  videoDecodeIssue: (bytes) => videoDecodeIssue(bytes),
};
