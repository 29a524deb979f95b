import { describe, expect, test } from "vitest";
import { cornerFraming, OVERLAY_ANCHORS, splitFraming } from "./framing";
import { IDENTITY_TRANSFORM } from "./transform";

const I = IDENTITY_TRANSFORM;

describe("cornerFraming", () => {
  test.each([
    [
      "default: quarter size, top right",
      cornerFraming(),
      { scaleX: 0.25, scaleY: 0.25, positionX: 1 - 0.25 - 0.04, positionY: 1 - 0.25 - 0.04 },
    ],
    ["size above 1 is 1 and sits centred", cornerFraming(2, "bottom-left", 0), { scaleX: 1, scaleY: 1, positionX: 0, positionY: 0 }],
    ["bottom left", cornerFraming(0.5, "bottom-left", 0.1), { scaleX: 0.5, scaleY: 0.5, positionX: -0.4, positionY: -0.4 }],
    ["top centre", cornerFraming(0.5, "top-center", 0), { scaleX: 0.5, scaleY: 0.5, positionX: 0, positionY: 0.5 }],
    ["tiny size clamps to 0.01", cornerFraming(0, "center-right", 0), { scaleX: 0.01, scaleY: 0.01, positionX: 0.99, positionY: 0 }],
    ["bad size and margin", cornerFraming(NaN, "top-left", NaN), { scaleX: 0.25, scaleY: 0.25, positionX: -0.75, positionY: 0.75 }],
  ])("%s", (_n, t, changes) => {
    expect(t).toEqual({ ...I, ...changes, fit: "crop" });
  });

  test("the default lands at (0.71, 0.71)", () => {
    expect(cornerFraming().positionX).toBeCloseTo(0.71, 12);
  });

  test("nine anchors", () => {
    expect(Object.keys(OVERLAY_ANCHORS)).toHaveLength(9);
    expect(OVERLAY_ANCHORS["bottom-right"]).toEqual([1, -1]);
  });
});

describe("splitFraming", () => {
  test.each([
    ["middle of three", splitFraming(1, 3), { scaleX: 1 / 3, positionX: 0 }],
    ["first of two, side by side", splitFraming(0, 2), { scaleX: 0.5, positionX: -0.5 }],
    ["first of two stacked is on top", splitFraming(0, 2, "horizontal"), { scaleY: 0.5, positionY: 0.5 }],
    ["second of two stacked", splitFraming(1, 2, "horizontal"), { scaleY: 0.5, positionY: -0.5 }],
    ["index past the end is the last", splitFraming(7, 3), { scaleX: 1 / 3, positionX: -1 + (1 / 3) * 5 }],
    ["negative index is the first", splitFraming(-2, 4), { scaleX: 0.25, positionX: -0.75 }],
    ["fractional count rounds down", splitFraming(1.9, 2.7), { scaleX: 0.5, positionX: 0.5 }],
    ["bad count is one pane", splitFraming(0, NaN), { scaleX: 1, positionX: 0 }],
  ])("%s", (_n, t, changes) => {
    expect(t).toEqual({ ...I, ...changes, fit: "crop" });
  });
});
