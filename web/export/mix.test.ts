import { describe, expect, it } from "vitest";
import { parseTimeline } from "../ops/testing/notation";
import { testPool } from "../ops/testing/media";
import { dbToGain } from "../model";
import { audioSpans, spanFadeGain, spanGainDb } from "../playback/layers";
import { conformPcm, mixInto, pcmFrames, reversePcm, silentPcm, slicePcm, stretchPcm, type PcmBuffer } from "../playback/pcm";
import { mixTimelineAudio, type MixContext } from "./mix";

// 100 samples per 24 fps frame; sample i holds i / 10,000, so a value names its source position.
const RATE = 2400;
const ramp: PcmBuffer = { sampleRate: RATE, numberOfChannels: 1, data: Float32Array.from({ length: 24000 }, (_, i) => i / 10000) };

function mix(timeline: string, edit: (doc: ReturnType<typeof parseTimeline>) => void = () => {}, signal = new AbortController().signal) {
  const doc = parseTimeline(timeline);
  edit(doc);
  const { pcm, loads } = cacheOf({ a: ramp });
  const ctx = { doc, pool: testPool(), pcm, signal, onProgress: () => {} };
  return mixTimelineAudio(ctx, RATE, 1, doc.durationFrames()).then((m) => ({ m, loads }));
}

/** A cache over whole buffers that records what the mix reads. */
function cacheOf(buffers: Record<string, PcmBuffer>) {
  const loads: string[] = [];
  const reads: [number, number][] = [];
  const pcm: MixContext["pcm"] = {
    load: async (id) => {
      loads.push(id);
      const b = buffers[id];
      return b ? { sampleRate: b.sampleRate, numberOfChannels: b.numberOfChannels, frames: pcmFrames(b), pieceFrames: 1000 } : null;
    },
    read: async (id, from, to) => (reads.push([from, to]), buffers[id] ? slicePcm(buffers[id], from, to) : null),
  };
  return { pcm, loads, reads };
}

const at = (m: PcmBuffer | null, i: number) => Math.round(m!.data[i] * 10000);

describe("mixTimelineAudio", () => {
  it("has nothing to mix without audio spans", async () => {
    expect((await mix("V1: A0-48")).m).toBeNull();
  });

  it("places a span's source samples at its record position", async () => {
    const { m } = await mix("V1: A0-40; A1: a10-30@5#a");
    expect(m!.data).toHaveLength(4000);
    expect([at(m, 999), at(m, 1000), at(m, 1001), at(m, 2999), at(m, 3000)]).toEqual([0, 500, 501, 2499, 0]);
  });

  it("plays a reversed span backwards from the samples that end with its source frame", async () => {
    const { m } = await mix("A1: a0-20@29*-1/1#a");
    expect([at(m, 0), at(m, 1), at(m, 1999)]).toEqual([2999, 2998, 1000]);
  });

  it("reads twice the source for a span at double speed, resized to its record length", async () => {
    const { m } = await mix("A1: a0-10@0*2/1#a");
    expect(m!.data).toHaveLength(1000);
    expect([at(m, 0), at(m, 999)]).toEqual([0, 1999]);
  });

  it("applies the clip's gain and its gain keyframes", async () => {
    const { m } = await mix("A1: a0-20@10#a", (doc) => (doc.clipById("a")!.gainDb = -6));
    expect(m!.data[0] / (1000 / 10000)).toBeCloseTo(0.501, 3);
    const keyed = await mix("A1: a0-20@10#a", (doc) => {
      doc.clipById("a")!.keyframes = {
        gainDb: [
          { id: "k1", offset: 0, value: -96, interp: "linear", bezier: null },
          { id: "k2", offset: 10, value: 0, interp: "linear", bezier: null },
        ],
      };
    });
    expect(keyed.m!.data[0]).toBe(0);
    expect(keyed.m!.data[1500]).toBeCloseTo(2500 / 10000, 6);
  });

  it("fades the spans of an audio crossfade in and out over its zone", async () => {
    const { m } = await mix("A1: a0-24@0#a b24-48@100#a %x@24", (doc) => (doc.transitions[0].durFrames = 8));
    // The zone runs 20..28; the outgoing clip reads past its end, the incoming before its start.
    const outgoing = (i: number) => i / 10000;
    const incoming = (i: number) => (10000 + (i - 2400)) / 10000;
    expect(m!.data[2000]).toBeCloseTo(outgoing(2000), 5);
    expect(m!.data[2400]).toBeCloseTo(outgoing(2400) * 0.5 + incoming(2400) * 0.5, 4);
    expect(m!.data[2799]).toBeCloseTo(incoming(2799), 2);
  });

  it("skips media whose sound is not decoded, and stops when cancelled", async () => {
    const { m, loads } = await mix("A1: a0-10#a; A2: b0-10#m");
    expect(loads.sort()).toEqual(["a", "m"]);
    expect(m!.data.length).toBe(1000);
    const c = new AbortController();
    c.abort();
    await expect(mix("A1: a0-10#a", () => {}, c.signal)).rejects.toThrow("export cancelled");
  });
});

