// The decoder of one media file's video, with its frame and payload caches.
import type { ByteSource } from "../media/byteSource";
import { demuxFile } from "../media/demux";
import type { DemuxedVideo, SampleEntry } from "../media/demuxTypes";
import { readSamples } from "../media/readSamples";
import { reportError } from "../telemetry/reportError";
import { FrameCache, GopByteCache } from "./frameCache";
import {
  buildGopIndex,
  findGop,
  planCapacity,
  previewDecodePlan,
  SEEK_DISTANCE,
  windowFor,
  type DecodeWindow,
  type Gop,
  type PreviewPlan,
} from "./gop";
import { ImagePins } from "./imagePins";

export type DecodedImage = VideoFrame | ImageBitmap;

/** What one read-ahead may add to a source's payload cache: a quarter of it. */
export const READ_AHEAD_BYTES = 16_777_216;
export type PreviewLimit = () => { width: number; height: number } | null;

/** The platform pieces a source uses; tests give fakes. */
export interface DecoderPlatform {
  createDecoder(init: VideoDecoderInit): VideoDecoder;
  isConfigSupported(config: VideoDecoderConfig): Promise<VideoDecoderSupport>;
  createChunk(init: EncodedVideoChunkInit): EncodedVideoChunk;
  /** Null when the webview has no OffscreenCanvas. */
  createCanvas: ((width: number, height: number) => OffscreenCanvas) | null;
}

export function webDecoderPlatform(): DecoderPlatform {
  return {
    createDecoder: (init) => new VideoDecoder(init),
    isConfigSupported: (config) => VideoDecoder.isConfigSupported(config),
    createChunk: (init) => new EncodedVideoChunk(init),
    createCanvas: typeof OffscreenCanvas === "function" ? (w, h) => new OffscreenCanvas(w, h) : null,
  };
}

export interface FrameSourceOptions {
  previewLimit?: PreviewLimit;
  platform?: DecoderPlatform;
}

export interface GetFrameOptions {
  dir?: number;
  prefetch?: boolean;
  /** Keep the image open until `release`, whatever the cache does meanwhile. */
  pin?: boolean;
}

interface Continuation {
  g: number;
  nextChunk: number;
  nextIndex: number;
}

function videoConfig(v: DemuxedVideo): VideoDecoderConfig {
  return {
    codec: v.codec,
    codedWidth: v.codedWidth,
    codedHeight: v.codedHeight,
    ...(v.description ? { description: v.description } : {}),
  };
}

const decodeIssueText = (v: DemuxedVideo) => `this device can't decode ${v.codec} video (${v.codedWidth}x${v.codedHeight})`;

async function supported(platform: DecoderPlatform, config: VideoDecoderConfig): Promise<boolean> {
  try {
    return (await platform.isConfigSupported(config)).supported === true;
  } catch {
    return false;
  }
}

export async function openFrameSource(file: ByteSource, options: FrameSourceOptions = {}): Promise<FrameSource> {
  const platform = options.platform ?? webDecoderPlatform();
  const demux = await demuxFile(file);
  const video = demux.video;
  if (!video) throw new Error("input has no video track");
  if (!(await supported(platform, videoConfig(video)))) throw new Error(decodeIssueText(video));
  return new FrameSource(file, video, demux.audio !== null, platform, options.previewLimit);
}

/** Why the webview cannot decode the file's video, or null. */
export async function videoDecodeIssue(file: ByteSource, platform?: DecoderPlatform): Promise<string | null> {
  if (!platform && typeof VideoDecoder === "undefined") return null;
  const p = platform ?? webDecoderPlatform();
  let video: DemuxedVideo | null;
  try {
    video = (await demuxFile(file)).video;
  } catch (e) {
    reportError(e, { operation: "decode-support:video-decode-issue" });
    return null;
  }
  if (!video) return null;
  return (await supported(p, videoConfig(video))) ? null : decodeIssueText(video);
}

const postYield: () => Promise<void> = (() => {
  if (typeof MessageChannel === "function") {
    const channel = new MessageChannel();
    const waiting: (() => void)[] = [];
    channel.port1.onmessage = () => waiting.shift()?.();
    // A port keeps Node alive unless it is unreferenced.
    (channel.port1 as unknown as { unref?: () => void }).unref?.();
    return () =>
      new Promise<void>((resolve) => {
        waiting.push(resolve);
        channel.port2.postMessage(0);
      });
  }
  return () => new Promise<void>((resolve) => setTimeout(resolve, 0));
})();

