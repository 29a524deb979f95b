import { describe, expect, it } from "vitest";
import { MediaPool } from "../model/mediaPool";
import { clip, docOf, track, transition } from "../model/testing/fixtures";
import type { Clip } from "../model/types";
import { AudioEngine, LOOKAHEAD_SEC, READ_AHEAD_SEC, spanCurve } from "./audioEngine";
import type { AudioSpan } from "./layers";
import { PcmCache } from "./pcmCache";
import { fakePcmTrack } from "./testing/fakePcmTrack";

class FakeParam {
  value = 1;
  calls: [string, ...unknown[]][] = [];
  setValueAtTime(v: number, t: number) {
    this.calls.push(["set", v, t]);
  }
  linearRampToValueAtTime(v: number, t: number) {
    this.calls.push(["ramp", v, t]);
  }
  setValueCurveAtTime(c: Float32Array, t: number, d: number) {
    this.calls.push(["curve", c, t, d]);
  }
}
const node = () => ({ connect() {}, disconnect() {} });

function fakeContext() {
  const made: { source: ReturnType<typeof makeSource>; gain: FakeParam }[] = [];
  const gains: FakeParam[] = [];
  function makeSource() {
    return {
      ...node(),
      buffer: null as null | { channels: Float32Array[]; sampleRate: number },
      playbackRate: { value: 1 },
      started: null as null | [number, number | undefined],
      stopped: false,
      start(at: number, offset?: number) {
        this.started = [at, offset];
      },
      stop() {
        this.stopped = true;
      },
    };
  }
  const ctx = {
    currentTime: 10,
    destination: node(),
    resume: async () => undefined,
    close: async () => undefined,
    createGain() {
      const gain = new FakeParam();
      gains.push(gain);
      return { ...node(), gain };
    },
    createBuffer(c: number, frames: number, sampleRate: number) {
      const channels = Array.from({ length: c }, () => new Float32Array(frames));
      return { channels, sampleRate, copyToChannel: (p: Float32Array, ch: number) => channels[ch].set(p) };
    },
    createBufferSource() {
      const source = makeSource();
      made.push({ source, gain: null as never });
      return source;
    },
  };
  return { ctx, made, gains };
}

// 8,000 frames a second, mono, sample f holds f (so a buffer shows where it starts); 5 s pieces of 40,000 frames.
const RATE = 8000;
const PIECE = 40_000;

function engineOver(cache: PcmCache, fake: ReturnType<typeof fakeContext>) {
  const feeds: (() => void)[] = [];
  const engine = new AudioEngine(
    cache,
    () => fake.ctx as unknown as AudioContext,
    (fn) => {
      feeds.push(fn);
      return () => feeds.splice(feeds.indexOf(fn), 1);
    },
  );
  return { engine, feed: () => feeds.forEach((f) => f()), feeds };
}

