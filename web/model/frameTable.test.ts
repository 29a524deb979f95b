import { describe, expect, test } from "vitest";
import { frameNearestTime, sortedFrameTable, sortedTableOf, timeOfFrame } from "./frameTable";

describe("presentation-time lookups", () => {
  // Binary-exact times, so the ties are real ties.
  const table = [0, 0.25, 0.75, 1];

  test.each([
    [-1, 0],
    [0, 0],
    [0.125, 0], // tie goes to the earlier frame
    [0.1251, 1],
    [0.5, 1], // tie between 0.25 and 0.75
    [0.5001, 2],
    [0.875, 2],
    [0.8751, 3],
    [7, 3],
  ])("frameNearestTime(%d) = %d", (seconds, frame) => {
    expect(frameNearestTime(seconds, table)).toBe(frame);
  });

  test("timeOfFrame clamps the index", () => {
    expect([-3, 0, 2, 9].map((f) => timeOfFrame(f, table))).toEqual([0, 0, 0.75, 1]);
  });

  test("empty tables throw", () => {
    expect(() => timeOfFrame(0, [])).toThrowError(new RangeError("empty frame table"));
    expect(() => frameNearestTime(0, [])).toThrowError(new RangeError("empty frame table"));
  });

  test("sorting copies, and the cached sort follows the table array", () => {
    const stored = [0.08, 0, 0.04];
    expect(sortedFrameTable(stored)).toEqual([0, 0.04, 0.08]);
    expect(stored).toEqual([0.08, 0, 0.04]);
    expect(sortedTableOf(stored)).toBe(sortedTableOf(stored));
    expect(sortedTableOf([0.2, 0.1])).toEqual([0.1, 0.2]);
  });
});