/** The mix with every span read whole: slice, reverse, stretch, conform, gain, add. */
function wholeSpanMix(ctx: MixContext, source: PcmBuffer, rate: number, channels: number, length: number): PcmBuffer {
  const { doc, pool } = ctx;
  const fps = doc.settings.frameRate.num / doc.settings.frameRate.den;
  const mix = silentPcm(rate, channels, Math.round((length / fps) * rate));
  for (const span of audioSpans(doc, pool, 0, length)) {
    const mr = pool.require(span.mediaId).info.frameRate;
    const g = mr.num / mr.den;
    const s = span.speed ? Math.abs(span.speed.num) / span.speed.den : 1;
    const reverse = span.speed !== null && span.speed.num < 0;
    const sr = source.sampleRate;
    const b = Math.round(((span.recDur * s) / fps) * sr);
    const start = reverse ? Math.max(0, Math.round(((span.srcIn + 1) / g) * sr) - b) : Math.round((span.srcIn / g) * sr);
    let piece = slicePcm(source, start, start + b);
    if (reverse) piece = reversePcm(piece);
    if (span.speed) piece = stretchPcm(piece, Math.round((span.recDur / fps) * sr));
    piece = conformPcm(piece, rate, channels);
    const perFrame = rate / fps;
    const gain = (k: number) => dbToGain(spanGainDb(span, k / perFrame)) * spanFadeGain(span, k / perFrame);
    if (pcmFrames(piece) > 0) mixInto(mix, piece, (span.recStart / fps) * rate, gain);
  }
  return mix;
}

describe("mixTimelineAudio in windows", () => {
  // Stereo noise at 44.1 kHz, so every interpolation shows in the result.
  let seed = 7;
  const noise = Float32Array.from({ length: 44100 * 2 * 12 }, () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 2 - 1);
  const source: PcmBuffer = { sampleRate: 44100, numberOfChannels: 2, data: noise };

  it.each([
    ["plain, resampled to 48 kHz stereo", "A1: a0-48@12#a", 48000, 2],
    ["reversed at two thirds speed, to mono", "A1: a0-48@100*-2/3#a", 48000, 1],
    ["double speed at the source's own rate", "A1: a0-40@3*2/1#a", 44100, 2],
    ["three halves speed down to 22.05 kHz, two spans with a crossfade", "A1: a0-30@5*3/2#a b30-60@90#a %x@30", 22050, 2],
    ["a span cut at the end of the data", "A1: a0-48@270#a", 48000, 2],
  ])("gives the whole-span mix exactly, sample for sample: %s", async (_name, timeline, rate, channels) => {
    const doc = parseTimeline(timeline);
    const c = doc.clipById("a")!;
    c.keyframes = {
      gainDb: [
        { id: "k1", offset: 0, value: -20, interp: "linear", bezier: null },
        { id: "k2", offset: 20, value: 0, interp: "linear", bezier: null },
      ],
    };
    if (doc.transitions[0]) doc.transitions[0].durFrames = 8;
    const { pcm, reads } = cacheOf({ a: source });
    const ctx: MixContext = { doc, pool: testPool(), pcm, signal: new AbortController().signal, onProgress: () => {} };
    const windowed = await mixTimelineAudio(ctx, rate, channels, doc.durationFrames(), 997);
    const whole = wholeSpanMix(ctx, source, rate, channels, doc.durationFrames()).data;
    const differs = windowed!.data.findIndex((v, i) => !Object.is(v, whole[i]));
    expect([windowed!.data.length, differs]).toEqual([whole.length, -1]);
    // Each read stays near one window's worth of the source (at most 3 source frames an output frame here), never a whole span.
    expect(reads.length).toBeGreaterThan(3);
    expect(Math.max(...reads.map(([f, t]) => t - f))).toBeLessThan(997 * 3 + 4);
  });
});
