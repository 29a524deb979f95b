// H.264 + AAC into MP4 with the webview's encoders and mp4-muxer, all in memory.
import { ArrayBufferTarget, Muxer } from "mp4-muxer";
import { gcd, type Rational } from "../model";
import type { PcmBuffer } from "../playback/pcm";
import { reportError } from "../telemetry/reportError";

export const H264_CANDIDATES = ["avc1.640028", "avc1.4D4028", "avc1.42E01E", "avc1.42001F"] as const;
export const H264_FALLBACK = "avc1.42E01E";
export const ENCODER_QUEUE_LIMIT = 16;
export const STALL_LIMIT_MS = 20_000;
export const MOVIE_AUDIO_BITRATE = 128_000;
export const AAC_DEFAULT_BITRATE = 256_000;
const AAC_FRAME = 1024;
const LATENCY_PROBE_FRAMES = 4;
const LATENCY_PROBE_MS = 2_000;
const STALL_POLL_MS = 250;

/** The platform pieces the writer uses; tests swap them. */
export interface EncoderPlatform {
  VideoEncoder: typeof VideoEncoder;
  AudioEncoder: typeof AudioEncoder | undefined;
  VideoDecoder: typeof VideoDecoder | undefined;
  VideoFrame: typeof VideoFrame;
  AudioData: typeof AudioData;
  OffscreenCanvas: typeof OffscreenCanvas;
  now(): number;
  sleep(ms: number): Promise<void>;
}

export function browserPlatform(): EncoderPlatform {
  const g = globalThis as unknown as Record<string, unknown>;
  return {
    VideoEncoder: g.VideoEncoder as typeof VideoEncoder,
    AudioEncoder: g.AudioEncoder as typeof AudioEncoder | undefined,
    VideoDecoder: g.VideoDecoder as typeof VideoDecoder | undefined,
    VideoFrame: g.VideoFrame as typeof VideoFrame,
    AudioData: g.AudioData as typeof AudioData,
    OffscreenCanvas: g.OffscreenCanvas as typeof OffscreenCanvas,
    now: () => performance.now(),
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  };
}

let primed: Promise<void> | null = null;

/** WebKitGTK's web process dies when an encoder is its first codec use; a decoder check first avoids it. */
export function primeCodecs(platform: EncoderPlatform): Promise<void> {
  if (!primed) {
    const check = platform.VideoDecoder?.isConfigSupported({ codec: H264_FALLBACK, codedWidth: 640, codedHeight: 480 });
    primed = Promise.resolve(check).then(
      () => {},
      () => {},
    );
  }
  return primed;
}

export function defaultVideoBitrate(width: number, height: number, r: number): number {
  return Math.max(1_000_000, Math.round(width * height * r * 0.07));
}

export async function pickH264Codec(width: number, height: number, fps: number, platform = browserPlatform()): Promise<string> {
  await primeCodecs(platform);
  for (const codec of H264_CANDIDATES) {
    try {
      const answer = await platform.VideoEncoder.isConfigSupported({ codec, width, height, framerate: Math.round(fps) });
      if (answer.supported) return codec;
    } catch {
      /* a refused check counts as unsupported */
    }
  }
  return H264_FALLBACK;
}

const latencyCache = new Map<string, Promise<LatencyMode>>();

/** Forgets the probes and the codec priming (a new page life, for tests). */
export function resetEncoderCaches(): void {
  latencyCache.clear();
  primed = null;
}

/** "quality" only when the encoder delivers 4 frames within 2 s in that mode. */
export function encoderLatencyMode(config: VideoEncoderConfig, platform = browserPlatform()): Promise<LatencyMode> {
  const key = [config.codec, config.width, config.height, config.framerate, config.bitrate].join("|");
  let pending = latencyCache.get(key);
  if (!pending) {
    pending = probeLatency(config, platform);
    latencyCache.set(key, pending);
  }
  return pending;
}

