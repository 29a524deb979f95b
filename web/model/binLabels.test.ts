import { describe, expect, it } from "vitest";
import {
  binLabelColor,
  binLabelHex,
  drawSlate,
  mediaDurationLabel,
  randomUuid,
  slateText,
  toggledLabelColor,
  type SlateContext,
} from "./binLabels";

describe("label colours", () => {
  it.each([
    [["mango", "mango"], null],
    [["mango", "rose"], "mango"],
    [[null, "mango"], "mango"],
    [[], "mango"],
  ])("toggling Mango on %j gives %j", (current, expected) => {
    expect(toggledLabelColor(current, "mango")).toBe(expected);
  });

  it("looks colours up by id", () => {
    expect(binLabelHex("forest")).toBe("#4D7C0F");
    expect(binLabelColor("violet")?.name).toBe("Violet");
    expect(binLabelHex("nope")).toBe(null);
    expect(binLabelHex(null)).toBe(null);
  });
});

describe("mediaDurationLabel", () => {
  const rate = { num: 24, den: 1 };
  it.each([
    [{ nbFrames: 1440, frameRate: rate, durationSec: 0 }, "1:00"],
    [{ nbFrames: null, frameRate: rate, durationSec: 59.5 }, "1:00"],
    [{ nbFrames: null, frameRate: rate, durationSec: 3725 }, "1:02:05"],
    [{ nbFrames: null, frameRate: rate, durationSec: Infinity }, "0:00"],
    [{ nbFrames: null, frameRate: rate, durationSec: -3 }, "0:00"],
    [{ nbFrames: 10, frameRate: { num: 0, den: 1 }, durationSec: 7 }, "0:07"],
  ])("%j → %s", (media, expected) => {
    expect(mediaDurationLabel(media)).toBe(expected);
  });
});

describe("randomUuid", () => {
  it("uses the platform's function, else formats random bytes as a version 4 id", () => {
    expect(randomUuid({ randomUUID: () => "given" })).toBe("given");
    const id = randomUuid({ getRandomValues: (a) => a.fill(0xff) });
    expect(id).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    expect(randomUuid(undefined)).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe("slate card", () => {
  it("texts", () => {
    expect(slateText({ shot: " 12A ", take: 3, circled: false })).toEqual({ shot: "12A", take: "T3" });
    expect(slateText({ shot: "", circled: true })).toEqual({ shot: "—", take: "" });
  });

  it("draws the shot left, a circled take right, shrinking the font to fit", () => {
    const calls: string[] = [];
    let font = "";
    const ctx: SlateContext = {
      fillStyle: "",
      strokeStyle: "",
      lineWidth: 0,
      get font() {
        return font;
      },
      set font(f: string) {
        font = f;
      },
      textAlign: "left",
      textBaseline: "alphabetic",
      fillRect: (x, y, w, h) => void calls.push(`rect ${x} ${y} ${w} ${h} ${ctx.fillStyle}`),
      fillText: (t, x, y) => void calls.push(`text ${t} ${x} ${y.toFixed(2)} ${ctx.textAlign} ${font}`),
      // Each character is as wide as the font size.
      measureText: (t) => ({ width: t.length * parseInt(/(\d+)px/.exec(font)![1], 10) }),
      beginPath: () => {},
      ellipse: (x, y, rx, ry) => void calls.push(`ellipse ${x} ${y} ${rx} ${ry}`),
      stroke: () => void calls.push(`stroke ${ctx.strokeStyle} ${ctx.lineWidth}`),
    };
    drawSlate(ctx, 100, 50, { shot: "1A", take: 2, circled: true });
    // pad 6, ring 6: width 2s + 6 + 2s + 12 must fit 88 → size 17.
    expect(calls).toEqual([
      "rect 0 0 100 50 #18181c",
      "text 1A 6 31.12 left bold 17px ui-sans-serif, system-ui, sans-serif",
      "text T2 88 31.12 right bold 17px ui-sans-serif, system-ui, sans-serif",
      "ellipse 71 25 22 10.54",
      "stroke #f2f2f2 2",
    ]);
  });
});
