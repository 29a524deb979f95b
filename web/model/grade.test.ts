import { describe, expect, test } from "vitest";
import { dbToGain, GRADE_RANGES, isNeutralGrade, NEUTRAL_GRADE, normalizeGrade } from "./grade";

describe("grade", () => {
  test.each([
    [
      { exposure: 10, contrast: NaN },
      { ...NEUTRAL_GRADE, exposure: 4 },
    ],
    [{}, NEUTRAL_GRADE],
    [null, NEUTRAL_GRADE],
    [
      { saturation: -1, temperature: Infinity, tint: -Infinity },
      { ...NEUTRAL_GRADE, saturation: 0, temperature: 100, tint: -100 },
    ],
    [
      { contrast: 0.1, exposure: -2.5 },
      { ...NEUTRAL_GRADE, contrast: 0.25, exposure: -2.5 },
    ],
  ])("normalizeGrade(%j)", (g, expected) => {
    expect(normalizeGrade(g as never)).toEqual(expected);
  });

  test("neutral values and ranges", () => {
    expect(NEUTRAL_GRADE).toEqual({ exposure: 0, contrast: 1, saturation: 1, temperature: 0, tint: 0 });
    expect(GRADE_RANGES.contrast).toEqual({ neutral: 1, min: 0.25, max: 4 });
    expect(isNeutralGrade({ ...NEUTRAL_GRADE })).toBe(true);
    expect(isNeutralGrade({ ...NEUTRAL_GRADE, tint: 0.001 })).toBe(false);
  });

  test.each([
    [-96, 0],
    [-120, 0],
    [0, 1],
    [20, 10],
    [-20, 0.1],
  ])("dbToGain(%d) = %d", (db, gain) => {
    expect(dbToGain(db)).toBeCloseTo(gain, 15);
  });

  test("just above silence and +6 dB", () => {
    expect(dbToGain(-95.9)).toBeCloseTo(1.6e-5, 6);
    expect(dbToGain(-95.9)).toBeGreaterThan(0);
    expect(dbToGain(6)).toBeCloseTo(1.995, 3);
  });
});
