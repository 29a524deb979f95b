// The playback engine of one monitor canvas: keeps the requested frame, draws
// it through the frame sources and the compositor, and runs the clock.
import { formatOf } from "../model/deliverables";
import type { MediaPool } from "../model/mediaPool";
import type { SequenceDoc } from "../model/sequence";
import type { Deliverable } from "../model/types";
import { Compositor, type CompositeLayer } from "./compositor";
import type { DecodedImage, FrameSource } from "./frameSource";
import { layerDraws, videoLayersAt, videoReadsIn } from "./layers";
import { isMediaUnavailable } from "../media/mediaUnavailable";
import { drawingSize, watchShownSize, type PixelSize, type ShownSizeWatch } from "./shownSize";

export const PREFETCH_AHEAD = 12;

/**
 * A monitor's compositor. Multisampling a 1080p picture costs a software
 * renderer more than the grade itself (about 14 ms a frame here); the shader
 * smooths the layers' edges without it. A monitor draws at the size it is
 * shown at, mostly smaller than the media: one mip level is enough there,
 * its grade is one affine step per pixel, and it shades in 32-bit floats,
 * which the software renderer here does faster than mediump.
 */
export const monitorCompositor = (canvas: HTMLCanvasElement) =>
  new Compositor(canvas, { antialias: false, levelMinify: true, foldGrade: true, highp: true });
export const PREWARM_WITHIN = 24;
/** How long a parked playhead rests before what a play from it needs first is made ready. */
export const PREPARE_AFTER_MS = 300;
/** The seconds of pictures whose bytes a parked playhead reads ahead. */
export const PREPARE_VIDEO_SECONDS = 9;

export interface PlayerCompositor {
  resize(width: number, height: number): void;
  /** Work that may wait, done before render (copying frame planes out). */
  prepare?(layers: readonly CompositeLayer[]): Promise<void>;
  /** `frame`: the output size the layers are placed in, drawn scaled to the canvas. */
  render(layers: readonly CompositeLayer[], options: { fit: "letterbox" | "crop"; frame?: PixelSize }): void;
  dispose(): void;
}

export interface PlayerSources {
  get(mediaId: string): Promise<Pick<FrameSource, "getFrame" | "release" | "readAhead" | "totalFrames" | "width" | "height">>;
  prewarm(mediaId: string): void;
}

export interface PlayerAudio {
  start(doc: SequenceDoc, pool: MediaPool, frame: number): () => number;
  stop(): void;
  scrub?(doc: SequenceDoc, pool: MediaPool, frame: number): void;
  stopScrub?(): void;
  /** Decodes ahead what a play from the frame sounds first. */
  prepare?(doc: SequenceDoc, pool: MediaPool, frame: number): void;
}

