import { describe, expect, it } from "vitest";
import { linkGroups, PlacedRanges } from "./readClips";

describe("PlacedRanges", () => {
  const placed = new PlacedRanges();
  placed.place("V1", 10, 20);
  placed.place("V1", 40, 50);
  placed.place("V1", 0, 5);
  it.each<[string, number, number, boolean]>([
    ["V1", 5, 10, false],
    ["V1", 20, 40, false],
    ["V1", 19, 21, true],
    ["V1", 35, 41, true],
    ["V1", 12, 14, true],
    ["V1", 0, 60, true],
    ["V1", 50, 60, false],
    ["V2", 10, 20, false],
  ])("%s [%i, %i) overlaps: %s", (track, start, end, want) => {
    expect(placed.overlaps(track, start, end)).toBe(want);
  });
});

describe("linkGroups", () => {
  it("joins items linked through others, leaves out links to items not read, and keeps unlinked items out", () => {
    const byItem = new Map(["a", "b", "c", "d", "e"].map((id) => [id, id.toUpperCase()]));
    const groups = linkGroups(byItem, [
      ["a", "b"],
      ["c", "b"],
      ["d", "gone"],
      ["e", "e2"],
    ]);
    expect(groups.map((g) => g.join(""))).toEqual(["ABC"]);
  });
});