async function setup(clips: Clip[], extra: Parameters<typeof docOf>[1] = {}, opts: { cached?: boolean; rate?: number } = {}) {
  const doc = docOf(clips, { tracks: [track("V1"), track("A1", "audio")], ...extra });
  doc.settings.frameRate = { num: 25, den: 1 };
  const pool = new MediaPool();
  pool.add({
    id: "m",
    info: {
      durationSec: 100,
      hasVideo: false,
      hasAudio: true,
      width: 0,
      height: 0,
      frameRate: { num: 25, den: 1 },
      isVfr: false,
      nbFrames: null,
    },
    ptsTable: null,
  });
  const rate = opts.rate ?? RATE;
  const pcm = fakePcmTrack(100 * rate, rate, 1);
  const cache = new PcmCache({
    open: async (id) => ({ id }) as never,
    openTrack: async (b) => ((b as unknown as { id: string }).id === "m" ? pcm : Promise.reject(new Error("no audio track"))),
  });
  // Everything decoded up front unless a test wants to see the decoding.
  if (opts.cached !== false) await cache.read("m", 0, pcm.frames);
  const fake = fakeContext();
  const { engine, feed, feeds } = engineOver(cache, fake);
  // gains[0] is the master; each span (or snippet) adds one.
  const voiceGain = (i: number) => fake.gains[i + 1];
  return { doc, pool, engine, fake, pcm, cache, voiceGain, feed, feeds };
}
const aclip = (id: string, s: number, d: number, extra: Partial<Clip> = {}) => clip(id, "A1", s, d, { role: "audio", ...extra });
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("AudioEngine.start", () => {
  it("starts a clip 10 frames in from the sample it has reached, 0.03 s after the call, at its level", async () => {
    const { doc, pool, engine, fake, voiceGain } = await setup([aclip("a", 0, 100, { srcIn: 25, gainDb: -6 })]);
    const clock = engine.start(doc, pool, 10);
    const { source } = fake.made[0];
    expect(source.started![0]).toBeCloseTo(10.03, 9);
    expect(source.started![1]).toBe(0);
    // srcIn (1 s at 25 fps = sample 8000) plus 10 frames (3200 samples), to the end of that piece.
    expect([source.buffer!.channels[0][0], source.buffer!.channels[0].length]).toEqual([11200, PIECE - 11200]);
    expect(voiceGain(0).calls).toEqual([["set", expect.closeTo(0.501, 3), expect.closeTo(10.03, 9)]]);
    expect(clock()).toBe(10);
    fake.ctx.currentTime = 11.03;
    expect(clock()).toBeCloseTo(35, 9);
  });

  it("is silent at −96 dB", async () => {
    const { doc, pool, engine, voiceGain } = await setup([aclip("a", 0, 100, { gainDb: -96 })]);
    engine.start(doc, pool, 0);
    expect(voiceGain(0).calls[0][1]).toBe(0);
  });

  it("plays speed 2 at playback rate 2 and a reversed clip backwards from its srcIn frame", async () => {
    const { doc, pool, engine, fake } = await setup([
      aclip("a", 0, 50, { speed: { num: 2, den: 1 } }),
      aclip("r", 50, 25, { srcIn: 49, speed: { num: -1, den: 1 } }),
    ]);
    engine.start(doc, pool, 0);
    const [fast, rev] = fake.made.map((m) => m.source);
    expect(fast.playbackRate.value).toBe(2);
    expect(fast.buffer!.channels[0].length).toBe(32000);
    const data = rev.buffer!.channels[0];
    // Frame 49 ends at sample 16000; one second back from there, reversed.
    expect([data.length, data[0], data[data.length - 1]]).toEqual([8000, 15999, 8000]);
    expect(rev.started![0]).toBeCloseTo(12.03, 9);
  });

  it("applies a crossfade as a value curve from the start offset", async () => {
    const { doc, pool, engine, voiceGain } = await setup([aclip("a", 0, 50), aclip("b", 50, 50, { srcIn: 100 })], {
      transitions: [transition("t", "A1", 50, { kind: "audio-crossfade", durFrames: 10, fadeShape: "linear" })],
    });
    engine.start(doc, pool, 0);
    const [, curve, at, duration] = voiceGain(1).calls[0] as [string, Float32Array, number, number];
    expect(at).toBeCloseTo(10.03 + 45 / 25, 9);
    expect(duration).toBeCloseTo(55 / 25, 9);
    expect(curve[0]).toBe(0);
    expect(curve[curve.length - 1]).toBe(1);
  });

  it("raises a track slower than an audio buffer takes to 8 kHz", async () => {
    const { doc, pool, engine, fake } = await setup([aclip("a", 0, 25)], {}, { rate: 4000 });
    engine.start(doc, pool, 0);
    expect([fake.made[0].source.buffer!.sampleRate, fake.made[0].source.buffer!.channels[0].length]).toEqual([8000, 8000]);
  });
});