export class FrameSource {
  readonly width: number;
  readonly height: number;
  readonly fps: number;
  readonly totalFrames: number;
  readonly frameTimes: number[];
  readonly hasAudio: boolean;
  readonly file: ByteSource;
  readonly samples: SampleEntry[];
  readonly config: VideoDecoderConfig;
  readonly gops: Gop[];
  tier = 0;
  plan: PreviewPlan;
  cache: FrameCache<DecodedImage>;
  readonly gopBytes = new GopByteCache();
  closed = false;

  private decoder: VideoDecoder | null = null;
  private batch: [number, DecodedImage][] = [];
  private kept = 0;
  private window: DecodeWindow | null = null;
  private emittedThrough = -1;
  private lastAnchor: number | null = null;
  private session: Continuation | null = null;
  /**
   * The window of the last run when it ended without a flush: the decoder
   * still holds frames of the samples it was fed, and they come out after the
   * run. Kept, they are what the continuation goes on from; dropped, they
   * would be lost until the GOP is decoded again from its key frame.
   */
  private trailing: { window: DecodeWindow; tier: number } | null = null;
  private decodeError: unknown = null;
  private scaleBroken = false;
  private scaler: OffscreenCanvas | null = null;
  private scalerCtx: OffscreenCanvasRenderingContext2D | null = null;
  private readonly inflight = new Map<number, { done: Promise<unknown>; window: DecodeWindow }>();
  private lock: Promise<unknown> = Promise.resolve();
  private readonly pins = new ImagePins();
  /** Requests waiting for a frame to come out of the decoder; each gets it pinned. */
  private readonly arrivals = new Map<number, ((image: DecodedImage | null) => void)[]>();
  private dequeued: (() => void) | null = null;

  constructor(
    file: ByteSource,
    video: DemuxedVideo,
    hasAudio: boolean,
    private readonly platform: DecoderPlatform,
    private readonly previewLimit?: PreviewLimit,
  ) {
    this.file = file;
    this.width = video.codedWidth;
    this.height = video.codedHeight;
    this.fps = video.fps;
    this.samples = video.samples;
    this.totalFrames = video.samples.length;
    const t0 = video.ptsSeconds.length > 0 ? video.ptsSeconds[0] : 0;
    this.frameTimes = video.ptsSeconds.map((t) => t - t0);
    this.hasAudio = hasAudio;
    this.config = { ...videoConfig(video), optimizeForLatency: true };
    this.gops = buildGopIndex(video.samples);
    this.plan = this.computePlan();
    this.cache = new FrameCache<DecodedImage>(planCapacity(this.plan), this.pins);
  }

  /** Lets go of an image handed out with `pin`. */
  release(image: DecodedImage): void {
    this.pins.release(image);
  }

  async getFrame(frame: number, options: GetFrameOptions = {}): Promise<DecodedImage | null> {
    const found = await this.findFrame(frame, options.dir ?? 1, options.prefetch ?? false, options.pin ?? false);
    if (!found) return null;
    const { image, pinned } = found;
    if (options.pin && !pinned) this.pins.pin(image);
    if (!options.pin && pinned) this.pins.release(image);
    return image;
  }

  /**
   * Reads, without decoding, the payloads of the GOPs that hold frames
   * first..last into the payload cache, at most maxBytes of them, nearest
   * first, in as few reads as the file allows. A parked monitor does this
   * for what a play from it shows first, so the play itself reads nothing.
   */
  async readAhead(first: number, last: number, maxBytes = READ_AHEAD_BYTES): Promise<void> {
    if (this.closed || this.gops.length === 0) return;
    const lo = Math.max(0, Math.min(first, last));
    const hi = Math.min(this.totalFrames - 1, Math.max(first, last));
    if (hi < lo) return;
    const wanted: number[] = [];
    const samples: SampleEntry[] = [];
    let bytes = 0;
    for (let g = findGop(this.gops, lo); g < this.gops.length && this.gops[g].offset <= hi; g++) {
      if (this.gopBytes.runs.has(g)) continue;
      const gop = this.gops[g];
      const run = this.samples.slice(gop.firstChunk, gop.firstChunk + gop.length);
      const size = run.reduce((n, e) => n + e.size, 0);
      if (bytes + size > maxBytes) break;
      bytes += size;
      wanted.push(g);
      samples.push(...run);
    }
    if (wanted.length === 0) return;
    const payloads = await readSamples(this.file, samples);
    if (this.closed) return;
    let at = 0;
    for (const g of wanted) {
      const n = this.gops[g].length;
      // A decode that read the GOP meanwhile keeps its own copy.
      if (!this.gopBytes.runs.has(g)) this.gopBytes.put(g, payloads.slice(at, at + n));
      at += n;
    }
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.closeDecoder();
    this.cache.clear();
    this.gopBytes.clear();
    for (const [, img] of this.batch) this.pins.close(img);
    this.batch = [];
    for (const waiters of this.arrivals.values()) for (const w of waiters) w(null);
    this.arrivals.clear();
    this.session = null;
  }

