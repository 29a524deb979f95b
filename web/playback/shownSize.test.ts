import { describe, expect, it } from "vitest";
import { drawingSize } from "./shownSize";

describe("drawingSize", () => {
  const output = { width: 1920, height: 1080 };
  it.each([
    ["not measured yet: the output size", null, { width: 1920, height: 1080 }],
    ["a panel's device pixels, rounded", { width: 876.4, height: 492.6 }, { width: 876, height: 493 }],
    ["zoomed past the output: the output size", { width: 3840, height: 2160 }, { width: 1920, height: 1080 }],
    ["hidden to nothing: the output size", { width: 0, height: 0 }, { width: 1920, height: 1080 }],
    ["not a number: the output size", { width: NaN, height: 400 }, { width: 1920, height: 1080 }],
    ["a sliver: at least a pixel", { width: 1.2, height: 1.4 }, { width: 1, height: 1 }],
  ])("%s", (_name, shown, want) => {
    expect(drawingSize(output, shown)).toEqual(want);
  });
});