export interface MonitorPlayerDeps {
  canvas: unknown;
  sources: PlayerSources;
  getDoc: () => SequenceDoc;
  getPool: () => MediaPool;
  rotationOf: (mediaId: string) => number;
  getDeliverable?: () => Deliverable | null;
  onFrame: (frame: number) => void;
  onError?: (message: string) => void;
  audio?: PlayerAudio;
  scrubAudio?: () => boolean;
  compositorFactory?: (canvas: unknown) => PlayerCompositor;
  now?: () => number;
  raf?: (cb: () => void) => number;
  cancelRaf?: (id: number) => void;
  /** Runs fn after ms; answers a cancel. Defaults to a timer. */
  after?: (fn: () => void, ms: number) => () => void;
  /** Follows the size the canvas is shown at (device pixels); defaults to the canvas element's layout. */
  watchShown?: (canvas: unknown, changed: () => void) => ShownSizeWatch | null;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class MonitorPlayer {
  private pendingFrame = 0;
  private drawnFrame = -1;
  /** Counts invalidations, so one that comes while a frame draws makes it draw again. */
  private drawState = 0;
  private pumping = false;
  private disposed = false;
  private playing = false;
  private playRate = 1;
  private playStartTime = 0;
  private playStartFrame = 0;
  private rafId: number | null = null;
  private audioClock: (() => number) | null = null;
  private lastErrorNote = "";
  // Made with the player, so that a canvas without WebGL2 fails where the
  // monitor is attached, with the compositor's own message.
  private readonly compositor: PlayerCompositor;
  // A new canvas context gets its place on screen at a later display frame;
  // what is drawn into it before then never reaches the window (the view's
  // own snapshot shows it, the screen stays black until the next draw).
  private readonly compositorShown: Promise<void>;
  /** Clip starts of the video tracks for prewarming, made once per document state. */
  private upcoming: { doc: SequenceDoc; tracks: { starts: number[]; mediaIds: string[] }[] } | null = null;
  private readonly now: () => number;
  private readonly raf: (cb: () => void) => number;
  private readonly cancelRaf: (id: number) => void;
  private readonly after: (fn: () => void, ms: number) => () => void;
  private cancelPrepare: (() => void) | null = null;
  /** The canvas's size on screen: the picture is drawn at it, not at the output size. */
  private readonly shown: ShownSizeWatch | null;
  /** The pixel size of the last picture drawn. */
  private drawnSize: PixelSize | null = null;

  constructor(private readonly deps: MonitorPlayerDeps) {
    this.now = deps.now ?? (() => performance.now());
    this.raf = deps.raf ?? ((cb) => requestAnimationFrame(cb));
    this.cancelRaf = deps.cancelRaf ?? ((id) => cancelAnimationFrame(id));
    this.after =
      deps.after ??
      ((fn, ms) => {
        const id = setTimeout(fn, ms);
        return () => clearTimeout(id);
      });
    const { compositorFactory, canvas } = deps;
    this.compositor = compositorFactory ? compositorFactory(canvas) : monitorCompositor(canvas as HTMLCanvasElement);
    this.compositorShown = this.displayFrames(2);
    this.shown = (deps.watchShown ?? watchShownSize)(canvas, () => this.shownResized());
  }

  get currentFrame(): number {
    return this.pendingFrame;
  }

  isPlaying(): boolean {
    return this.playing;
  }

  seek(frame: number): void {
    const old = this.pendingFrame;
    this.pendingFrame = Math.max(0, Math.round(frame));
    const { audio } = this.deps;
    if (!this.playing && this.pendingFrame !== old && (this.deps.scrubAudio?.() ?? true)) {
      audio?.scrub?.(this.deps.getDoc(), this.deps.getPool(), this.pendingFrame);
    }
    if (this.playing) {
      this.playStartTime = this.now();
      this.playStartFrame = this.pendingFrame;
      if (this.audioClock && audio) {
        audio.stop();
        this.audioClock = audio.start(this.deps.getDoc(), this.deps.getPool(), this.pendingFrame);
      }
    }
    void this.pump();
  }

  invalidate(): void {
    this.drawnFrame = -1;
    this.drawState++;
    this.upcoming = null;
    void this.pump();
  }

  play(rate = 1): void {
    if (this.disposed || rate === 0) return;
    this.stopPreparing();
    const { audio } = this.deps;
    audio?.stopScrub?.();
    this.playing = true;
    this.playRate = rate;
    this.playStartTime = this.now();
    this.playStartFrame = this.pendingFrame;
    audio?.stop();
    this.audioClock = rate === 1 && audio ? audio.start(this.deps.getDoc(), this.deps.getPool(), this.pendingFrame) : null;
    if (this.rafId === null) this.tick();
  }

  pause(): void {
    this.playing = false;
    this.deps.audio?.stop();
    this.audioClock = null;
    if (this.rafId !== null) {
      this.cancelRaf(this.rafId);
      this.rafId = null;
    }
  }

  dispose(): void {
    this.disposed = true;
    this.pause();
    this.stopPreparing();
    this.shown?.stop();
    this.compositor.dispose();
  }

  // A monitor made larger would otherwise show its last picture stretched
  // until the playhead moves.
  private shownResized(): void {
    if (this.disposed || !this.drawnSize) return;
    const doc = this.deps.getDoc();
    const size = drawingSize(formatOf(doc, this.deps.getDeliverable?.() ?? null), this.shown?.size() ?? null);
    if (size.width !== this.drawnSize.width || size.height !== this.drawnSize.height) this.invalidate();
  }

  private displayFrames(n: number): Promise<void> {
    return new Promise((resolve) => {
      const next = (left: number) => (left === 0 ? resolve() : this.raf(() => next(left - 1)));
      next(n);
    });
  }

  private tick(): void {
    this.rafId = null;
    if (!this.playing || this.disposed) return;
    const doc = this.deps.getDoc();
    const fps = doc.settings.frameRate.num / doc.settings.frameRate.den;
    let frame = this.audioClock
      ? Math.round(this.audioClock())
      : Math.round(this.playStartFrame + ((this.now() - this.playStartTime) / 1000) * fps * this.playRate);
    const duration = doc.durationFrames();
    if (this.playRate > 0 && frame >= duration) {
      frame = Math.max(0, duration - 1);
      this.pause();
    } else if (this.playRate < 0 && frame <= 0) {
      frame = 0;
      this.pause();
    }
    if (frame !== this.pendingFrame) {
      this.pendingFrame = frame;
      // Told as the clock moves, drawn or not: holding the playhead until the
      // picture was drawn (one composite of the page instead of two) showed
      // no more frames on the X server in the playback benchmark, and left
      // the timecode behind the sound.
      this.deps.onFrame(frame);
      void this.pump();
    }
    if (this.playing) this.rafId = this.raf(() => this.tick());
  }

  private async pump(): Promise<void> {
    if (this.pumping || this.disposed) return;
    this.pumping = true;
    try {
      while (this.pendingFrame !== this.drawnFrame && !this.disposed) {
        const frame = this.pendingFrame;
        const state = this.drawState;
        try {
          await this.drawFrame(frame);
        } catch (e) {
          const message = messageOf(e);
          if (message !== this.lastErrorNote) {
            this.lastErrorNote = message;
            this.deps.onError?.(message);
          }
        }
        // What changed during the draw (the project restored, its media
        // readable) is not in the picture yet: left undrawn, it would stay
        // black until the playhead moved.
        this.drawnFrame = state === this.drawState ? frame : -1;
      }
    } finally {
      this.pumping = false;
    }
    if (!this.playing && !this.disposed) this.prepareWhenParked();
  }

  // The first play from a parked playhead would otherwise decode its sound
  // and read its pictures' bytes through the shell while it decodes them; a
  // scrub passes over without reading ahead.
  private prepareWhenParked(): void {
    this.stopPreparing();
    const frame = this.pendingFrame;
    this.cancelPrepare = this.after(() => {
      this.cancelPrepare = null;
      if (this.playing || this.disposed || this.pendingFrame !== frame) return;
      const doc = this.deps.getDoc();
      const pool = this.deps.getPool();
      this.deps.audio?.prepare?.(doc, pool, frame);
      const fps = doc.settings.frameRate.num / doc.settings.frameRate.den;
      for (const read of videoReadsIn(doc, pool, frame, frame + Math.ceil(PREPARE_VIDEO_SECONDS * fps))) {
        this.deps.sources
          .get(read.mediaId)
          .then((source) => source.readAhead(read.first, read.last))
          .catch(() => undefined);
      }
    }, PREPARE_AFTER_MS);
  }

  private stopPreparing(): void {
    this.cancelPrepare?.();
    this.cancelPrepare = null;
  }

  private async drawFrame(frame: number): Promise<void> {
    const doc = this.deps.getDoc();
    const pool = this.deps.getPool();
    const deliverable = this.deps.getDeliverable?.() ?? null;
    const format = formatOf(doc, deliverable);
    const draws = layerDraws(videoLayersAt(doc, pool, frame, deliverable, { skipMissing: true }));
    const layers: CompositeLayer[] = [];
    const held: { source: Pick<FrameSource, "release">; image: DecodedImage }[] = [];
    try {
      for (const { layer, opacity } of draws) {
        let source: Awaited<ReturnType<PlayerSources["get"]>>;
        try {
          source = await this.deps.sources.get(layer.mediaId);
        } catch (e) {
          // Media this window cannot read is drawn as black; the bin tells why.
          if (isMediaUnavailable(e)) continue;
          throw e;
        }
        const last = source.totalFrames - 1;
        const clampFrame = (n: number) => Math.max(0, Math.min(last, n));
        const dir = layer.reversed ? -1 : 1;
        const image = await source.getFrame(clampFrame(layer.sourceFrame), { dir, pin: true });
        if (!image) continue;
        held.push({ source, image });
        layers.push({
          frame: image,
          width: source.width,
          height: source.height,
          rotation: this.deps.rotationOf(layer.mediaId),
          opacity,
          color: layer.color,
          transform: layer.transform,
        });
        // A clock already past the prefetched frame would never show it: the decoder has better to do.
        if (!this.passed(frame + PREFETCH_AHEAD * Math.sign(this.playRate))) {
          source.getFrame(clampFrame(layer.sourceFrame + PREFETCH_AHEAD * dir), { dir, prefetch: true }).catch(() => undefined);
        }
      }
      if (!this.disposed) {
        const compositor = this.compositor;
        await this.compositorShown;
        if (this.disposed) return;
        await compositor.prepare?.(layers);
        if (!this.disposed) {
          // Resized right before the draw: a resize clears the canvas, and a
          // paint between the two would show it black.
          const size = drawingSize(format, this.shown?.size() ?? null);
          compositor.resize(size.width, size.height);
          compositor.render(layers, { fit: "letterbox", frame: { width: format.width, height: format.height } });
          this.drawnSize = size;
        }
      }
    } finally {
      for (const h of held) h.source.release(h.image);
    }
    // Also before the first picture: a parked monitor's next clip opens in advance.
    if (!this.disposed) this.prewarmUpcoming(doc, frame);
  }

  /** Whether playback has already moved past a sequence frame. */
  private passed(frame: number): boolean {
    if (!this.playing) return false;
    return this.playRate > 0 ? this.pendingFrame >= frame : this.pendingFrame <= frame;
  }

  /** Opens in advance the media of clips that start within the next PREWARM_WITHIN frames, on every video track. */
  private prewarmUpcoming(doc: SequenceDoc, frame: number): void {
    for (const { starts, mediaIds } of this.upcomingOf(doc).tracks) {
      for (let i = firstAfter(starts, frame); i < starts.length && starts[i] <= frame + PREWARM_WITHIN; i++) {
        this.deps.sources.prewarm(mediaIds[i]);
      }
    }
  }

  // Sorted once per document state (a change of it calls invalidate), not
  // once per drawn frame: a played frame only searches the starts.
  private upcomingOf(doc: SequenceDoc) {
    if (this.upcoming?.doc === doc) return this.upcoming;
    const tracks = doc.tracksOf("video").map((track) => {
      const clips = doc.clipsOf(track.id);
      return { starts: clips.map((c) => c.recStart), mediaIds: clips.map((c) => c.mediaId) };
    });
    this.upcoming = { doc, tracks };
    return this.upcoming;
  }
}

/** Index of the first value above `frame` in ascending `starts` (its length when none is). */
function firstAfter(starts: readonly number[], frame: number): number {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid] > frame) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}