  private async findFrame(
    frame: number,
    dir: number,
    prefetch: boolean,
    pin: boolean,
  ): Promise<{ image: DecodedImage; pinned: boolean } | null> {
    if (this.closed || !(frame >= 0) || frame >= this.totalFrames) return null;
    // No decode can ever emit a fractional frame number: answering at once
    // spares two decodes of its GOP that would end in null all the same.
    if (!Number.isInteger(frame)) return null;
    this.retier();
    const hit = this.cache.get(frame);
    const seeking = !prefetch && (this.lastAnchor === null || Math.abs(frame - this.lastAnchor) > SEEK_DISTANCE);
    if (!prefetch) {
      this.lastAnchor = frame;
      this.cache.follow(frame, dir);
    }
    if (hit) return { image: hit, pinned: false };
    const g = findGop(this.gops, frame);
    if (g < 0) return null;
    if (prefetch && !this.cache.hasRoomFor(this.gops[g].length)) return null;
    // A prefetch into a later GOP would end the decoder's run through this
    // one, and the frames of it still to be shown would then need the whole
    // GOP decoded again from its key frame: the run is taken to its end first.
    const s = this.session;
    if (prefetch && dir > 0 && s && s.g < g) {
      const end = this.gops[s.g].offset + this.gops[s.g].length - 1;
      if (s.nextIndex <= end) await this.findFrame(end, dir, true, false);
      if (this.closed) return null;
    }
    const decoded = this.decodeFor(g, frame, dir, prefetch, seeking);
    if (prefetch || !pin) {
      const image = await decoded;
      return image ? { image, pinned: false } : null;
    }
    // A drawing request (it pins what it draws) takes its frame as soon as
    // the decoder emits it, instead of waiting for the rest of the window.
    const { arrived, cancel } = this.arrival(frame);
    let winner: { image: DecodedImage | null; pinned: boolean };
    try {
      winner = await Promise.race([
        decoded.then((image) => ({ image, pinned: false })),
        arrived.then((image) => ({ image, pinned: true })),
      ]);
    } catch (e) {
      cancel();
      throw e;
    }
    if (!winner.pinned) {
      cancel();
      return winner.image ? { image: winner.image, pinned: false } : null;
    }
    decoded.catch(() => undefined);
    return winner.image ? { image: winner.image, pinned: true } : await decoded.then((image) => (image ? { image, pinned: false } : null));
  }

  private async decodeFor(g: number, frame: number, dir: number, prefetch: boolean, seeking: boolean): Promise<DecodedImage | null> {
    await this.decodeGop(g, frame, dir, prefetch, seeking);
    if (this.closed) return null;
    const found = this.cache.get(frame);
    if (found || prefetch) return found ?? null;
    await this.decodeGop(g, frame, dir, prefetch, seeking);
    if (this.closed) return null;
    return this.cache.get(frame) ?? null;
  }

  /** Resolves with the frame, pinned, once the decoder has emitted it (or null when the source closes). */
  private arrival(frame: number): { arrived: Promise<DecodedImage | null>; cancel: () => void } {
    const out = this.batch.find(([n]) => n === frame);
    if (out) {
      this.pins.pin(out[1]);
      return { arrived: Promise.resolve(out[1]), cancel: () => this.pins.release(out[1]) };
    }
    let settle: (image: DecodedImage | null) => void = () => undefined;
    const arrived = new Promise<DecodedImage | null>((resolve) => (settle = resolve));
    let image: DecodedImage | null = null;
    let done = false;
    const waiter = (img: DecodedImage | null) => {
      done = true;
      image = img;
      if (img) this.pins.pin(img);
      settle(img);
    };
    const list = this.arrivals.get(frame) ?? [];
    list.push(waiter);
    this.arrivals.set(frame, list);
    return {
      arrived: arrived.then((img) => img ?? new Promise<null>(() => undefined)),
      cancel: () => {
        if (done) {
          if (image) this.pins.release(image);
          return;
        }
        const left = (this.arrivals.get(frame) ?? []).filter((w) => w !== waiter);
        if (left.length) this.arrivals.set(frame, left);
        else this.arrivals.delete(frame);
      },
    };
  }