describe("AudioEngine pieces while playing", () => {
  it("decodes the next piece ahead and schedules it to follow the last to the sample", async () => {
    const { doc, pool, engine, fake, pcm, cache, feed } = await setup([aclip("a", 0, 2500, { srcIn: 25 })], {}, { cached: false });
    await cache.read("m", 0, 1);
    engine.start(doc, pool, 10);
    expect(fake.made).toHaveLength(1);
    await tick();
    // The second piece was asked for while the first plays.
    expect(pcm.decodes).toEqual([
      [0, PIECE],
      [PIECE, 2 * PIECE],
    ]);
    // Nothing more is scheduled until the output comes within the lookahead of the first piece's end.
    fake.ctx.currentTime = 10.03 + 3.6 - LOOKAHEAD_SEC - 0.01;
    feed();
    expect(fake.made).toHaveLength(1);
    fake.ctx.currentTime += 0.02;
    feed();
    const next = fake.made[1].source;
    // The first piece ran from sample 11,200: 28,800 samples = 3.6 s.
    expect(next.started![0]).toBeCloseTo(10.03 + 3.6, 9);
    expect(next.started![1]).toBe(0);
    expect([next.buffer!.channels[0][0], next.buffer!.channels[0].length]).toEqual([PIECE, PIECE]);
    expect(pcm.decodes.at(-1)).toEqual([2 * PIECE, 3 * PIECE]);
  });

  it("decodes and schedules nothing for a clip until it comes within the lookahead and read-ahead", async () => {
    const { doc, pool, engine, fake, pcm, feed } = await setup(
      [aclip("a", 0, 25), aclip("b", 2500, 250, { srcIn: 1250 })],
      {},
      { cached: false },
    );
    engine.start(doc, pool, 0);
    await tick();
    await tick();
    // Clip a (1 s from sample 0) only; b starts 100 s on, at sample 400,000.
    expect(pcm.decodes).toEqual([[0, PIECE]]);
    fake.ctx.currentTime = 10.03 + 100 - LOOKAHEAD_SEC - READ_AHEAD_SEC + 0.01;
    feed();
    await tick();
    expect(pcm.decodes.at(-1)).toEqual([400_000, 440_000]);
    expect(fake.made).toHaveLength(1);
    fake.ctx.currentTime = 10.03 + 100 - LOOKAHEAD_SEC + 0.01;
    feed();
    expect(fake.made).toHaveLength(2);
    expect(fake.made[1].source.started![0]).toBeCloseTo(110.03, 9);
  });

  it("plays a piece that was not decoded at the start from where the output has reached once it is", async () => {
    const { doc, pool, engine, fake, pcm } = await setup([aclip("a", 0, 2500)], {}, { cached: false });
    let open!: () => void;
    pcm.gate = new Promise((r) => (open = r));
    engine.start(doc, pool, 0);
    await tick();
    expect(fake.made).toHaveLength(0);
    fake.ctx.currentTime = 10.5;
    open();
    await tick();
    await tick();
    const { source } = fake.made[0];
    expect(source.started![0]).toBeCloseTo(10.51, 9);
    expect(source.started![1]).toBeCloseTo(0.48, 9);
    expect(source.buffer!.channels[0][0]).toBe(0);
  });

  it("opens a track that was not open yet and drops what arrives after a stop", async () => {
    const { doc, pool, engine, fake, pcm } = await setup([aclip("a", 0, 2500)], {}, { cached: false });
    engine.start(doc, pool, 0);
    await tick();
    await tick();
    await tick();
    expect(fake.made).toHaveLength(1);
    let open!: () => void;
    pcm.gate = new Promise((r) => (open = r));
    engine.start(doc, pool, 1000);
    engine.stop();
    open();
    await tick();
    await tick();
    expect(fake.made).toHaveLength(1);
    expect(fake.made[0].source.stopped).toBe(true);
  });
});
describe("AudioEngine.prepare", () => {
  // 25 fps; a play reads 15 s ahead by the end of its first 6 s: 375 frames = 120,000 samples at speed 1.
  const pieces = (...ks: number[]) => ks.map((k) => [k * PIECE, (k + 1) * PIECE]);
  it.each([
    ["from the start", [aclip("a", 0, 2500)], 0, pieces(0, 1, 2)],
    ["from 6 s in", [aclip("a", 0, 2500)], 150, pieces(1, 2, 3, 4)],
    ["a clip that ends first", [aclip("a", 0, 50, { srcIn: 250 })], 0, pieces(2)],
    ["a clip beyond the horizon", [aclip("a", 400, 50)], 0, []],
    ["speed 2: 30 s of source", [aclip("a", 0, 2500, { speed: { num: 2, den: 1 } })], 0, pieces(0, 1, 2, 3, 4, 5)],
    ["reversed: the samples that end at srcIn", [aclip("a", 0, 100, { speed: { num: -1, den: 1 }, srcIn: 299 })], 0, pieces(1, 2)],
  ] as [string, Clip[], number, number[][]][])("decodes %s", async (_name, clips, frame, expected) => {
    const { doc, pool, engine, pcm, cache } = await setup(clips, {}, { cached: false });
    await cache.read("m", 8 * PIECE, 8 * PIECE + 1);
    pcm.decodes.length = 0;
    engine.prepare(doc, pool, frame);
    await tick();
    expect(pcm.decodes).toEqual(expected);
  });

  it("opens a track it does not know yet, and leaves a play from there nothing to decode", async () => {
    const { doc, pool, engine, fake, pcm, feed } = await setup([aclip("a", 0, 2500)], {}, { cached: false });
    engine.prepare(doc, pool, 10);
    await tick();
    await tick();
    const decoded = [...pcm.decodes];
    expect(decoded).toEqual(pieces(0, 1, 2, 3));
    engine.start(doc, pool, 10);
    for (let t = 0; t < 6; t += 0.25) {
      fake.ctx.currentTime = 10 + t;
      feed();
    }
    await tick();
    // Six seconds of sound scheduled, nothing decoded for them.
    expect(fake.made.length).toBeGreaterThan(1);
    expect(pcm.decodes.slice(decoded.length)).toEqual([]);
  });
});
describe("spanCurve", () => {
  const span = (recDur: number): AudioSpan =>
    ({
      recDur,
      gainDb: 0,
      gainKeyframes: null,
      fadeInFrames: 25,
      fadeOutFrames: 0,
      fadeInShape: "linear",
      fadeOutShape: "equal-power",
    }) as AudioSpan;
  it.each([
    ["a 1 s span gets 200 points", 25, 0, 200],
    ["10 minutes cap at 48,000 points", 15000, 0, 48000],
    ["2 ms left get 2 points", 25, 24.95, 2],
  ])("%s", (_n, recDur, from, points) => {
    expect(spanCurve(span(recDur), from, 25, 1).length).toBe(points);
  });
});

