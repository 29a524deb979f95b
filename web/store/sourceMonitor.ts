// The source monitor: one asset in a one-clip document of its own, with its
// player, marks and playhead. Source frames and monitor frames are the same
// numbers, since the document runs at the media's rate.
import { batch, createSignal, type Accessor } from "solid-js";
import { SequenceDoc, availableRecFrames, type Marks, type MediaInfo, type PoolMedia } from "../model";
import { applyOps } from "../ops";
import { loseCanvasContext } from "../playback/compositor";
import { reportError } from "../telemetry/reportError";
import { showToast } from "../telemetry/toasts";
import { PLAYER_ERROR_TOAST_MS, PLAY_WATCH_MS } from "./defaults";
import { playerAudio } from "./engines";
import type { AudioEngine, FocusedPanel, MediaResolver, MonitorPlayer, MonitorPlayerDeps, SourceManager } from "./ports";
import { clampPlayhead } from "./view";

export interface SourceMonitor {
  assetId: Accessor<string | null>;
  doc: Accessor<SequenceDoc | null>;
  playhead: Accessor<number>;
  playing: Accessor<boolean>;
  playRate: Accessor<number>;
  marks: Accessor<Marks>;
  label: () => string;
  /** True when the asset opened. */
  open: (assetId: string) => boolean;
  close: () => void;
  applyMarks: (marks: Marks) => void;
  setMarks: (marks: Marks) => void;
  attachCanvas: (canvas: unknown) => void;
  /** The canvas leaves the page: its player stops and its context goes with it. */
  detachCanvas: (canvas: unknown) => void;
  scrubTo: (frame: number) => void;
  togglePlay: () => void;
  shuttle: (rate: number) => void;
  /** Draws the shown frame again (its media became readable). */
  redraw: () => void;
  dispose: () => void;
}

export interface SourceMonitorHost {
  resolver: MediaResolver;
  pool: { get(id: string): PoolMedia | null };
  sources: SourceManager;
  audio: AudioEngine;
  createMonitorPlayer(deps: MonitorPlayerDeps): MonitorPlayer;
  scrubAudio(): boolean;
  setFocusedPanel(panel: FocusedPanel): void;
  /** Derived media of a project take that still waits for them. */
  requestWaitingDerived(assetId: string): void;
}

const NO_MARKS: Marks = { inFrame: null, outFrame: null };

/** The whole media as record frames at its own rate; throws what the timing maths throws. */
export function wholeMediaFrames(media: PoolMedia, settings: SequenceDoc["settings"]): number {
  return Math.max(1, availableRecFrames({ speed: null, srcIn: 0 } as never, media, settings));
}

export function sourceSettings(info: MediaInfo): SequenceDoc["settings"] {
  return {
    frameRate: { num: info.frameRate.num, den: info.frameRate.den },
    width: info.width || 1920,
    height: info.height || 1080,
    startTcFrames: 0,
    dropFrame: false,
    audioSampleRate: 48_000,
  };
}

