import { describe, expect, it } from "vitest";
import { MediaPool } from "../model/mediaPool";
import { clip, docOf, track, transition } from "../model/testing/fixtures";
import type { Clip } from "../model/types";
import { AudioEngine, spanCurve } from "./audioEngine";
import type { AudioSpan } from "./layers";
import type { PcmBuffer } from "./pcm";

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

// One PCM frame per sample value: sample i holds i, so slices show where they start.
const ramp = (seconds: number, rate = 8000): PcmBuffer => ({ sampleRate: rate, numberOfChannels: 1, data: Float32Array.from({ length: seconds * rate }, (_, i) => i) });

function setup(clips: Clip[], extra: Parameters<typeof docOf>[1] = {}) {
  const doc = docOf(clips, { tracks: [track("V1"), track("A1", "audio")], ...extra });
  doc.settings.frameRate = { num: 25, den: 1 };
  const pool = new MediaPool();
  pool.add({ id: "m", info: { durationSec: 100, hasVideo: false, hasAudio: true, width: 0, height: 0, frameRate: { num: 25, den: 1 }, isVfr: false, nbFrames: null }, ptsTable: null });
  const loads: string[] = [];
  const pcm = ramp(100);
  const fake = fakeContext();
  const engine = new AudioEngine(
    { peek: (id) => (id === "m" ? pcm : null), load: async (id) => (loads.push(id), null) },
    () => fake.ctx as unknown as AudioContext,
  );
  // gains[0] is the master; each voice adds one.
  const voiceGain = (i: number) => fake.gains[i + 1];
  return { doc, pool, engine, fake, loads, voiceGain };
}
const aclip = (id: string, s: number, d: number, extra: Partial<Clip> = {}) => clip(id, "A1", s, d, { role: "audio", ...extra });

describe("AudioEngine.start", () => {
  it("starts a clip 10 frames in, part-way into its buffer, 0.03 s after the call, at its level", () => {
    const { doc, pool, engine, fake, voiceGain } = setup([aclip("a", 0, 100, { srcIn: 25, gainDb: -6 })]);
    const clock = engine.start(doc, pool, 10);
    const { source } = fake.made[0];
    expect(source.started![0]).toBeCloseTo(10.03, 9);
    expect(source.started![1]).toBeCloseTo(0.4, 9);
    // The buffer starts at the clip's srcIn (1 s at 25 fps = sample 8000).
    expect(source.buffer!.channels[0][0]).toBe(8000);
    expect(voiceGain(0).calls).toEqual([["set", expect.closeTo(0.501, 3), expect.closeTo(10.03, 9)]]);
    expect(clock()).toBe(10);
    fake.ctx.currentTime = 11.03;
    expect(clock()).toBeCloseTo(35, 9);
  });

  it("is silent at −96 dB", () => {
    const { doc, pool, engine, voiceGain } = setup([aclip("a", 0, 100, { gainDb: -96 })]);
    engine.start(doc, pool, 0);
    expect(voiceGain(0).calls[0][1]).toBe(0);
  });

  it("plays speed 2 at playback rate 2 and a reversed clip backwards from its srcIn frame", () => {
    const { doc, pool, engine, fake } = setup([aclip("a", 0, 50, { speed: { num: 2, den: 1 } }), aclip("r", 50, 25, { srcIn: 49, speed: { num: -1, den: 1 } })]);
    engine.start(doc, pool, 0);
    const [fast, rev] = fake.made.map((m) => m.source);
    expect(fast.playbackRate.value).toBe(2);
    expect(fast.buffer!.channels[0].length).toBe(32000);
    const data = rev.buffer!.channels[0];
    // Frame 49 ends at sample 16000; one second back from there, reversed.
    expect([data.length, data[0], data[data.length - 1]]).toEqual([8000, 15999, 8000]);
    expect(rev.started![0]).toBeCloseTo(12.03, 9);
  });

  it("leaves media without PCM silent and starts loading it", () => {
    const { doc, pool, engine, fake, loads } = setup([aclip("a", 0, 50, { mediaId: "other" })]);
    pool.add({ ...pool.get("m")!, id: "other" });
    engine.start(doc, pool, 0);
    expect(fake.made.length).toBe(0);
    expect(loads).toEqual(["other"]);
  });

  it("applies a crossfade as a value curve from the start offset", () => {
    const { doc, pool, engine, voiceGain } = setup([aclip("a", 0, 50), aclip("b", 50, 50, { srcIn: 100 })], {
      transitions: [transition("t", "A1", 50, { kind: "audio-crossfade", durFrames: 10, fadeShape: "linear" })],
    });
    engine.start(doc, pool, 0);
    const [, curve, at, duration] = voiceGain(1).calls[0] as [string, Float32Array, number, number];
    expect(at).toBeCloseTo(10.03 + 45 / 25, 9);
    expect(duration).toBeCloseTo(55 / 25, 9);
    expect(curve[0]).toBe(0);
    expect(curve[curve.length - 1]).toBe(1);
  });
});

describe("low-rate PCM", () => {
  it("raises PCM kept at a reduced rate to a rate an audio buffer takes", () => {
    const { doc, pool, fake } = setup([aclip("a", 0, 25)]);
    const slow: PcmBuffer = { sampleRate: 4000, numberOfChannels: 1, data: new Float32Array(4000 * 2) };
    const engine = new AudioEngine({ peek: () => slow, load: async () => null }, () => fake.ctx as unknown as AudioContext);
    engine.start(doc, pool, 0);
    expect([fake.made[0].source.buffer!.sampleRate, fake.made[0].source.buffer!.channels[0].length]).toEqual([8000, 8000]);
  });
});

describe("spanCurve", () => {
  const span = (recDur: number): AudioSpan =>
    ({ recDur, gainDb: 0, gainKeyframes: null, fadeInFrames: 25, fadeOutFrames: 0, fadeInShape: "linear", fadeOutShape: "equal-power" }) as AudioSpan;
  it.each([
    ["a 1 s span gets 200 points", 25, 0, 200],
    ["10 minutes cap at 48,000 points", 15000, 0, 48000],
    ["2 ms left get 2 points", 25, 24.95, 2],
  ])("%s", (_n, recDur, from, points) => {
    expect(spanCurve(span(recDur), from, 25, 1).length).toBe(points);
  });
});

describe("AudioEngine.scrub", () => {
  it("makes one snippet per 40 ms, with an enveloped 80 ms slice", () => {
    const { doc, pool, engine, fake, voiceGain } = setup([aclip("a", 0, 100)]);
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

  it("reads a speed-2 clip at the position it would have at speed 1", () => {
    const { doc, pool, engine, fake } = setup([aclip("a", 0, 100, { speed: { num: 2, den: 1 }, srcIn: 25 })]);
    engine.scrub(doc, pool, 25);
    expect(fake.made[0].source.buffer!.channels[0][0]).toBe(16000);
    expect(fake.made[0].source.playbackRate.value).toBe(1);
  });
});
