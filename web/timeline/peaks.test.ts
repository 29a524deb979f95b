import { describe, expect, it } from "vitest";
import {
  buildPeakLevels,
  createPeaksBuilder,
  decodePeaks,
  encodePeaks,
  peaksForRange,
  toPeakByte,
  type PeakLevel,
  type PeaksData,
} from "./peaks";

const level = (binSize: number, mins: number[], maxs: number[] = mins.map((m) => -m)): PeakLevel => ({
  binSize,
  mins: Int8Array.from(mins),
  maxs: Int8Array.from(maxs),
});

describe("peaks builder", () => {
  it("1,024 frames make one bin; 1,025 two, the second from one frame, across pushes", () => {
    const one = createPeaksBuilder(48000, 1);
    one.push(new Float32Array(1024).fill(0.5));
    expect(one.finish().levels[0].mins.length).toBe(1);

    const b = createPeaksBuilder(48000, 1);
    b.push(new Float32Array(1000).fill(0.25));
    b.push(Float32Array.from([...new Array(24).fill(0.25), -0.75]));
    const p = b.finish();
    expect(p.frames).toBe(1025);
    expect([...p.levels[0].mins]).toEqual([32, -95]);
    expect([...p.levels[0].maxs]).toEqual([32, -95]);
  });

  it("folds all channels of a frame; a trailing partial frame is not used", () => {
    const b = createPeaksBuilder(44100, 2, 4);
    b.push([0.5, -1, 0.1, 0.2, 0, 0, 0, 0, 9]); // 4 whole frames, then a stray sample
    const p = b.finish();
    expect(p).toMatchObject({ v: 1, sampleRate: 44100, frames: 4 });
    expect([...p.levels[0].maxs, ...p.levels[0].mins]).toEqual([64, -127]);
  });

  it("clamps samples to ±127, never −128", () => {
    expect([-2, -1, -0.5, 0.004, 1, 3].map(toPeakByte)).toEqual([-127, -127, -63, 1, 127, 127]);
  });

  it.each([
    [0, 2, 1024],
    [48000, 0, 1024],
    [48000, 2, -1],
  ])("refuses config %s/%s/%s", (rate, channels, bin) => {
    expect(() => createPeaksBuilder(rate, channels, bin)).toThrow(new RangeError(`invalid peak builder config ${rate}/${channels}/${bin}`));
  });
});

describe("peak levels", () => {
  it("513 bins get a level of 129; 512 none", () => {
    expect(buildPeakLevels(level(1024, new Array(512).fill(0))).length).toBe(1);
    const levels = buildPeakLevels(level(1024, new Array(513).fill(0)));
    expect(levels.map((l) => [l.binSize, l.mins.length])).toEqual([
      [1024, 513],
      [4096, 129],
    ]);
  });

  it("merges groups of four, the last possibly shorter", () => {
    const mins = new Array(513).fill(-1);
    const maxs = new Array(513).fill(1);
    mins[5] = -100;
    maxs[2] = 90;
    mins[512] = -7;
    const top = buildPeakLevels(level(1024, mins, maxs))[1];
    expect([top.mins[0], top.maxs[0], top.mins[1], top.maxs[1], top.mins[128], top.maxs[128]]).toEqual([-1, 90, -100, 1, -7, 1]);
  });

  it("one hour at 48 kHz gives six levels", () => {
    const frames = 3600 * 48000;
    const bins = Math.ceil(frames / 1024);
    const levels = buildPeakLevels(level(1024, new Array(bins).fill(0)));
    expect(levels.map((l) => l.mins.length)).toEqual([168750, 42188, 10547, 2637, 660, 165]);
    expect(levels.at(-1)!.binSize).toBe(1048576);
  });
});

describe("peaksForRange", () => {
  const three: PeaksData = {
    v: 1,
    sampleRate: 48000,
    frames: 16384 * 2,
    levels: [
      level(1024, new Array(32).fill(-10)),
      level(4096, new Array(8).fill(-20)),
      level(16384, new Array(2).fill(-30)),
    ],
  };

  it.each([
    [0, 1000, 1, -10], // span below 1,024 reads level 0
    [0, 5000, 1, -20], // 5,000 frames per column: the 4,096 level
    [0, 32768, 2, -30],
    [0, 32768, 1.9, -30], // columns are floored to 1
  ])("start %s end %s over %s columns reads mins %s", (start, end, columns, min) => {
    expect(peaksForRange(three, start, end, columns).mins[0]).toBe(min);
  });

  it("columns past the audio are silent; each column spans its own bins", () => {
    const p: PeaksData = { v: 1, sampleRate: 48000, frames: 3072, levels: [level(1024, [-5, -60, -9], [5, 60, 9])] };
    const r = peaksForRange(p, 0, 6144, 6);
    expect([...r.mins]).toEqual([-5, -60, -9, 0, 0, 0]);
    expect([...r.maxs]).toEqual([5, 60, 9, 0, 0, 0]);
    const wide = peaksForRange(p, 512, 2560, 1);
    expect([wide.mins[0], wide.maxs[0]]).toEqual([-60, 60]);
    expect(peaksForRange(p, 100, 100, 0).mins.length).toBe(1);
  });
});

describe("SWPK buffer", () => {
  const tenSeconds = () => {
    const b = createPeaksBuilder(48000, 1);
    const samples = new Float32Array(480000);
    for (let i = 0; i < samples.length; i++) samples[i] = Math.sin(i / 300) * ((i % 7000) / 7000);
    b.push(samples);
    return b.finish();
  };

  it("ten seconds at 48 kHz: one level of 469 bins in 960 bytes, header as laid out", () => {
    const peaks = tenSeconds();
    const bytes = encodePeaks(peaks);
    expect(bytes.length).toBe(960);
    expect([...bytes.slice(0, 22)]).toEqual([
      0x53, 0x57, 0x50, 0x4b, 1, 0, 0, 0xbb, 0x80, 0, 7, 0x53, 0, 1, 0, 0, 4, 0, 0, 0, 1, 0xd5,
    ]);
    expect(bytes[22]).toBe(peaks.levels[0].mins[0] & 0xff);
    expect(bytes[22 + 469]).toBe(peaks.levels[0].maxs[0] & 0xff);
  });

  it("round-trips every level and value", () => {
    const mins = Array.from({ length: 600 }, (_, i) => -((i * 37) % 128));
    const maxs = Array.from({ length: 600 }, (_, i) => (i * 53) % 128);
    const peaks: PeaksData = { v: 1, sampleRate: 44100, frames: 614000, levels: buildPeakLevels(level(1024, mins, maxs)) };
    const back = decodePeaks(encodePeaks(peaks).buffer as ArrayBuffer);
    expect(back).toEqual(peaks);
    expect(back.levels.length).toBe(2);
  });

  it.each([
    ["a wrong magic", [0x53, 0x57, 0x50, 0x4c, 1], "not a SWPK peaks buffer"],
    ["version 2", [0x53, 0x57, 0x50, 0x4b, 2], "unsupported SWPK version 2"],
    ["a short header", [0x53, 0x57, 0x50, 0x4b, 1, 0], "truncated SWPK peaks buffer"],
    ["an empty buffer", [], "truncated SWPK peaks buffer"],
  ])("refuses %s", (_name, bytes, message) => {
    expect(() => decodePeaks(Uint8Array.from(bytes))).toThrow(new Error(message));
  });

  it("refuses a level cut short", () => {
    const bytes = encodePeaks(tenSeconds());
    expect(() => decodePeaks(bytes.subarray(0, 959))).toThrow("truncated SWPK peaks buffer");
  });
});
