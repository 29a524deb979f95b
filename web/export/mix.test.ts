import { describe, expect, it } from "vitest";
import { parseTimeline } from "../ops/testing/notation";
import { testPool } from "../ops/testing/media";
import type { PcmBuffer } from "../playback/pcm";
import { mixTimelineAudio } from "./mix";

// 100 samples per 24 fps frame; sample i holds i / 10,000, so a value names its source position.
const RATE = 2400;
const ramp: PcmBuffer = { sampleRate: RATE, numberOfChannels: 1, data: Float32Array.from({ length: 24000 }, (_, i) => i / 10000) };

function mix(timeline: string, edit: (doc: ReturnType<typeof parseTimeline>) => void = () => {}, signal = new AbortController().signal) {
  const doc = parseTimeline(timeline);
  edit(doc);
  const loads: string[] = [];
  const ctx = {
    doc,
    pool: testPool(),
    pcm: { load: async (id: string) => (loads.push(id), id === "a" ? ramp : null) },
    signal,
    onProgress: () => {},
  };
  return mixTimelineAudio(ctx, RATE, 1, doc.durationFrames()).then((m) => ({ m, loads }));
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
