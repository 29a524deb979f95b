import { beforeEach, describe, expect, it } from "vitest";
import { createH264Mp4Writer, encodeAac, encoderLatencyMode, pickH264Codec, resetEncoderCaches, type EncoderPlatform } from "./h264Writer";

interface FakeWorld {
  platform: EncoderPlatform;
  log: string[];
  encoders: FakeEncoder[];
  clock: { t: number };
}

class FakeEncoder {
  encodeQueueSize = 0;
  state = "unconfigured";
  config: VideoEncoderConfig | null = null;
  flushed: Promise<void> = Promise.resolve();
  constructor(
    readonly init: VideoEncoderInit,
    readonly world: { log: string[]; encoders: FakeEncoder[]; auto: boolean },
  ) {
    world.encoders.push(this);
  }
  configure(config: VideoEncoderConfig) {
    this.config = config;
    this.state = "configured";
  }
  encode() {
    this.encodeQueueSize += 1;
    if (this.world.auto) this.drain(1);
  }
  /** The encoder takes n frames off its queue and outputs them. */
  drain(n: number) {
    for (let i = 0; i < n && this.encodeQueueSize > 0; i++) {
      this.encodeQueueSize -= 1;
      this.init.output(new (globalThis as unknown as { EncodedVideoChunk: new () => EncodedVideoChunk }).EncodedVideoChunk(), {
        decoderConfig: { codec: "avc1.640028", description: new Uint8Array([1, 0x64, 0, 0x28, 0xff, 0xe0, 0]) },
      });
    }
  }
  flush() {
    return this.flushed;
  }
  close() {
    this.state = "closed";
  }
}

function fakeWorld(supported: string[] = ["avc1.640028"], auto = true): FakeWorld {
  const log: string[] = [];
  const encoders: FakeEncoder[] = [];
  const clock = { t: 0 };
  const shared = { log, encoders, auto };
  const VideoEncoderFake = class extends FakeEncoder {
    constructor(init: VideoEncoderInit) {
      super(init, shared);
    }
    static async isConfigSupported(c: VideoEncoderConfig) {
      log.push(`encoder? ${c.codec}`);
      return { supported: supported.includes(c.codec), config: c };
    }
  };
  const platform = {
    VideoEncoder: VideoEncoderFake as unknown as typeof VideoEncoder,
    AudioEncoder: undefined,
    VideoDecoder: {
      isConfigSupported: async () => {
        log.push("decoder?");
        return { supported: true };
      },
    } as unknown as typeof VideoDecoder,
    VideoFrame: class {
      constructor(
        _src: unknown,
        readonly init: VideoFrameInit,
      ) {}
      close() {}
    } as unknown as typeof VideoFrame,
    AudioData: class {} as unknown as typeof AudioData,
    OffscreenCanvas: class {
      constructor(
        readonly width: number,
        readonly height: number,
      ) {}
      getContext() {
        return { drawImage() {}, fillRect() {}, fillStyle: "" };
      }
    } as unknown as typeof OffscreenCanvas,
    now: () => clock.t,
    sleep: async (ms: number) => void (clock.t += ms),
  };
  return { platform, log, encoders, clock };
}

// Just enough of a chunk for the muxer to take it.
class ChunkStub {
  byteLength = 1;
  timestamp = 0;
  duration = 0;
  type = "key";
  copyTo(target: Uint8Array) {
    target[0] = 0;
  }
}
(globalThis as unknown as { EncodedVideoChunk: unknown }).EncodedVideoChunk ??= ChunkStub;
(globalThis as unknown as { EncodedAudioChunk: unknown }).EncodedAudioChunk ??= ChunkStub;

const frame = {} as VideoFrame;
beforeEach(() => resetEncoderCaches());

describe("codec choice", () => {
  it.each([
    [["avc1.640028", "avc1.42E01E"], "avc1.640028"],
    [["avc1.42001F"], "avc1.42001F"],
    [[], "avc1.42E01E"],
  ])("with %j supported picks %s, after a decoder check", async (supported, codec) => {
    const w = fakeWorld(supported);
    expect(await pickH264Codec(1920, 1080, 29.97, w.platform)).toBe(codec);
    expect(w.log[0]).toBe("decoder?");
  });

  it("probes the latency mode once per configuration", async () => {
    const w = fakeWorld();
    const config = { codec: "avc1.640028", width: 64, height: 64, framerate: 30, bitrate: 1_000_000 };
    const [a, b] = await Promise.all([encoderLatencyMode(config, w.platform), encoderLatencyMode(config, w.platform)]);
    expect([a, b]).toEqual(["quality", "quality"]);
    await encoderLatencyMode({ ...config, bitrate: 2_000_000 }, w.platform);
    expect(w.encoders.filter((e) => e.config?.latencyMode === "quality")).toHaveLength(2);
  });
});

