import { describe, expect, it } from "vitest";
import {
  checkedFrameRate,
  fcpxmlFrameDuration,
  fcpxmlTime,
  isNtscRate,
  otioRationalTime,
  parseTimecodeAt,
  premiereTicks,
  reduceRational,
  timecodeAt,
  xmemlRate,
} from "./time";

const r = (num: number, den = 1) => ({ num, den });

describe("rational helpers", () => {
  it.each([
    [[48, 24], { num: 2, den: 1 }],
    [[5, -10], { num: -1, den: 2 }],
    [[0, 7], { num: 0, den: 1 }],
    [[0, 0], { num: 0, den: 0 }],
    [[7.9, 2.2], { num: 7, den: 2 }],
  ])("reduceRational %j", ([n, d], out) => {
    expect(reduceRational(n, d)).toEqual(out);
  });

  it.each([
    [r(0), "invalid frame rate 0/1"],
    [r(24, 0), "invalid frame rate 24/0"],
    [r(-24), "invalid frame rate -24/1"],
    [r(NaN), "invalid frame rate NaN/1"],
  ])("checkedFrameRate refuses %j", (rate, message) => {
    expect(() => checkedFrameRate(rate)).toThrow(RangeError);
    expect(() => checkedFrameRate(rate)).toThrow(message);
  });

  it.each([
    [r(30000, 1001), { timebase: 30, ntsc: true }],
    [r(24000, 1001), { timebase: 24, ntsc: true }],
    [r(60000, 1001), { timebase: 60, ntsc: true }],
    [r(25), { timebase: 25, ntsc: false }],
    [r(2997, 100), { timebase: 30, ntsc: false }],
  ])("xmemlRate %j", (rate, out) => {
    expect(xmemlRate(rate)).toEqual(out);
    expect(isNtscRate(rate)).toBe(out.ntsc);
  });
});

describe("FCPXML time", () => {
  it.each([
    [48, r(24), "2s"],
    [1, r(30000, 1001), "1001/30000s"],
    [30, r(30000, 1001), "1001/1000s"],
    [0, r(24), "0s"],
    [0, r(30000, 1001), "0s"],
    [-5, r(24), "-5/24s"],
    [2.9, r(24), "1/12s"],
    [86400, r(24), "3600s"],
  ])("fcpxmlTime(%d, %j) = %s", (frames, rate, text) => {
    expect(fcpxmlTime(frames, rate)).toBe(text);
  });

  it.each([
    [r(25), "1/25s"],
    [r(24000, 1001), "1001/24000s"],
    [r(30), "1/30s"],
  ])("fcpxmlFrameDuration(%j) = %s", (rate, text) => {
    expect(fcpxmlFrameDuration(rate)).toBe(text);
  });
});

describe("premiereTicks", () => {
  it.each([
    [1, r(24), 10_584_000_000n],
    [1, r(30000, 1001), 8_475_667_200n],
    [0, r(24), 0n],
    [-1, r(24), -10_584_000_000n],
    // 1/3 tick and 2/3 tick remainders round to nearest.
    [1, r(30000, 1000), 8_467_200_000n],
    [7, r(23), 77_309_217_391n],
    // Past 2^53: a double gives 10463786666797465600 here.
    [987_654_321, r(24000, 1001), 10_463_786_666_797_464_000n],
    [9_000_000_001, r(24), 95_256_000_010_584_000_000n],
  ])("%d frames at %j", (frames, rate, ticks) => {
    expect(premiereTicks(frames, rate)).toBe(ticks);
  });
});

describe("timecodes and OTIO times", () => {
  it("formats and parses through the model", () => {
    expect(timecodeAt(86400, r(24), false)).toBe("01:00:00:00");
    expect(timecodeAt(1800, r(30000, 1001), true)).toBe("00:01:00;02");
    expect(parseTimecodeAt("01:00:00:00", r(25))).toBe(90000);
    expect(() => timecodeAt(10, r(25), true)).toThrow(/drop-frame is only valid at 30\/60 fps, not 25/);
    expect(() => timecodeAt(10, r(0), false)).toThrow(RangeError);
    expect(() => parseTimecodeAt("nope", r(25))).toThrow(/not a SMPTE timecode/);
  });

  it("writes rational times with the floating rate", () => {
    expect(otioRationalTime(12.7, r(30000, 1001))).toEqual({ OTIO_SCHEMA: "RationalTime.1", value: 12, rate: 29.97002997002997 });
    expect(Object.keys(otioRationalTime(0, r(24)))).toEqual(["OTIO_SCHEMA", "value", "rate"]);
    expect(JSON.stringify(otioRationalTime(-0.5, r(24)))).toBe('{"OTIO_SCHEMA":"RationalTime.1","value":0,"rate":24}');
  });
});
