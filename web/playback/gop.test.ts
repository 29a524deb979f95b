import { describe, expect, it } from "vitest";
import { FrameCache, GopByteCache } from "./frameCache";
import { buildGopIndex, findGop, planCapacity, previewDecodePlan, windowFor, type Gop } from "./gop";
import { ImagePins } from "./imagePins";
import { FakeImage } from "./testing/fakeDecoder";

const sync = (flags: string) => [...flags].map((c) => ({ isSync: c === "K" }));

describe("GOP index", () => {
  it.each([
    [
      "K..K.",
      [
        [0, 3],
        [3, 2],
      ],
    ],
    [
      "..K..",
      [
        [0, 2],
        [2, 3],
      ],
    ],
    [
      "KKK",
      [
        [0, 1],
        [1, 1],
        [2, 1],
      ],
    ],
    ["", []],
  ])("%j", (flags, want) => {
    const gops = buildGopIndex(sync(flags));
    expect(gops.map((g) => [g.offset, g.length])).toEqual(want);
    expect(gops.every((g) => g.firstChunk === g.offset)).toBe(true);
  });

  it("finds the last GOP starting at or before a frame", () => {
    const gops = buildGopIndex(sync("K...K...K"));
    expect([0, 3, 4, 7, 8, 100].map((f) => findGop(gops, f))).toEqual([0, 0, 1, 1, 2, 2]);
    expect(findGop([], 0)).toBe(-1);
  });
});

describe("previewDecodePlan", () => {
  it.each([
    [3840, 2160, { width: 1920, height: 1080 }, { divisor: 2, width: 1920, height: 1080 }],
    // A further halving would fall below 95 % of the picture width.
    [3840, 2160, { width: 1280, height: 720 }, { divisor: 2, width: 1920, height: 1080 }],
    [7680, 4320, { width: 1280, height: 720 }, { divisor: 4, width: 1920, height: 1080 }],
    // Halved width under 320 pixels: never downscaled.
    [600, 400, { width: 16, height: 16 }, { divisor: 1, width: 600, height: 400 }],
    [1920, 1080, null, { divisor: 1, width: 1920, height: 1080 }],
    [1920, 1080, { width: 0, height: 1080 }, { divisor: 1, width: 1920, height: 1080 }],
    // Never beyond 8; odd halves round to even sizes.
    [30000, 20001, { width: 10, height: 10 }, { divisor: 8, width: 3750, height: 2500 }],
  ])("%ix%i for %j", (w, h, limit, want) => {
    expect(previewDecodePlan(w, h, limit)).toEqual(want);
  });

  it.each([
    [1920, 1080, 86],
    [3840, 2160, 21],
    [1280, 720, 194],
    [100000, 100000, 1],
  ])("capacity at %ix%i is %i frames", (width, height, want) => {
    expect(planCapacity({ width, height })).toBe(want);
  });
});

describe("windowFor", () => {
  const gop: Gop = { firstChunk: 30, offset: 30, length: 60 };
  const room = (capacity: number, liveSize = 0, cached: number[] = []) => ({ capacity, liveSize, has: (n: number) => cached.includes(n) });

  it.each([
    ["a forward seek asks for 21", 40, 1, false, true, room(86), { lo: 40, hi: 60, keepLo: 30, keepHi: 89 }],
    ["a forward play request asks for the span less 3", 40, 1, false, false, room(30), { lo: 40, hi: 66, keepLo: 37, keepHi: 69 }],
    ["a prefetch only uses the room beside the live frames", 40, 1, true, false, room(30, 20), { lo: 40, hi: 46, keepLo: 37, keepHi: 49 }],
    ["the frame is clamped into the GOP", 10, 1, false, true, room(86), { lo: 30, hi: 50, keepLo: 30, keepHi: 89 }],
    ["a backward seek asks for 24 ending at the frame", 80, -1, false, true, room(86), { lo: 57, hi: 80, keepLo: 57, keepHi: 80 }],
    [
      "backwards starts above the cached run at the bottom",
      50,
      -1,
      false,
      true,
      room(86, 0, [30, 31, 32, 34]),
      { lo: 33, hi: 50, keepLo: 33, keepHi: 50 },
    ],
    ["a capacity of 1 still asks for one frame", 40, 1, true, false, room(1, 1), { lo: 40, hi: 40, keepLo: 40, keepHi: 40 }],
  ] as const)("%s", (_n, frame, dir, prefetch, seeking, cache, want) => {
    expect(windowFor(gop, frame, dir, prefetch, seeking, cache)).toEqual(want);
  });
});

