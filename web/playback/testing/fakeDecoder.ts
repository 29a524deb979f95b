// A stand-in for the webview's video decoder: holds `reorder` frames back as a
// B-frame decoder does, emits them in presentation order, and can fail. With
// `latency` a taken chunk's picture comes out that many ms after it left the
// queue, as from a decoder that works on a thread of its own.
import type { DemuxedVideo, SampleEntry } from "../../media/demuxTypes";
import type { DecoderPlatform } from "../frameSource";

export class FakeImage {
  closed = false;
  constructor(
    readonly timestamp: number,
    readonly width = 1920,
    readonly height = 1080,
  ) {}
  close(): void {
    this.closed = true;
  }
}

export interface FakeDecoderLog {
  decoders: number;
  fed: { timestamp: number; type: string }[];
  flushes: number;
  images: FakeImage[];
}

export function fakePlatform(options: { reorder?: number; failAt?: number | null; supported?: boolean; latency?: number } = {}) {
  const log: FakeDecoderLog = { decoders: 0, fed: [], flushes: 0, images: [] };
  const state = { failAt: options.failAt ?? null };
  const reorder = options.reorder ?? 2;
  const platform: DecoderPlatform = {
    isConfigSupported: async () => ({ supported: options.supported ?? true }),
    createChunk: (init) => init as unknown as EncodedVideoChunk,
    createCanvas: null,
    createDecoder(init) {
      log.decoders++;
      const held: number[] = [];
      const listeners: (() => void)[] = [];
      let working = 0;
      const emit = (ts: number) => {
        const img = new FakeImage(ts);
        log.images.push(img);
        init.output(img as unknown as VideoFrame);
      };
      const d = {
        state: "unconfigured" as CodecState,
        decodeQueueSize: 0,
        configure() {
          d.state = "configured";
        },
        decode(chunk: { timestamp: number; type: string }) {
          if (d.state !== "configured") throw new Error("decoder is not configured");
          log.fed.push({ timestamp: chunk.timestamp, type: chunk.type });
          d.decodeQueueSize++;
          setTimeout(() => {
            if (d.state !== "configured") return;
            d.decodeQueueSize--;
            listeners.forEach((l) => l());
            if (state.failAt === chunk.timestamp) {
              d.state = "closed";
              init.error(new DOMException("corrupt sample", "EncodingError"));
              return;
            }
            const out = () => {
              held.push(chunk.timestamp);
              held.sort((a, b) => a - b);
              while (held.length > reorder) emit(held.shift()!);
            };
            if (!options.latency) return out();
            working++;
            setTimeout(() => {
              working--;
              if (d.state === "configured") out();
            }, options.latency);
          }, 0);
        },
        async flush() {
          log.flushes++;
          while (d.decodeQueueSize > 0 || working > 0) await new Promise((r) => setTimeout(r, 1));
          while (held.length) emit(held.shift()!);
        },
        close() {
          d.state = "closed";
        },
        addEventListener(_: string, l: () => void) {
          listeners.push(l);
        },
      };
      return d as unknown as VideoDecoder;
    },
  };
  return { platform, log, state };
}

/** A constant-rate track of `count` frames with a key frame every `gop` samples. */
export function fakeVideo(count: number, gop: number, extra: Partial<DemuxedVideo> = {}): DemuxedVideo {
  const samples: SampleEntry[] = [];
  for (let i = 0; i < count; i++) {
    samples.push({ offset: i * 10, size: 10, ctsUs: (i * 1e6) / 30, dtsUs: (i * 1e6) / 30, isSync: i % gop === 0 });
  }
  return {
    codec: "avc1.640028",
    codedWidth: 1920,
    codedHeight: 1080,
    rotation: 0,
    fps: 30,
    nominalRate: { num: 30, den: 1 },
    pixelAspect: { num: 1, den: 1 },
    samples,
    ptsSeconds: samples.map((s) => s.ctsUs / 1e6),
    ...extra,
  };
}

export const zeroBytes = (size: number) => ({
  size,
  slice: (s: number, e: number) => ({ arrayBuffer: async () => new ArrayBuffer(Math.max(0, Math.min(size, e) - Math.max(0, s))) }),
});
