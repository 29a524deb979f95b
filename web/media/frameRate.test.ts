import { describe, expect, test } from "vitest";
import { detectVfr, inferFrameRate, medianDeltaFps, rateFromFps, snapToCommonRate } from "./frameRate";

const times = (n: number, f: (k: number) => number): number[] => Array.from({ length: n }, (_, k) => f(k));

describe("inferFrameRate", () => {
  test.each([
    ["NTSC 29.97", times(100, (k) => (k * 1001) / 30000), null, { num: 30000, den: 1001 }, false, "pts"],
    ["PAL 25", times(100, (k) => k / 25), null, { num: 25, den: 1 }, false, "pts"],
    ["12.5 unreduced", times(100, (k) => k / 12.5), null, { num: 12500, den: 1000 }, false, "pts"],
    [
      "ms-rounded 23.976 with nominal",
      times(200, (k) => Math.round((k * 1001000) / 24000) / 1000),
      { num: 24000, den: 1001 },
      { num: 24000, den: 1001 },
      true,
      "pts",
    ],
    ["ms-rounded 23.976 alone", times(200, (k) => Math.round((k * 1001000) / 24000) / 1000), null, { num: 24390, den: 1000 }, true, "pts"],
    ["single frame with nominal", [0], { num: 30000, den: 1001 }, { num: 30000, den: 1001 }, false, "insufficient"],
    ["single frame alone", [0], null, { num: 1, den: 1 }, false, "insufficient"],
    ["no frames, NTSC-like nominal", [], { num: 1000, den: 77 }, { num: 13000, den: 1001 }, false, "insufficient"],
    ["no frames, odd nominal", [], { num: 1000, den: 81 }, { num: 12346, den: 1000 }, false, "insufficient"],
    ["nominal too far from the measure", times(50, (k) => k / 25), { num: 30, den: 1 }, { num: 25, den: 1 }, false, "pts"],
    ["nominal with zero den is ignored", times(50, (k) => k / 25), { num: 30, den: 0 }, { num: 25, den: 1 }, false, "pts"],
  ])("%s", (_label, pts, nominal, frameRate, isVfr, vfrBasis) => {
    expect(inferFrameRate(pts, nominal)).toEqual({ frameRate, isVfr, vfrBasis });
  });

  test("30/1 with every tenth frame missing is variable-rate at 30/1", () => {
    const pts = times(300, (k) => k / 30).filter((_, k) => k % 10 !== 9);
    expect(inferFrameRate(pts, null)).toEqual({ frameRate: { num: 30, den: 1 }, isVfr: true, vfrBasis: "pts" });
  });

  test("the median of ms-rounded 23.976 is 42 ms against a mean of about 41.7 ms", () => {
    const pts = times(200, (k) => Math.round((k * 1001000) / 24000) / 1000);
    expect(detectVfr(pts)).toEqual({ isVfr: true, basis: "pts" });
  });

  test("repeated times count as the smallest interval", () => {
    const r = inferFrameRate([0, 0, 0.04, 0.08, 0.12, 0.16], null);
    expect(r.isVfr).toBe(true);
    expect(r.frameRate).toEqual({ num: 1_000_000_000, den: 1 });
  });
});

describe("steps", () => {
  test.each([
    [23.976, { num: 24000, den: 1001 }],
    [24.02, { num: 24, den: 1 }],
    [59.94, { num: 60000, den: 1001 }],
    [119.88, { num: 120000, den: 1001 }],
    [100, { num: 100, den: 1 }],
    [24.1, null],
    [15, null],
  ])("snapToCommonRate(%s)", (f, rate) => {
    expect(snapToCommonRate(f)).toEqual(rate);
  });

  test.each([
    [15, { num: 15, den: 1 }],
    [15.002, { num: 15, den: 1 }],
    [14.985, { num: 15000, den: 1001 }],
    [12.5, { num: 12500, den: 1000 }],
    [0.0001, { num: 1, den: 1000 }],
  ])("rateFromFps(%s)", (f, rate) => {
    expect(rateFromFps(f)).toEqual(rate);
  });

  test("medianDeltaFps takes the upper middle difference", () => {
    expect(medianDeltaFps([0])).toBeNull();
    expect(medianDeltaFps([0, 0])).toBeNull();
    expect(medianDeltaFps([0, 0.1, 0.3])).toBeCloseTo(5, 10);
    expect(medianDeltaFps([0, 0.04, 0.08, 0.2])).toBeCloseTo(25, 10);
  });
});
