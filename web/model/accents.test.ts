import { describe, expect, it } from "vitest";
import {
  accentCssVariables,
  accentOrDefault,
  accentPalette,
  blendOver,
  contrastInkForAll,
  hexToRgb,
  normalizeHex,
  rgbToHex,
  rgbaString,
  shadeColor,
} from "./accents";

describe("normalizeHex and accentOrDefault", () => {
  it.each([
    ["  #fb702c  ", "#FB702C"],
    ["abc", "#AABBCC"],
    ["#12345", null],
    ["12345G", null],
    ["##abc", null],
    [42, null],
  ])("normalizeHex(%j) = %j", (input, expected) => {
    expect(normalizeHex(input)).toBe(expected);
  });

  it.each([
    ["#3b82f6", "#3B82F6"],
    ["f00", "#FF0000"],
    ["red", "#FB702C"],
    [null, "#FB702C"],
  ])("accentOrDefault(%j) = %s", (input, expected) => {
    expect(accentOrDefault(input)).toBe(expected);
  });
});

describe("accent custom properties", () => {
  const D = "#111114";
  const W = "#FFFFFF";
  it.each([
    ["#FB702C", "251 112 44", "252 162 118", "201 90 35", D, D, D],
    ["#3B82F6", "59 130 246", undefined, "47 104 197", D, W, W],
    ["#6366F1", "99 102 241", undefined, undefined, W, W, W],
    ["#000000", "0 0 0", "89 89 89", "0 0 0", W, W, W],
    ["#FFFFFF", "255 255 255", "255 255 255", "204 204 204", D, D, D],
    ["junk", "251 112 44", "252 162 118", "201 90 35", D, D, D],
  ])("%s", (accent, rgb, soft, strong, contrast, strongContrast, any) => {
    const v = accentCssVariables(accent);
    expect(v["--sw-accent-rgb"]).toBe(rgb);
    if (soft) expect(v["--sw-accent-soft-rgb"]).toBe(soft);
    if (strong) expect(v["--sw-accent-strong-rgb"]).toBe(strong);
    expect(v["--sw-accent-contrast"]).toBe(contrast);
    expect(v["--sw-accent-strong-contrast"]).toBe(strongContrast);
    expect(v["--sw-accent-any-contrast"]).toBe(any);
  });

  it("accentPalette gives base, soft, strong and contrast", () => {
    expect(accentPalette("#fb702c")).toEqual({ base: "#FB702C", soft: "#FCA276", strong: "#C95A23", contrast: "#111114" });
    expect(shadeColor("#3B82F6", -0.2)).toBe("#2F68C5");
    expect(accentPalette("nope").base).toBe("#FB702C");
  });
});

describe("colour helpers", () => {
  it("round and clamp channels, blend over the panel base", () => {
    expect(rgbToHex({ r: 254.5, g: -3, b: 300 })).toBe("#FF00FF");
    expect(hexToRgb("#0a0B0c")).toEqual({ r: 10, g: 11, b: 12 });
    expect(blendOver("#FFFFFF", 2)).toBe("#FFFFFF");
    expect(blendOver("#FFFFFF", 0)).toBe("#17171C");
    expect(blendOver("#FFFFFF", 0.5, "junk")).toBe(blendOver("#FFFFFF", 0.5));
    expect(contrastInkForAll([])).toBe("#FFFFFF");
    expect(rgbaString("nope", 0.5)).toBe("rgba(251, 112, 44, 0.5)");
    expect(rgbaString("#000", 1)).toBe("rgba(0, 0, 0, 1)");
  });
});
