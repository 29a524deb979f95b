import { describe, expect, it } from "vitest";
import { buildPeakLevels, createPeaksBuilder, decodePeaks, encodePeaks, peaksForRange, type PeakLevel, type PeaksData } from "./peaks";

const level = (binSize: number, n: number, v = 0): PeakLevel => ({
  binSize,
  mins: new Int8Array(n).fill(-v),
  maxs: new Int8Array(n).fill(v),
});

describe("createPeaksBuilder", () => {
  it("closes full bins and keeps a partial last bin, across pushes", () => {
    const b = createPeaksBuilder(48000, 1);
    b.push(new Float32Array(1000).fill(0.25));
    b.push(new Float32Array(25).fill(-0.5));
    const p = b.finish();
    expect(p.frames).toBe(1025);
    expect([...p.levels[0].mins]).toEqual([-63, -63]); // halves round up
    expect([...p.levels[0].maxs]).toEqual([32, -63]);
  });

  it("folds every channel of a frame and clamps to ±127, ignoring a trailing partial frame", () => {
    const b = createPeaksBuilder(48000, 2, 4);
    b.push([0.5, -1, 0.1, -2, 3, 0, 0.2]);
    const p = b.finish();
    expect(p.frames).toBe(3);
    expect([...p.levels[0].mins, ...p.levels[0].maxs]).toEqual([-127, 127]);
    const one = createPeaksBuilder(48000, 2, 1024);
    one.push([0.5, -1]);
    expect([one.finish().levels[0].maxs[0], one.finish().levels[0].mins[0]]).toEqual([64, -127]);
  });

  it.each([
    [0, 2, 1024],
    [48000, 0, 1024],
    [48000, 2, -1],
  ])("refuses %s/%s/%s", (rate, ch, bin) => {
    expect(() => createPeaksBuilder(rate, ch, bin)).toThrow(new RangeError(`invalid peak builder config ${rate}/${ch}/${bin}`));
  });
});

describe("buildPeakLevels", () => {
  it.each([
    [512, [512]],
    [513, [513, 129]],
    [168_750, [168_750, 42_188, 10_547, 2_637, 660, 165]],
  ])("%i bins give levels %j", (bins, want) => {
    const levels = buildPeakLevels(level(1024, bins));
    expect(levels.map((l) => l.mins.length)).toEqual(want);
    expect(levels.map((l) => l.binSize)).toEqual(want.map((_, i) => 1024 * 4 ** i));
  });

  it("merges groups of four, the last group shorter", () => {
    const l0: PeakLevel = { binSize: 1, mins: new Int8Array(513), maxs: new Int8Array(513) };
    l0.maxs[512] = 90;
    l0.mins[3] = -20;
    const [, l1] = buildPeakLevels(l0);
    expect([l1.mins[0], l1.maxs[128], l1.maxs[127]]).toEqual([-20, 90, 0]);
  });
});

describe("peaksForRange", () => {
  const peaks: PeaksData = { v: 1, sampleRate: 48000, frames: 0, levels: [level(1024, 64, 1), level(4096, 16, 2), level(16384, 4, 3)] };

  it.each([
    ["a column under 1024 frames reads level 0", 0, 1000, 1, 1],
    ["a 5000-frame column reads the 4096 level", 0, 10000, 2, 2],
    ["a column wider than every level reads the coarsest", 0, 65536, 1, 3],
  ])("%s", (_n, s, e, cols, want) => {
    expect(peaksForRange(peaks, s, e, cols).maxs[0]).toBe(want);
  });

  it("gives silence past the end and at least one column", () => {
    const r = peaksForRange(peaks, 0, 64 * 1024 * 2, 4);
    expect([...r.maxs]).toEqual([3, 3, 0, 0]);
    expect([...r.mins]).toEqual([-3, -3, 0, 0]);
    expect(peaksForRange(peaks, 0, 10, 0.4).maxs.length).toBe(1);
  });
});

describe("SWPK buffer", () => {
  it("writes the exact bytes and reads them back", () => {
    const b = createPeaksBuilder(48000, 1, 2);
    b.push([0.5, -0.5, 1, 0.25, -1]);
    const p = b.finish();
    const bytes = encodePeaks(p);
    // prettier-ignore
    expect([...bytes]).toEqual([
      0x53, 0x57, 0x50, 0x4b, 1, 0x00, 0x00, 0xbb, 0x80, 0, 0, 0, 5, 1,
      0, 0, 0, 2, 0, 0, 0, 3, 0xc1, 32, 0x81, 64, 127, 0x81,
    ]);
    const back = decodePeaks(bytes);
    expect(back).toEqual(p);
  });

  it("ten seconds at 48 kHz take 960 bytes and survive a round trip", () => {
    const b = createPeaksBuilder(48000, 2);
    const chunk = new Float32Array(4800 * 2).map((_, i) => Math.sin(i / 37));
    for (let i = 0; i < 100; i++) b.push(chunk);
    const p = b.finish();
    const bytes = encodePeaks(p);
    expect(bytes.length).toBe(960);
    const back = decodePeaks(bytes.buffer);
    expect(back.sampleRate).toBe(48000);
    expect(back.frames).toBe(480000);
    expect(back.levels).toEqual(p.levels);
  });

  it.each([
    ["a wrong magic", [0x53, 0x57, 0x50, 0x4c, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0], "not a SWPK peaks buffer"],
    ["too short for the magic", [0x53, 0x57], "not a SWPK peaks buffer"],
    ["version 2", [0x53, 0x57, 0x50, 0x4b, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0], "unsupported SWPK version 2"],
    [
      "a level running past the end",
      [0x53, 0x57, 0x50, 0x4b, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 4, 0, 0, 0, 0, 9, 1],
      "truncated SWPK peaks buffer",
    ],
    ["a header cut short", [0x53, 0x57, 0x50, 0x4b, 1, 0], "truncated SWPK peaks buffer"],
  ])("refuses %s", (_n, bytes, message) => {
    expect(() => decodePeaks(new Uint8Array(bytes))).toThrow(message);
  });
});