  private announce(n: number, image: DecodedImage): void {
    const waiters = this.arrivals.get(n);
    if (!waiters) return;
    this.arrivals.delete(n);
    for (const w of waiters) w(image);
  }

  private computePlan(): PreviewPlan {
    const limit = this.scaleBroken || !this.platform.createCanvas ? null : (this.previewLimit?.() ?? null);
    return previewDecodePlan(this.width, this.height, limit);
  }

  private retier(): void {
    const next = this.computePlan();
    const p = this.plan;
    if (next.divisor === p.divisor && next.width === p.width && next.height === p.height) return;
    this.plan = next;
    this.tier++;
    this.cache.clear();
    this.cache = new FrameCache<DecodedImage>(planCapacity(next), this.pins);
  }

  private async decodeGop(g: number, frame: number, dir: number, prefetch: boolean, seeking: boolean): Promise<void> {
    for (let running = this.inflight.get(g); running; running = this.inflight.get(g)) {
      await running.done.catch(() => undefined);
      if (this.closed) return;
      if (frame >= running.window.keepLo && frame <= running.window.keepHi) return;
    }
    const tier = this.tier;
    const window = windowFor(this.gops[g], frame, dir, prefetch, seeking, this.cache);
    const run = this.lock.then(() => this.decodeGopRaw(g, window));
    this.lock = run.catch(() => undefined);
    const entry = { done: run, window };
    this.inflight.set(g, entry);
    try {
      const images = await run;
      if (this.closed || tier !== this.tier) {
        for (const [, img] of images) this.pins.close(img);
        return;
      }
      this.cache.admit(images, frame, dir, !prefetch);
    } finally {
      if (this.inflight.get(g) === entry) this.inflight.delete(g);
    }
  }

  private async payloadsOf(g: number): Promise<Uint8Array[] | null> {
    let payloads = this.gopBytes.get(g);
    if (!payloads) {
      const gop = this.gops[g];
      payloads = await readSamples(this.file, this.samples.slice(gop.firstChunk, gop.firstChunk + gop.length));
      if (this.closed) return null;
      this.gopBytes.put(g, payloads);
    }
    return payloads;
  }

  /** Timestamp → frame number of one GOP's samples (frame = offset + presentation rank). */
  private indexOf(g: number): Map<number, number> {
    const gop = this.gops[g];
    const positions: number[] = [];
    for (let i = gop.firstChunk; i < gop.firstChunk + gop.length; i++) positions.push(i);
    positions.sort((a, b) => this.samples[a].ctsUs - this.samples[b].ctsUs);
    const index = new Map<number, number>();
    positions.forEach((pos, rank) => index.set(Math.round(this.samples[pos].ctsUs), gop.offset + rank));
    return index;
  }

  private async decodeGopRaw(g: number, window: DecodeWindow): Promise<[number, DecodedImage][]> {
    if (this.closed) return [];
    const gop = this.gops[g];
    const end = gop.firstChunk + gop.length;
    const payloads = await this.payloadsOf(g);
    if (!payloads) return [];
    const index = this.indexOf(g);
    let need = gop.firstChunk;
    for (let pos = gop.firstChunk; pos < end; pos++) {
      const n = index.get(Math.round(this.samples[pos].ctsUs))!;
      if (n >= window.lo && n <= window.hi && pos > need) need = pos;
    }

    const decoder = this.ensureDecoder();
    let next = gop.firstChunk;
    const s = this.session;
    if (s && s.g === g && window.lo >= s.nextIndex) {
      next = s.nextChunk;
      this.emittedThrough = s.nextIndex - 1;
      window.keepLo = Math.max(window.keepLo, s.nextIndex);
    } else {
      this.emittedThrough = -1;
    }
    this.session = null;
    this.trailing = null;
    this.batch = [];
    this.kept = 0;
    this.decodeError = null;
    window.index = index;
    this.window = window;

    const feed = (pos: number) => {
      const sample = this.samples[pos];
      decoder.decode(
        this.platform.createChunk({
          type: sample.isSync ? "key" : "delta",
          timestamp: Math.round(sample.ctsUs),
          data: payloads[pos - gop.firstChunk],
        }),
      );
    };
    const wanted = window.hi - window.lo + 1;
    const short = () => this.kept < wanted && !this.decodeError && !this.closed;
    let flushed = false;
    try {
      for (; next <= need; next++) feed(next);
      await this.drain(decoder);
      while (short() && next < end) {
        feed(next++);
        await this.drain(decoder);
      }
      if (short()) {
        flushed = true;
        await decoder.flush().catch((e) => void (this.decodeError ??= e));
      }
    } catch (e) {
      this.decodeError ??= e;
    }
    this.window = null;
    const batch = this.batch.sort((a, b) => a[0] - b[0]);
    this.batch = [];
    this.kept = 0;
    if (this.decodeError) {
      const error = this.decodeError;
      this.decodeError = null;
      for (const [, img] of batch) this.pins.close(img);
      this.closeDecoder();
      throw error;
    }
    if (!flushed) {
      this.session = { g, nextChunk: next, nextIndex: this.emittedThrough + 1 };
      this.trailing = { window, tier: this.tier };
    }
    return batch;
  }