async function probeLatency(config: VideoEncoderConfig, platform: EncoderPlatform): Promise<LatencyMode> {
  let encoder: VideoEncoder | null = null;
  try {
    let outputs = 0;
    let failed = false;
    encoder = new platform.VideoEncoder({
      output: () => void (outputs += 1),
      error: () => void (failed = true),
    });
    encoder.configure({ ...config, latencyMode: "quality", avc: { format: "avc" } });
    const canvas = new platform.OffscreenCanvas(config.width, config.height);
    const ctx = canvas.getContext("2d");
    if (ctx) {
      ctx.fillStyle = "#808080";
      ctx.fillRect(0, 0, config.width, config.height);
    }
    const rate = config.framerate ?? 30;
    for (let i = 0; i < LATENCY_PROBE_FRAMES; i++) {
      const frame = new platform.VideoFrame(canvas, { timestamp: Math.round((i * 1_000_000) / rate) });
      encoder.encode(frame, { keyFrame: i === 0 });
      frame.close();
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const inTime = await Promise.race([
      encoder.flush().then(() => true),
      new Promise<boolean>((r) => (timer = setTimeout(() => r(false), LATENCY_PROBE_MS))),
    ]);
    clearTimeout(timer);
    return inTime && !failed && outputs === LATENCY_PROBE_FRAMES ? "quality" : "realtime";
  } catch (error) {
    reportError(error, { operation: "webcodecs.encode.latency-probe" });
    return "realtime";
  } finally {
    try {
      if (encoder && encoder.state !== "closed") encoder.close();
    } catch {
      /* already closed */
    }
  }
}

/** Settles as the promise does; fails when no progress came for 20 s. */
export function watchEncoderStall<T>(
  promise: Promise<T>,
  sinceProgress: () => number,
  label: string,
  platform: Pick<EncoderPlatform, "sleep"> = browserPlatform(),
): Promise<T> {
  let settled = false;
  const watch = (async (): Promise<never> => {
    for (;;) {
      await platform.sleep(STALL_POLL_MS);
      if (settled) return new Promise<never>(() => {});
      if (sinceProgress() > STALL_LIMIT_MS) throw new Error(`the video encoder stopped producing frames (${label})`);
    }
  })();
  return Promise.race([
    promise.finally(() => {
      settled = true;
    }),
    watch,
  ]);
}

export function pcmToAudioData(pcm: PcmBuffer, platform: Pick<EncoderPlatform, "AudioData"> = browserPlatform()): AudioData {
  const frames = pcm.numberOfChannels > 0 ? Math.floor(pcm.data.length / pcm.numberOfChannels) : 0;
  return new platform.AudioData({
    format: "f32",
    sampleRate: pcm.sampleRate,
    numberOfFrames: frames,
    numberOfChannels: pcm.numberOfChannels,
    timestamp: 0,
    data: pcm.data as Float32Array<ArrayBuffer>,
  });
}

/** Encodes the whole buffer as one block into the muxer's audio track. */
async function encodeAudioInto(muxer: Muxer<ArrayBufferTarget>, pcm: PcmBuffer, bitrate: number, platform: EncoderPlatform): Promise<void> {
  let failure: unknown = null;
  const encoder = new platform.AudioEncoder!({
    output: (chunk, meta) => muxer.addAudioChunk(chunk, meta),
    error: (e) => void (failure = e),
  });
  encoder.configure({ codec: "mp4a.40.2", sampleRate: pcm.sampleRate, numberOfChannels: pcm.numberOfChannels, bitrate });
  // The encoder keeps only whole 1024-sample frames: pad the tail with silence so no sample is lost.
  const channels = pcm.numberOfChannels;
  const frames = Math.floor(pcm.data.length / channels);
  const whole = Math.ceil(frames / AAC_FRAME) * AAC_FRAME;
  let padded = pcm;
  if (whole !== frames || pcm.data.length !== frames * channels) {
    const buf = new Float32Array(whole * channels);
    buf.set(pcm.data.subarray(0, frames * channels));
    padded = { ...pcm, data: buf };
  }
  const data = pcmToAudioData(padded, platform);
  encoder.encode(data);
  data.close();
  await encoder.flush();
  if (encoder.state !== "closed") encoder.close();
  if (failure) throw failure;
}

export async function encodeAac(pcm: PcmBuffer, bitrate = AAC_DEFAULT_BITRATE, platform = browserPlatform()): Promise<Blob> {
  if (!platform.AudioEncoder) throw new Error("this browser cannot encode AAC — export WAV instead (it needs no encoder)");
  const frames = pcm.numberOfChannels > 0 ? Math.floor(pcm.data.length / pcm.numberOfChannels) : 0;
  if (frames === 0) throw new Error("nothing to encode — the mix is empty");
  await primeCodecs(platform);
  const target = new ArrayBufferTarget();
  const muxer = new Muxer({
    target,
    audio: { codec: "aac", numberOfChannels: pcm.numberOfChannels, sampleRate: pcm.sampleRate },
    fastStart: "in-memory",
    firstTimestampBehavior: "offset",
  });
  await encodeAudioInto(muxer, pcm, bitrate, platform);
  muxer.finalize();
  return new Blob([target.buffer], { type: "audio/mp4" });
}

export interface H264WriterOptions {
  width: number;
  height: number;
  fps: number;
  /** The sequence's exact rate; frames are timed by it when given. */
  frameRate?: Rational;
  audio: { sampleRate: number; numberOfChannels: number } | null;
  bitrate?: number;
}

export interface H264Writer {
  addFrame(frame: VideoFrame): Promise<void>;
  finish(mix: PcmBuffer | null): Promise<Blob>;
}

export async function createH264Mp4Writer(options: H264WriterOptions, platform = browserPlatform()): Promise<H264Writer> {
  const { width, height, fps, audio } = options;
  const r = Math.max(1, Math.round(fps));
  const rate = options.frameRate ?? { num: r, den: 1 };
  const g = gcd(rate.num, rate.den) || 1;
  const timescale = rate.num / g;
  const frameUs = (p: number) => Math.round((p * 1_000_000 * rate.den) / rate.num);

  const canvas = new platform.OffscreenCanvas(width, height);
  const ctx = canvas.getContext("2d") as OffscreenCanvasRenderingContext2D | null;
  if (!ctx) throw new Error("OffscreenCanvas 2D context unavailable");

  const target = new ArrayBufferTarget();
  const muxer = new Muxer({
    target,
    video: { codec: "avc", width, height, frameRate: timescale },
    ...(audio ? { audio: { codec: "aac" as const, numberOfChannels: audio.numberOfChannels, sampleRate: audio.sampleRate } } : {}),
    fastStart: "in-memory",
    firstTimestampBehavior: "offset",
  });

  let outputs = 0;
  let added = 0;
  let lastProgress = platform.now();
  let failure: unknown = null;
  const rethrow = () => {
    if (failure) throw failure;
  };
  const encoder = new platform.VideoEncoder({
    output: (chunk, meta) => {
      outputs += 1;
      lastProgress = platform.now();
      muxer.addVideoChunk(chunk, meta);
    },
    error: (e) => void (failure = e),
  });
  const codec = await pickH264Codec(width, height, fps, platform);
  const config: VideoEncoderConfig = {
    codec,
    width,
    height,
    framerate: r,
    bitrate: options.bitrate ?? defaultVideoBitrate(width, height, r),
  };
  const latencyMode = await encoderLatencyMode(config, platform);
  encoder.configure({ ...config, avc: { format: "avc" }, latencyMode });

  return {
    async addFrame(frame) {
      rethrow();
      const timing = { timestamp: frameUs(added), duration: frameUs(added + 1) - frameUs(added) };
      // A frame of the output's size goes to the encoder as it is, under its
      // new time; only another size is scaled through the 2D canvas (a full
      // 1080p copy costs more than the encode itself).
      let copy: VideoFrame;
      if (frame.displayWidth === width && frame.displayHeight === height) copy = new platform.VideoFrame(frame, timing);
      else {
        ctx.drawImage(frame as unknown as CanvasImageSource, 0, 0, width, height);
        copy = new platform.VideoFrame(canvas, timing);
      }
      try {
        encoder.encode(copy, { keyFrame: added === 0 });
      } catch (error) {
        // An encoder that failed is closed: its own error says why, not the refused call.
        rethrow();
        throw error;
      } finally {
        copy.close();
      }
      added += 1;
      let queue = encoder.encodeQueueSize;
      while (encoder.encodeQueueSize > ENCODER_QUEUE_LIMIT) {
        await platform.sleep(1);
        rethrow();
        if (encoder.encodeQueueSize < queue) lastProgress = platform.now();
        queue = encoder.encodeQueueSize;
        if (platform.now() - lastProgress > STALL_LIMIT_MS) {
          throw new Error(`the video encoder stopped producing frames (${outputs} of ${added} out)`);
        }
      }
    },

    async finish(mix) {
      rethrow();
      lastProgress = platform.now();
      try {
        await watchEncoderStall(encoder.flush(), () => platform.now() - lastProgress, `${outputs} of ${added} out at the end`, platform);
      } catch (error) {
        rethrow();
        throw error;
      }
      if (encoder.state !== "closed") encoder.close();
      rethrow();
      if (outputs !== added) throw new Error(`the video encoder returned ${outputs} of ${added} frames`);
      if (audio && mix && mix.data.length >= mix.numberOfChannels && mix.numberOfChannels > 0) {
        if (!platform.AudioEncoder) throw new Error("this browser cannot encode AAC — export WAV instead (it needs no encoder)");
        await encodeAudioInto(muxer, mix, MOVIE_AUDIO_BITRATE, platform);
      }
      muxer.finalize();
      return new Blob([target.buffer], { type: "video/mp4" });
    },
  };
}