describe("AudioEngine.scrub", () => {
  it("makes one snippet per 40 ms, with an enveloped 80 ms slice", async () => {
    const { doc, pool, engine, fake, voiceGain } = await setup([aclip("a", 0, 100)]);
    engine.scrub(doc, pool, 25);
    fake.ctx.currentTime += 0.02;
    engine.scrub(doc, pool, 26);
    expect(fake.made.length).toBe(1);
    fake.ctx.currentTime += 0.03;
    engine.scrub(doc, pool, 27);
    expect(fake.made.length).toBe(2);
    expect(fake.made[0].source.stopped).toBe(true);
    const data = fake.made[1].source.buffer!.channels[0];
    expect([data[0], data.length]).toEqual([8640, 640]);
    const calls = voiceGain(1).calls;
    expect(calls.map((c) => c[0])).toEqual(["set", "ramp", "set", "ramp"]);
    expect(calls[1][1]).toBe(1);
  });

  it("reads a speed-2 clip at the position it would have at speed 1", async () => {
    const { doc, pool, engine, fake } = await setup([aclip("a", 0, 100, { speed: { num: 2, den: 1 }, srcIn: 25 })]);
    engine.scrub(doc, pool, 25);
    expect(fake.made[0].source.buffer!.channels[0][0]).toBe(16000);
    expect(fake.made[0].source.playbackRate.value).toBe(1);
  });

  it("sounds a snippet whose piece was not decoded once it is, unless a newer scrub came first", async () => {
    const { doc, pool, engine, fake, cache } = await setup([aclip("a", 0, 2500)], {}, { cached: false });
    await cache.load("m");
    await tick();
    engine.scrub(doc, pool, 1000);
    fake.ctx.currentTime += 0.05;
    engine.scrub(doc, pool, 1500);
    await tick();
    await tick();
    // Frame 1500 is sample 480,000; the snippet for frame 1000 came too late to play.
    expect(fake.made.map((m) => m.source.buffer!.channels[0][0])).toEqual([480_000]);
    expect(fake.made[0].source.started![0]).toBeCloseTo(fake.ctx.currentTime + 0.005, 9);
  });
});
