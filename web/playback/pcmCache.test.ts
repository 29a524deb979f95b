import { describe, expect, it } from "vitest";
import type { ByteSource } from "../media/byteSource";
import { pcmFrames, type PcmBuffer } from "./pcm";
import { PcmCache } from "./pcmCache";
import { fakePcmTrack, fakeSample, type FakePcmTrack } from "./testing/fakePcmTrack";

// 1,000 frames a second and 5 s pieces: piece k holds frames 5000k..5000k + 4999.
const PIECE = 5000;
const PIECE_BYTES = PIECE * 2 * 4;

function cacheOf(tracks: Record<string, FakePcmTrack>, maxBytes?: number) {
  const opens: string[] = [];
  const cache = new PcmCache({
    open: async (id) => {
      opens.push(id);
      if (!(id in tracks)) throw new Error(`media ${id} is unknown`);
      return { id } as unknown as ByteSource;
    },
    openTrack: async (bytes) => tracks[(bytes as unknown as { id: string }).id],
    maxBytes,
  });
  return { cache, opens };
}

/** The frames a buffer holds, read back from the fake's sample values (channel 0), checking channel 1 agrees. */
function framesOf(b: PcmBuffer): number[] {
  const out: number[] = [];
  for (let i = 0; i < pcmFrames(b); i++) {
    const f = Math.round(b.data[i * 2]);
    expect(b.data[i * 2 + 1]).toBe(fakeSample(f, 1));
    out.push(f);
  }
  return out;
}
const range = (from: number, to: number) => Array.from({ length: Math.max(0, to - from) }, (_, i) => from + i);

describe("PcmCache pieces", () => {
  it.each([
    ["inside one piece", 100, 200, 100, 200, [[0, 5000]]],
    [
      "the last frame of a piece and the first of the next",
      4999,
      5001,
      4999,
      5001,
      [
        [0, 5000],
        [5000, 10000],
      ],
    ],
    ["exactly one piece", 5000, 10000, 5000, 10000, [[5000, 10000]]],
    [
      "across three pieces",
      4000,
      11000,
      4000,
      11000,
      [
        [0, 5000],
        [5000, 10000],
        [10000, 12345],
      ],
    ],
    ["the short last piece, cut at the end of the track", 11000, 20000, 11000, 12345, [[10000, 12345]]],
    ["before the start, clamped", -50, 3, 0, 3, [[0, 5000]]],
  ])("reads %s exact to the sample", async (_name, from, to, a, b, decodes) => {
    const track = fakePcmTrack(12345);
    const { cache } = cacheOf({ m: track });
    const got = (await cache.read("m", from, to))!;
    expect([got.sampleRate, got.numberOfChannels]).toEqual([1000, 2]);
    expect(framesOf(got)).toEqual(range(a, b));
    expect(track.decodes).toEqual(decodes);
    // The same frames come from the cached pieces without decoding again.
    expect(framesOf(cache.peek("m", from, to)!)).toEqual(range(a, b));
    expect(track.decodes).toHaveLength(decodes.length);
  });

  it("peeks only when every piece is there, and reports the track's facts once opened", async () => {
    const { cache } = cacheOf({ m: fakePcmTrack(12345) });
    expect([cache.info("m"), cache.peek("m", 0, 10)]).toEqual([null, null]);
    await cache.read("m", 0, 10);
    expect(cache.info("m")).toEqual({ sampleRate: 1000, numberOfChannels: 2, frames: 12345, pieceFrames: PIECE });
    expect(cache.peek("m", 4990, 5010)).toBeNull();
    expect(pcmFrames(cache.peek("m", 7, 7)!)).toBe(0);
  });

  it("fills a piece the decoder came up short on with silence at its end, never shifting it", async () => {
    const track = fakePcmTrack(12345);
    const decode = track.decode;
    track.decode = async (from, to) => (await decode(from, to)).subarray(0, 20);
    const { cache } = cacheOf({ m: track });
    expect(framesOf((await cache.read("m", 0, 10))!)).toEqual(range(0, 10));
    expect([...cache.peek("m", 10, 12)!.data]).toEqual([0, 0, 0, 0]);
  });
});

