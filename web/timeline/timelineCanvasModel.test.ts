import { describe, expect, it } from "vitest";
import { fitBitmap, handDropIds, pointerMods } from "./timelineCanvasModel";

describe("the timeline canvas's model", () => {
  it.each([
    ["a new size at dpr 2", { width: 300, height: 150 }, [400, 100, 2], { width: 800, height: 200 }, true],
    [
      "the same size leaves the bitmap (and its pixels) alone",
      { width: 800, height: 200 },
      [400, 100, 2],
      { width: 800, height: 200 },
      false,
    ],
    ["fractional sizes round", { width: 0, height: 0 }, [100.4, 50.6, 1.5], { width: 151, height: 76 }, true],
  ] as const)("fits the bitmap: %s", (_name, start, [w, h, dpr], after, changed) => {
    const c = { ...start };
    expect([fitBitmap(c, w, h, dpr), c]).toEqual([changed, after]);
  });

  it.each([
    ["strings only", { assetIds: ["a", 3, "b", null] }, ["a", "b"]],
    ["no list", { assetIds: "a" }, []],
    ["no detail", null, []],
  ])("takes a hand drop's ids: %s", (_name, detail, ids) => {
    expect(handDropIds(detail as never)).toEqual(ids);
  });

  it("reads Ctrl or Cmd as one modifier", () => {
    const keys = { altKey: false, shiftKey: true, ctrlKey: false, metaKey: true };
    expect(pointerMods(keys)).toEqual({ alt: false, shift: true, ctrlMeta: true });
  });
});