describe("the stall check", () => {
  const writer = (w: FakeWorld) =>
    createH264Mp4Writer({ width: 64, height: 64, fps: 30, audio: null }, w.platform).then((out) => {
      // The writer makes its encoder before the latency probe makes its own.
      return { out, encoder: w.encoders[0] };
    });

  it("fails when the queue stays full for more than 20 s", async () => {
    const w = fakeWorld(["avc1.640028"], true);
    const { out, encoder } = await writer(w);
    w.encoders.forEach((e) => (e.world.auto = false));
    for (let i = 0; i < 16; i++) await out.addFrame(frame);
    const start = w.clock.t;
    await expect(out.addFrame(frame)).rejects.toThrow("the video encoder stopped producing frames (0 of 17 out)");
    expect(w.clock.t - start).toBeGreaterThan(20_000);
    expect(w.clock.t - start).toBeLessThan(20_010);
    expect(encoder.encodeQueueSize).toBe(17);
  });

  it("counts a shrinking queue as progress", async () => {
    const w = fakeWorld(["avc1.640028"], true);
    const { out, encoder } = await writer(w);
    w.encoders.forEach((e) => (e.world.auto = false));
    const sleep = w.platform.sleep;
    // One frame leaves the queue every 15 s: slow, but never stalled.
    w.platform.sleep = async (ms) => {
      const before = Math.floor(w.clock.t / 15_000);
      await sleep(ms);
      if (Math.floor(w.clock.t / 15_000) > before) encoder.drain(1);
    };
    for (let i = 0; i < 19; i++) await out.addFrame(frame);
    expect(encoder.encodeQueueSize).toBe(16);
  });

  it("fails a final flush that makes no progress, and a flush that lost frames", async () => {
    const w = fakeWorld(["avc1.640028"], true);
    const { out, encoder } = await writer(w);
    encoder.world.auto = false;
    await out.addFrame(frame);
    encoder.flushed = new Promise(() => {});
    await expect(out.finish(null)).rejects.toThrow("the video encoder stopped producing frames (0 of 1 out at the end)");

    const w2 = fakeWorld(["avc1.640028"], true);
    const second = await writer(w2);
    second.encoder.world.auto = false;
    await second.out.addFrame(frame);
    await second.out.addFrame(frame);
    second.encoder.drain(1);
    await expect(second.out.finish(null)).rejects.toThrow("the video encoder returned 1 of 2 frames");
  });

  it("fails with the encoder's own error once it reports one, in a frame or in the final flush, never with a short movie", async () => {
    const broken = new Error("EncodingError: the encoder's session failed");
    // The webview closes a failed encoder, then calls its error callback: later encode() calls throw a state error.
    const fail = (encoder: FakeEncoder) => {
      encoder.state = "closed";
      encoder.encode = () => {
        throw new Error("InvalidStateError: the encoder is closed");
      };
      encoder.flushed = Promise.reject(new Error("AbortError: flush aborted"));
      encoder.flushed.catch(() => undefined);
      encoder.init.error(broken as DOMException);
    };
    const w = fakeWorld(["avc1.640028"], true);
    const { out, encoder } = await writer(w);
    await out.addFrame(frame);
    fail(encoder);
    await expect(out.addFrame(frame)).rejects.toBe(broken);
    await expect(out.finish(null)).rejects.toBe(broken);

    const w2 = fakeWorld(["avc1.640028"], true);
    const second = await writer(w2);
    await second.out.addFrame(frame);
    second.encoder.flushed = Promise.resolve().then(() => {
      fail(second.encoder);
      throw new Error("AbortError: flush aborted");
    });
    await expect(second.out.finish(null)).rejects.toBe(broken);
  });

  it("times frames at the sequence's exact rate", async () => {
    const w = fakeWorld(["avc1.640028"], true);
    const stamps: number[] = [];
    const Frame = w.platform.VideoFrame;
    w.platform.VideoFrame = class extends (Frame as unknown as new (s: unknown, i: VideoFrameInit) => { init: VideoFrameInit }) {
      constructor(s: unknown, i: VideoFrameInit) {
        super(s, i);
        stamps.push(i.timestamp ?? -1, i.duration ?? -1);
      }
    } as unknown as typeof VideoFrame;
    const out = await createH264Mp4Writer(
      { width: 64, height: 64, fps: 30000 / 1001, frameRate: { num: 30000, den: 1001 }, audio: null },
      w.platform,
    );
    for (let i = 0; i < 3; i++) await out.addFrame(frame);
    // The probe's four frames come first.
    expect(stamps.slice(8)).toEqual([0, 33367, 33367, 33366, 66733, 33367]);
  });
});

