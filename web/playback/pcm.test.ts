import { describe, expect, it } from "vitest";
import {
  conformPcm,
  encodeWav,
  interleaveChannels,
  mixInto,
  pcmFrames,
  remixChannels,
  resamplePcm,
  reversePcm,
  silentPcm,
  slicePcm,
  stretchPcm,
  type PcmBuffer,
} from "./pcm";

const buf = (channels: number, data: number[], rate = 48000): PcmBuffer => ({
  sampleRate: rate,
  numberOfChannels: channels,
  data: Float32Array.from(data),
});
const values = (b: PcmBuffer) => [...b.data].map((v) => Math.round(v * 1e6) / 1e6);

describe("PCM utilities", () => {
  it("counts frames and makes silence", () => {
    expect(pcmFrames(buf(2, [1, 2, 3]))).toBe(1);
    expect(pcmFrames(buf(0, [1]))).toBe(0);
    expect(silentPcm(8000, 2, 2.5).data.length).toBe(6);
    expect(silentPcm(8000, 2, -3).data.length).toBe(0);
  });

  it.each([
    [1, 3, [1, 2]],
    [-5, 2, [0, 1]],
    [3, 1, []],
    [2.5, 99, [3]],
  ])("slices frames %s..%s", (from, to, want) => {
    expect(values(slicePcm(buf(1, [0, 1, 2, 3]), from, to))).toEqual(want);
  });

  it("interleaves planes, a short plane reading as 0", () => {
    expect([...interleaveChannels([[1, 2, 3], [4]])]).toEqual([1, 4, 2, 0, 3, 0]);
    expect(interleaveChannels([]).length).toBe(0);
  });

  it.each([
    ["stereo to mono averages", buf(2, [1, 0, 0.5, -0.5]), 1, [0.5, 0]],
    ["mono to stereo duplicates", buf(1, [0.25, -1]), 2, [0.25, 0.25, -1, -1]],
    ["6 channels to 2 takes 0 and 1", buf(6, [1, 2, 3, 4, 5, 6]), 2, [1, 2]],
    ["2 to 3 wraps", buf(2, [1, 2]), 3, [1, 2, 1]],
  ])("remix: %s", (_n, b, n, want) => {
    expect(values(remixChannels(b, n))).toEqual(want);
  });

  it("keeps the same buffer when nothing changes", () => {
    const b = buf(2, [1, 2]);
    expect(remixChannels(b, 2)).toBe(b);
    expect(resamplePcm(b, 48000)).toBe(b);
  });

  it("resamples by linear interpolation, clamping at the last frame", () => {
    expect(values(resamplePcm(buf(1, [0, 1, 2, 3], 4), 8))).toEqual([0, 0.5, 1, 1.5, 2, 2.5, 3, 3]);
    expect(values(resamplePcm(buf(1, [0, 1, 2, 3], 4), 2))).toEqual([0, 2]);
    expect(() => resamplePcm(buf(1, [0]), 0)).toThrow(new RangeError("targetRate must be > 0, got 0"));
    const c = conformPcm(buf(1, [0, 1], 2), 4, 2);
    expect([c.sampleRate, c.numberOfChannels, pcmFrames(c)]).toEqual([4, 2, 4]);
  });

  it("reverses and stretches", () => {
    expect(values(reversePcm(buf(2, [1, 2, 3, 4])))).toEqual([3, 4, 1, 2]);
    expect(values(stretchPcm(buf(1, [0, 2]), 3))).toEqual([0, 1, 2]);
    expect(values(stretchPcm(buf(1, [4, 2]), 1))).toEqual([4]);
    expect(values(stretchPcm(buf(1, [1, 2, 3]), 3))).toEqual([1, 2, 3]);
    expect(values(stretchPcm(buf(1, [1, 2, 3]), 0))).toEqual([]);
  });

  it("mixes in place with gain, fades and clipping at the target's edges", () => {
    const t = buf(1, [0, 0, 0, 0, 0]);
    mixInto(t, buf(1, [1, 1, 1, 1]), 2, 0.5);
    expect(values(t)).toEqual([0, 0, 0.5, 0.5, 0.5]);
    const f = buf(1, [0, 0, 0, 0]);
    mixInto(f, buf(1, [1, 1, 1, 1]), -0.4, (k) => k + 1, 2, 2);
    expect(values(f)).toEqual([0, 1, 3, 2]);
    expect(() => mixInto(t, buf(2, [1, 1]), 0)).toThrow("mixInto: mismatched formats — conformPcm first");
  });
});

describe("encodeWav", () => {
  it("writes the 44-byte header and 24-bit samples", () => {
    const wav = encodeWav(silentPcm(48000, 2, 48000));
    expect(wav.length).toBe(288_044);
    const v = new DataView(wav.buffer);
    const text = (at: number) => String.fromCharCode(...wav.slice(at, at + 4));
    expect([text(0), v.getUint32(4, true), text(8), text(12), v.getUint32(16, true)]).toEqual(["RIFF", 288_036, "WAVE", "fmt ", 16]);
    expect([
      v.getUint16(20, true),
      v.getUint16(22, true),
      v.getUint32(24, true),
      v.getUint32(28, true),
      v.getUint16(32, true),
      v.getUint16(34, true),
    ]).toEqual([1, 2, 48000, 288_000, 6, 24]);
    expect([text(36), v.getUint32(40, true)]).toEqual(["data", 288_000]);
  });

  it.each([
    [16, [-1, 1, 1.5, NaN, -0.5], [0x00, 0x80, 0xff, 0x7f, 0xff, 0x7f, 0, 0, 0x00, 0xc0]],
    [24, [-1, 1, 0.5], [0, 0, 0x80, 0xff, 0xff, 0x7f, 0, 0, 0x40]],
  ] as const)("%i-bit samples are clamped, signed and little-endian", (bits, samples, bytes) => {
    expect([...encodeWav(buf(1, [...samples]), bits).slice(44)]).toEqual(bytes);
  });

  it("writes 32-bit floats with format 3 and no other chunk", () => {
    const wav = encodeWav(buf(1, [0.25, -2]), 32);
    const v = new DataView(wav.buffer);
    expect(wav.length).toBe(52);
    expect([v.getUint16(20, true), v.getFloat32(44, true), v.getFloat32(48, true)]).toEqual([3, 0.25, -1]);
  });
});
