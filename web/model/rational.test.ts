import { describe, expect, test } from "vitest";
import {
  framesToSeconds,
  gcd,
  isReversed,
  isStandardRate,
  makeRate,
  normalizeSpeed,
  roundHalfUp,
  secondsToFrames,
  clipSpeedFactor,
} from "./rational";

describe("normalizeSpeed", () => {
  test.each([
    [null, null],
    [{ num: 2, den: 2 }, null],
    [{ num: -3, den: -3 }, null],
    [
      { num: 4, den: -2 },
      { num: -2, den: 1 },
    ],
    [
      { num: -4, den: -6 },
      { num: 2, den: 3 },
    ],
    [
      { num: -1, den: 1 },
      { num: -1, den: 1 },
    ],
    [
      { num: 6, den: 4 },
      { num: 3, den: 2 },
    ],
    [{ num: 0, den: 5 }, null],
    [{ num: 1, den: 0 }, null],
    [{ num: 1.5, den: 1 }, null],
    [{ num: NaN, den: 1 }, null],
  ])("%j → %j", (speed, expected) => {
    expect(normalizeSpeed(speed)).toEqual(expected);
  });
});

describe("rates and conversions", () => {
  test("round is half toward +infinity", () => {
    expect([2.5, -2.5, 0.5, -0.5, 1.49].map(roundHalfUp)).toEqual([3, -2, 1, -0, 1]);
  });

  test("gcd", () => {
    expect([gcd(12, 18), gcd(7, 0), gcd(0, 7), gcd(1920, 1080)]).toEqual([6, 7, 7, 120]);
    // Non-finite input would keep the loop going for ever.
    for (const [a, b] of [
      [1e9, Infinity],
      [Infinity, 1e9],
      [NaN, 3],
      [5, -Infinity],
    ]) {
      expect(() => gcd(a, b), `${a}, ${b}`).toThrow(RangeError);
    }
  });

  test.each([
    [0, 1],
    [24, 0],
    [-24, 1],
    [Infinity, 1],
    [NaN, 1],
  ])("makeRate(%d, %d) throws", (num, den) => {
    expect(() => makeRate(num, den)).toThrowError(new RangeError(`invalid frame rate ${num}/${den}`));
  });

  test("makeRate defaults den to 1", () => {
    expect(makeRate(25)).toEqual({ num: 25, den: 1 });
  });

  test("seconds and frames at 30000/1001", () => {
    const r = makeRate(30000, 1001);
    expect(framesToSeconds(30, r)).toBe((30 * 1001) / 30000);
    expect(secondsToFrames(1.001, r)).toBe(30);
    // 0.5 frame rounds up; -0.5 frame rounds toward +infinity.
    expect(secondsToFrames(0.5 / 24, makeRate(24))).toBe(1);
    expect(secondsToFrames(-0.5 / 24, makeRate(24))).toBe(-0);
  });

  test("standard rates within 1e-6 fps", () => {
    expect(isStandardRate({ num: 24000, den: 1001 })).toBe(true);
    expect(isStandardRate({ num: 60000, den: 1001 })).toBe(true);
    expect(isStandardRate({ num: 48, den: 2 })).toBe(true);
    expect(isStandardRate({ num: 2997, den: 100 })).toBe(false);
    expect(isStandardRate({ num: 48, den: 1 })).toBe(false);
  });

  test("speed factor and reversal", () => {
    expect(clipSpeedFactor({ speed: null })).toBe(1);
    expect(clipSpeedFactor({ speed: { num: -3, den: 2 } })).toBe(-1.5);
    expect([isReversed(null), isReversed({ num: -1, den: 1 }), isReversed({ num: 2, den: 1 })]).toEqual([false, true, false]);
  });
});