describe("AAC of the mix", () => {
  /** An encoder that, like the webview's, only ever emits whole 1024-sample frames. */
  function aacWorld() {
    const w = fakeWorld();
    const blocks: { frames: number; channels: number; data: Float32Array }[] = [];
    let emitted = 0;
    w.platform.AudioData = class {
      constructor(readonly init: AudioDataInit) {}
      close() {}
    } as unknown as typeof AudioData;
    w.platform.AudioEncoder = class {
      state = "unconfigured";
      constructor(readonly init: AudioEncoderInit) {}
      configure() {
        this.state = "configured";
      }
      encode(data: { init: AudioDataInit }) {
        const { numberOfFrames, numberOfChannels } = data.init;
        blocks.push({ frames: numberOfFrames, channels: numberOfChannels, data: data.init.data as Float32Array });
        for (let f = 0; f + 1024 <= numberOfFrames; f += 1024) {
          const chunk = new ChunkStub();
          chunk.timestamp = Math.round((emitted / 48000) * 1e6);
          this.init.output(chunk as unknown as EncodedAudioChunk, {});
          emitted += 1024;
        }
      }
      async flush() {}
      close() {
        this.state = "closed";
      }
    } as unknown as typeof AudioEncoder;
    return { ...w, blocks, emitted: () => emitted };
  }

  const ramp = (frames: number, channels: number) => {
    const data = new Float32Array(frames * channels);
    data.forEach((_, i) => (data[i] = (i + 1) / data.length));
    return { sampleRate: 48000, numberOfChannels: channels, data };
  };

  it.each([
    // 10.01 s at 48 kHz: the last 96 samples would fall off a whole-frame encoder.
    [480480, 2, 481280],
    [1000, 1, 1024],
    [2048, 2, 2048],
  ])("hands the encoder whole frames holding all %i samples (%i channels)", async (frames, channels, whole) => {
    const w = aacWorld();
    const pcm = ramp(frames, channels);
    const blob = await encodeAac(pcm, 128_000, w.platform);
    expect(blob.type).toBe("audio/mp4");
    expect(w.blocks.map((b) => [b.frames, b.channels])).toEqual([[whole, channels]]);
    const sent = w.blocks[0].data;
    const head = sent.subarray(0, frames * channels);
    expect(Buffer.from(head.buffer, head.byteOffset, head.byteLength).equals(Buffer.from(pcm.data.buffer))).toBe(true);
    expect(sent.subarray(frames * channels).every((v) => v === 0)).toBe(true);
    expect(w.emitted()).toBeGreaterThanOrEqual(frames);
  });

  it("pads the movie's sound the same way", async () => {
    const w = aacWorld();
    const out = await createH264Mp4Writer(
      { width: 64, height: 64, fps: 30, audio: { sampleRate: 48000, numberOfChannels: 2 } },
      w.platform,
    );
    await out.addFrame(frame);
    const blob = await out.finish(ramp(1601, 2));
    expect(blob.type).toBe("video/mp4");
    expect(w.blocks.map((b) => b.frames)).toEqual([2048]);
    expect(w.emitted()).toBe(2048);
  });

  it("refuses an empty mix and a webview without an audio encoder", async () => {
    const w = aacWorld();
    await expect(encodeAac({ sampleRate: 48000, numberOfChannels: 2, data: new Float32Array(0) }, 128_000, w.platform)).rejects.toThrow(
      "nothing to encode — the mix is empty",
    );
    await expect(encodeAac(ramp(10, 2), 128_000, fakeWorld().platform)).rejects.toThrow(
      "this browser cannot encode AAC — export WAV instead (it needs no encoder)",
    );
  });
});

describe("frames into the encoder", () => {
  it("re-times a frame of the output's size as it is and scales any other through the 2D canvas", async () => {
    const w = fakeWorld();
    const drawn: unknown[][] = [];
    const made: { src: unknown; init: VideoFrameInit }[] = [];
    const Canvas = w.platform.OffscreenCanvas as unknown as new (w: number, h: number) => object;
    w.platform.OffscreenCanvas = class extends Canvas {
      getContext() {
        return { drawImage: (...args: unknown[]) => void drawn.push(args), fillRect() {}, fillStyle: "" };
      }
    } as unknown as typeof OffscreenCanvas;
    w.platform.VideoFrame = class {
      constructor(src: unknown, init: VideoFrameInit) {
        made.push({ src, init });
      }
      close() {}
    } as unknown as typeof VideoFrame;
    const out = await createH264Mp4Writer({ width: 64, height: 48, fps: 30, audio: null }, w.platform);
    made.length = 0;
    drawn.length = 0;
    const exact = { displayWidth: 64, displayHeight: 48 } as VideoFrame;
    const other = { displayWidth: 32, displayHeight: 48 } as VideoFrame;
    await out.addFrame(exact);
    await out.addFrame(other);
    expect(drawn).toEqual([[other, 0, 0, 64, 48]]);
    expect(made[0]).toEqual({ src: exact, init: { timestamp: 0, duration: 33333 } });
    expect(made[1].src).not.toBe(other);
    expect(made[1].init).toEqual({ timestamp: 33333, duration: 33334 });
  });
});