  private ensureDecoder(): VideoDecoder {
    if (this.decoder && this.decoder.state !== "closed") return this.decoder;
    const decoder = this.platform.createDecoder({
      output: (f) => this.collect(f),
      error: (e) => {
        this.decodeError ??= e;
      },
    });
    decoder.addEventListener?.("dequeue", () => this.dequeued?.());
    decoder.configure(this.config);
    this.session = null;
    this.decoder = decoder;
    return decoder;
  }

  private closeDecoder(): void {
    const d = this.decoder;
    this.decoder = null;
    this.session = null;
    this.trailing = null;
    if (d && d.state !== "closed") {
      try {
        d.close();
      } catch {
        /* already closed by an error */
      }
    }
  }

  private async drain(decoder: VideoDecoder): Promise<void> {
    while (decoder.decodeQueueSize > 0 && !this.decodeError && decoder.state !== "closed") {
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, 8);
        this.dequeued = () => {
          clearTimeout(timer);
          resolve();
        };
      });
      this.dequeued = null;
    }
    await postYield();
  }

  private collect(frame: VideoFrame): void {
    const late = this.window ? null : this.trailing;
    const w = this.window ?? late?.window;
    const n = w?.index?.get(frame.timestamp);
    if (!w || n === undefined || this.closed) {
      frame.close();
      return;
    }
    this.emittedThrough = Math.max(this.emittedThrough, n);
    if (late && this.session) this.session.nextIndex = this.emittedThrough + 1;
    if (n < w.keepLo || n > w.keepHi) {
      frame.close();
      return;
    }
    if (late) {
      this.collectLate(n, frame, late.tier);
      return;
    }
    if (n >= w.lo && n <= w.hi) this.kept++;
    const image = this.plan.divisor === 1 ? frame : this.scaleFrame(frame);
    if (!image) return;
    this.batch.push([n, image]);
    this.announce(n, image);
  }

  /** A frame of the last run that came out after it: cached as a prefetch is, beside the live frames. */
  private collectLate(n: number, frame: VideoFrame, tier: number): void {
    if (tier !== this.tier || !this.cache.hasRoomFor(1)) {
      frame.close();
      return;
    }
    const image = this.plan.divisor === 1 ? frame : this.scaleFrame(frame);
    if (!image) return;
    this.cache.admit([[n, image]], n, 1, false);
    this.announce(n, image);
  }

  private scaleFrame(frame: VideoFrame): ImageBitmap | null {
    const { width, height, divisor } = this.plan;
    try {
      if (!this.scaler || this.scaler.width !== width || this.scaler.height !== height) {
        this.scaler = this.platform.createCanvas!(width, height);
        this.scalerCtx = this.scaler.getContext("2d");
      }
      if (!this.scalerCtx) throw new Error("no 2D context for preview scaling");
      this.scalerCtx.drawImage(frame, 0, 0, width, height);
      return this.scaler.transferToImageBitmap();
    } catch (e) {
      this.scaleBroken = true;
      this.scaler = null;
      this.scalerCtx = null;
      reportError(e, { operation: "wrenly-frame-source:preview-scale", metadata: { width, height, tier: divisor } });
      this.retier();
      return null;
    } finally {
      frame.close();
    }
  }
}