export function createSourceMonitor(host: SourceMonitorHost): SourceMonitor {
  const [assetId, setAssetId] = createSignal<string | null>(null);
  const [doc, setDoc] = createSignal<SequenceDoc | null>(null);
  const [playhead, setPlayhead] = createSignal(0);
  const [playing, setPlaying] = createSignal(false);
  const [playRate, setPlayRate] = createSignal(0);
  const [marks, setMarksSignal] = createSignal<Marks>(NO_MARKS);
  let player: MonitorPlayer | null = null;
  let attached: unknown = null;
  let watch: ReturnType<typeof setInterval> | null = null;
  // While nothing is open the player shows an empty document.
  let emptyDoc: SequenceDoc | null = null;
  const shownDoc = () =>
    doc() ??
    (emptyDoc ??= new SequenceDoc({ settings: sourceSettings({ width: 0, height: 0, frameRate: { num: 24, den: 1 } } as MediaInfo) }));
  const length = () => doc()?.durationFrames() ?? 0;

  const stopWatch = () => {
    if (watch !== null) clearInterval(watch);
    watch = null;
  };
  const startWatch = () => {
    if (watch !== null) return;
    watch = setInterval(() => {
      if (playing() && player && !player.isPlaying()) {
        batch(() => {
          setPlaying(false);
          setPlayRate(0);
        });
        stopWatch();
      }
    }, PLAY_WATCH_MS);
  };

  const monitor: SourceMonitor = {
    assetId,
    doc,
    playhead,
    playing,
    playRate,
    marks,
    label: () => {
      const id = assetId();
      return id === null ? "" : (host.resolver.get(id)?.record.label ?? "");
    },
    open(id: string): boolean {
      const entry = host.resolver.get(id);
      const media = host.pool.get(id);
      if (!entry || !media) {
        showToast("That media is not loaded", "error");
        return false;
      }
      const settings = sourceSettings(media.info);
      const next = new SequenceDoc({ settings });
      let recDur: number;
      try {
        recDur = wholeMediaFrames(media, settings);
      } catch (error) {
        reportError(error, { operation: "useWrenlyNleStore.open" });
        showToast(error instanceof Error && error.message ? error.message : "Could not open the clip", "error");
        return false;
      }
      const video = media.info.hasVideo;
      const track = video ? next.tracksOf("video")[0] : next.tracksOf("audio")[0];
      const audioTrack = next.tracksOf("audio")[0];
      const args: Record<string, unknown> = {
        trackId: track?.id ?? "",
        mediaId: id,
        ref: { kind: "local", id, info: media.info, ptsTable: media.ptsTable },
        recStart: 0,
        recDur,
        srcIn: 0,
        label: entry.record.label,
      };
      if (video && media.info.hasAudio && audioTrack) args.audio = { trackId: audioTrack.id };
      const result = applyOps(next, host.pool as never, [{ name: "overwrite", args }]);
      if (!result.ok) {
        showToast(result.failure.message, "error");
        return false;
      }
      batch(() => {
        setDoc(next);
        setAssetId(id);
        setMarksSignal(NO_MARKS);
        setPlayhead(0);
        setPlaying(false);
        setPlayRate(0);
      });
      if (entry.record.origin.kind === "take") host.requestWaitingDerived(id);
      host.setFocusedPanel("source");
      player?.pause();
      player?.invalidate();
      player?.seek(0);
      return true;
    },
    close() {
      stopWatch();
      player?.dispose();
      player = null;
      batch(() => {
        setAssetId(null);
        setDoc(null);
        setPlaying(false);
        setPlayRate(0);
      });
      host.setFocusedPanel("timeline");
    },
    applyMarks: (m) => void setMarksSignal({ inFrame: m.inFrame, outFrame: m.outFrame }),
    setMarks: (m) => void setMarksSignal({ inFrame: m.inFrame, outFrame: m.outFrame }),
    attachCanvas(canvas: unknown) {
      player?.dispose();
      attached = canvas;
      player = host.createMonitorPlayer({
        canvas,
        sources: host.sources,
        getDoc: shownDoc,
        getPool: () => host.pool as never,
        rotationOf: (mediaId) => host.resolver.get(mediaId)?.record.asset.rotation ?? 0,
        getDeliverable: () => null,
        onFrame: (frame) => setPlayhead(frame),
        onError: (message) => showToast(message, "error", { duration: PLAYER_ERROR_TOAST_MS }),
        audio: playerAudio(host.audio),
        scrubAudio: () => host.scrubAudio(),
      });
      player.seek(playhead());
    },
    scrubTo(frame: number) {
      if (!Number.isFinite(frame)) return;
      const target = clampPlayhead(frame, length());
      setPlayhead(target);
      player?.seek(target);
    },
    togglePlay() {
      const p = player;
      if (!p || doc() === null) return;
      if (p.isPlaying()) {
        p.pause();
        batch(() => {
          setPlaying(false);
          setPlayRate(0);
        });
        return;
      }
      if (playhead() >= length() - 1) monitor.scrubTo(0);
      p.play(1);
      batch(() => {
        setPlaying(true);
        setPlayRate(1);
      });
      startWatch();
    },
    shuttle(rate: number) {
      const p = player;
      if (!p || doc() === null) return;
      p.play(rate);
      batch(() => {
        setPlaying(true);
        setPlayRate(rate);
      });
      startWatch();
    },
    detachCanvas(canvas: unknown) {
      if (attached === canvas) {
        player?.dispose();
        player = null;
        attached = null;
      }
      loseCanvasContext(canvas);
    },
    redraw() {
      player?.invalidate();
    },
    dispose() {
      stopWatch();
      player?.dispose();
      player = null;
    },
  };
  return monitor;
}