describe("PcmCache budget", () => {
  it("drops the least recently used piece, across media, to stay within the budget", async () => {
    const tracks = { a: fakePcmTrack(60_000), b: fakePcmTrack(60_000) };
    const { cache } = cacheOf(tracks, 3 * PIECE_BYTES);
    const seen: number[] = [];
    for (const [id, at] of [
      ["a", 0],
      ["a", 5000],
      ["b", 0],
    ] as const) {
      await cache.read(id, at, at + 1);
      seen.push(cache.cachedBytes());
    }
    // Using a's first piece makes a's second the oldest.
    expect(cache.peek("a", 0, 1)).not.toBeNull();
    await cache.read("b", 20_000, 20_001);
    seen.push(cache.cachedBytes());
    expect(seen).toEqual([1, 2, 3, 3].map((n) => n * PIECE_BYTES));
    expect([cache.peek("a", 5000, 5001), cache.peek("a", 0, 1) !== null, cache.peek("b", 0, 1) !== null]).toEqual([null, true, true]);
    // A long read still answers whole while it cycles the pieces, and the budget holds after it.
    const long = (await cache.read("a", 0, 60_000))!;
    expect(framesOf(long)).toEqual(range(0, 60_000));
    expect(cache.cachedBytes()).toBe(3 * PIECE_BYTES);
    expect(tracks.a.decodes).toHaveLength(2 + 11);
  });

  it("keeps a lone piece larger than the budget", async () => {
    const { cache } = cacheOf({ m: fakePcmTrack(12345) }, 100);
    await cache.read("m", 0, 1);
    expect(cache.cachedBytes()).toBe(PIECE_BYTES);
    await cache.read("m", 6000, 6001);
    expect([cache.cachedBytes(), cache.peek("m", 0, 1)]).toEqual([PIECE_BYTES, null]);
  });
});

describe("PcmCache loading", () => {
  it("opens a track once and decodes a piece once for reads that overlap", async () => {
    const track = fakePcmTrack(12345);
    let open!: () => void;
    track.gate = new Promise((r) => (open = r));
    const { cache, opens } = cacheOf({ m: track });
    const reads = [cache.read("m", 0, 10), cache.read("m", 100, 200), cache.load("m")];
    await new Promise((r) => setTimeout(r, 0));
    open();
    const [x, y, info] = await Promise.all(reads);
    expect([framesOf(x as PcmBuffer)[0], framesOf(y as PcmBuffer)[0], (info as { frames: number }).frames]).toEqual([0, 100, 12345]);
    expect([opens, track.decodes]).toEqual([["m"], [[0, 5000]]]);
  });

  it("reads ahead: load decodes the first piece, prefetch only the missing ones", async () => {
    const track = fakePcmTrack(30_000);
    const { cache } = cacheOf({ m: track });
    expect(await cache.load("m")).toMatchObject({ frames: 30_000 });
    await new Promise((r) => setTimeout(r, 0));
    expect(cache.peek("m", 0, 5000)).not.toBeNull();
    cache.prefetch("m", 4000, 11_000);
    await new Promise((r) => setTimeout(r, 0));
    expect(track.decodes).toEqual([
      [0, 5000],
      [5000, 10000],
      [10000, 15000],
    ]);
    expect(cache.peek("m", 0, 15_000)).not.toBeNull();
  });

  it("answers null when the media cannot be opened or a piece not decoded, and tries again next time", async () => {
    const track = fakePcmTrack(12345);
    const tracks: Record<string, FakePcmTrack> = {};
    const { cache, opens } = cacheOf(tracks);
    expect(await cache.load("m")).toBeNull();
    tracks.m = track;
    track.failNext = new Error("decoder error");
    expect(await cache.read("m", 0, 10)).toBeNull();
    expect([cache.cachedBytes(), opens]).toEqual([0, ["m", "m"]]);
    expect(framesOf((await cache.read("m", 0, 3))!)).toEqual([0, 1, 2]);
  });

  it("forgets everything on clear, and a decode that finishes after it stores nothing", async () => {
    const track = fakePcmTrack(12345);
    const { cache } = cacheOf({ m: track });
    await cache.read("m", 0, 1);
    let open!: () => void;
    track.gate = new Promise((r) => (open = r));
    const late = cache.read("m", 6000, 6001);
    await new Promise((r) => setTimeout(r, 0));
    cache.clear();
    open();
    expect(await late).not.toBeNull();
    expect([cache.cachedBytes(), cache.info("m"), cache.peek("m", 6000, 6001)]).toEqual([0, null, null]);
  });
});