describe("FrameCache", () => {
  const imgs = (ns: number[]) => ns.map((n) => [n, new FakeImage(n)] as [number, FakeImage]);

  it("admits frames ahead first, nearest first, closing what does not fit", () => {
    const cache = new FrameCache<FakeImage>(3);
    const entries = imgs([8, 9, 10, 11, 12, 13]);
    cache.admit(entries, 10, 1, true);
    expect([...cache.frames.keys()].sort((a, b) => a - b)).toEqual([10, 11, 12]);
    expect(entries.filter(([, i]) => i.closed).map(([n]) => n)).toEqual([8, 9, 13]);
    const back = new FrameCache<FakeImage>(3);
    back.admit(imgs([8, 9, 10, 11, 12]), 10, -1, true);
    expect([...back.frames.keys()].sort((a, b) => a - b)).toEqual([8, 9, 10]);
  });

  it("keeps live frames from eviction and limits a prefetch to the room beside them", () => {
    const cache = new FrameCache<FakeImage>(4);
    cache.admit(imgs([0, 1, 2]), 0, 1, true);
    expect(cache.hasRoomFor(1)).toBe(true);
    expect(cache.hasRoomFor(2)).toBe(false);
    const pre = imgs([5, 6, 7]);
    cache.admit(pre, 5, 1, false);
    expect([...cache.frames.keys()]).toEqual([0, 1, 2, 5]);
    expect(pre.map(([, i]) => i.closed)).toEqual([false, true, true]);
    // A new live admission replaces the live set and may push the old one out.
    const old = cache.frames.get(0)!;
    cache.admit(imgs([20, 21, 22]), 20, 1, true);
    expect([...cache.live]).toEqual([20, 21, 22]);
    expect(cache.size).toBe(4);
    expect(old.closed).toBe(true);
  });

  it("a read refreshes recency; an image stored again under its number replaces the old one", () => {
    const cache = new FrameCache<FakeImage>(2);
    cache.admit(imgs([0]), 0, 1, false);
    cache.admit(imgs([1]), 1, 1, false);
    cache.get(0);
    cache.admit(imgs([2]), 2, 1, false);
    expect([...cache.frames.keys()]).toEqual([0, 2]);
    const first = cache.frames.get(0)!;
    cache.admit(imgs([0]), 0, 1, false);
    expect(first.closed).toBe(true);
    cache.clear();
    expect([cache.size, cache.liveSize]).toEqual([0, 0]);
  });

  it("never closes a pinned image until it is released", () => {
    const pins = new ImagePins();
    const cache = new FrameCache<FakeImage>(1, pins);
    cache.admit(imgs([0]), 0, 1, false);
    const drawn = cache.get(0)!;
    pins.pin(drawn);
    cache.admit(imgs([1]), 1, 1, false);
    cache.clear();
    expect(drawn.closed).toBe(false);
    pins.release(drawn);
    expect(drawn.closed).toBe(true);
  });
});

describe("GopByteCache", () => {
  const run = (...sizes: number[]) => sizes.map((s) => new Uint8Array(s));

  it("keeps the most recent runs within the budget and refuses one larger than it", () => {
    const c = new GopByteCache(100);
    c.put(0, run(30, 10));
    c.put(1, run(40));
    c.get(0);
    c.put(2, run(30));
    expect([...c.runs.keys()]).toEqual([0, 2]);
    expect(c.bytes).toBe(70);
    c.put(3, run(101));
    expect(c.runs.has(3)).toBe(false);
    c.put(0, run(5));
    expect(c.bytes).toBe(35);
    c.clear();
    expect(c.bytes).toBe(0);
  });
});
