// The program monitor: the sequence's playhead, its player on a canvas and
// the playback state the transport shows. A played frame moves the playhead
// and the view that follows it in one update.
import { batch, createSignal, type Accessor } from "solid-js";
import type { Deliverable, MediaPool, SequenceDoc } from "../model";
import { loseCanvasContext } from "../playback/compositor";
import { showToast } from "../telemetry/toasts";
import { PLAYER_ERROR_TOAST_MS, PLAY_WATCH_MS } from "./defaults";
import { playerAudio } from "./engines";
import type { AudioEngine, MonitorPlayer, MonitorPlayerDeps, SourceManager } from "./ports";
import { clampPlayhead } from "./view";

export interface ProgramMonitorHost {
  doc(): SequenceDoc;
  pool: MediaPool;
  sources: SourceManager;
  audio: AudioEngine;
  createMonitorPlayer(deps: MonitorPlayerDeps): MonitorPlayer;
  rotationOf(mediaId: string): number;
  deliverable(): Deliverable | null;
  scrubAudio(): boolean;
  /** The timeline keeps the playhead in view. */
  keepVisible(frame: number): void;
}

export interface ProgramMonitor {
  playhead: Accessor<number>;
  playing: Accessor<boolean>;
  playRate: Accessor<number>;
  /** Playhead to a frame (rounded, inside the sequence), kept in view; false for a frame that is no number. */
  scrubTo(frame: number): boolean;
  /** Pauses, or plays from where it stands; `rewind` runs first when it stands on the last frame. */
  togglePlay(rewind: () => void): void;
  shuttle(rate: number): void;
  attachCanvas(canvas: unknown): void;
  /** The canvas leaves the page: its player stops and its context goes with it. */
  detachCanvas(canvas: unknown): void;
  /** The player draws its frame again (the document or its media changed). */
  redraw(): void;
  /** The playhead stands at a frame without a seek (a restore seeks once everything follows). */
  placePlayhead(frame: number): void;
  seek(frame: number): void;
  dispose(): void;
}

export function createProgramMonitor(host: ProgramMonitorHost): ProgramMonitor {
  const [playhead, setPlayhead] = createSignal(0);
  const [playing, setPlaying] = createSignal(false);
  const [playRate, setPlayRate] = createSignal(0);
  let player: MonitorPlayer | null = null;
  let attached: unknown = null;
  let watch: ReturnType<typeof setInterval> | null = null;
  const length = () => host.doc().durationFrames();

  const run = (rate: number) => {
    batch(() => {
      setPlaying(rate !== 0);
      setPlayRate(rate);
    });
  };
  // The player stops by itself at the end: the transport follows.
  const startWatch = () => {
    if (watch !== null) return;
    watch = setInterval(() => {
      if (playing() && player && !player.isPlaying()) run(0);
    }, PLAY_WATCH_MS);
  };

  return {
    playhead,
    playing,
    playRate,
    scrubTo(frame) {
      if (!Number.isFinite(frame)) return false;
      const target = clampPlayhead(frame, length());
      setPlayhead(target);
      host.keepVisible(target);
      player?.seek(target);
      return true;
    },
    togglePlay(rewind) {
      const p = player;
      if (!p) return;
      if (p.isPlaying()) {
        p.pause();
        run(0);
        return;
      }
      if (playhead() >= length() - 1) rewind();
      p.play(1);
      run(1);
      startWatch();
    },
    shuttle(rate) {
      const p = player;
      if (!p) return;
      p.play(rate);
      batch(() => {
        setPlaying(true);
        setPlayRate(rate);
      });
      startWatch();
    },
    attachCanvas(canvas) {
      player?.dispose();
      attached = canvas;
      player = host.createMonitorPlayer({
        canvas,
        sources: host.sources,
        getDoc: host.doc,
        getPool: () => host.pool,
        rotationOf: host.rotationOf,
        getDeliverable: host.deliverable,
        onFrame: (frame) =>
          batch(() => {
            setPlayhead(frame);
            host.keepVisible(frame);
          }),
        onError: (message) => showToast(message, "error", { duration: PLAYER_ERROR_TOAST_MS }),
        audio: playerAudio(host.audio),
        scrubAudio: host.scrubAudio,
      });
      player.seek(playhead());
    },
    detachCanvas(canvas) {
      if (attached === canvas) {
        player?.dispose();
        player = null;
        attached = null;
      }
      loseCanvasContext(canvas);
    },
    redraw: () => player?.invalidate(),
    placePlayhead: (frame) => void setPlayhead(frame),
    seek: (frame) => player?.seek(frame),
    dispose() {
      if (watch !== null) clearInterval(watch);
      watch = null;
      player?.dispose();
      player = null;
    },
  };
}
