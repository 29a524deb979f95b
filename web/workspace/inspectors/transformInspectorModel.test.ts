import { describe, expect, it } from "vitest";
import type { Deliverable } from "../../model";
import { cropValue, framingBadge, percentShown, scalePatch } from "./transformInspectorModel";

describe("the transform card's model", () => {
  it("scales both axes only while the aspect is locked", () => {
    expect(scalePatch(1.5, true)).toEqual({ scaleX: 1.5, scaleY: 1.5 });
    expect(scalePatch(1.5, false)).toEqual({ scaleX: 1.5 });
  });

  it.each([
    [1, "100%"],
    [0.255, "26%"],
    [0.02, "2%"],
  ])("shows a scale of %f as %s", (scale, text) => expect(percentShown(scale)).toBe(text));

  it.each([
    ["the master", null, null],
    ["a format with its own framing of the clip", { name: "Vertical", overrides: { c1: {} }, opacityOverrides: {} }, "Vertical"],
    ["a format with its own opacity of the clip", { name: "Vertical", overrides: {}, opacityOverrides: { c1: 0.5 } }, "Vertical"],
    ["a format that inherits the clip", { name: "Vertical", overrides: {}, opacityOverrides: {} }, "Vertical — inheriting master"],
  ])("badges %s", (_name, deliverable, badge) => {
    expect(framingBadge(deliverable as Deliverable | null, "c1")).toBe(badge);
  });

  it.each([
    ["0.25", 0.25],
    ["", 0],
    ["abc", null],
    ["Infinity", null],
  ])("reads the crop text %j as %s", (text, value) => expect(cropValue(text)).toBe(value));
});
