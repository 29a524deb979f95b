import { describe, expect, it } from "vitest";
import { importableDroppedPaths, popoutPanelOf } from "./pageRoot";

describe("page root rules", () => {
  it.each([
    ["?panel=color", "color"],
    ["?panel=timeline&x=1", "timeline"],
    ["?panel=inspector", null],
    ["?panel=assistant", null],
    ["?panel=", null],
    ["", null],
  ])("a window opened with %j shows %s", (search, panel) => {
    expect(popoutPanelOf(search)).toBe(panel);
  });

  it("imports only dropped footage, in any letter case", () => {
    expect(importableDroppedPaths(["/m/a.MOV", "/m/b.txt", "/m/c.webm", "/m/d.M4v", "/m/mp4", "/m/e.mp4.part"])).toEqual([
      "/m/a.MOV",
      "/m/c.webm",
      "/m/d.M4v",
    ]);
    expect(importableDroppedPaths(["/m/b.txt"])).toEqual([]);
  });
});
