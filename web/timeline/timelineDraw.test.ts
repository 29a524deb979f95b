import { describe, expect, it } from "vitest";
import { testPool } from "../ops/testing/media";
import { parseTimeline } from "../ops/testing/notation";
import { hoverTimecode, orderedSourceSpan, rulerLabel, timelineColors, TIMELINE_COLORS } from "./timelineDraw";

describe("hover timecode", () => {
  it.each([
    [0, 24, "00:00:00"],
    [23, 24, "00:00:23"],
    [24, 24, "00:01:00"],
    [24 * 61 + 5, 24, "01:01:05"],
    [24 * 3600, 24, "60:00:00"], // minutes are not wrapped into hours
    [-3, 24, "00:00:00"],
    [47.9, 24, "00:01:23"],
    [25, 0, "00:01:01"], // no rate: 24
    // Fractional rates: seconds and frames from the same rate.
    [2997, 29.97, "01:40:00"],
    [29, 29.97, "00:00:29"],
    [30, 29.97, "00:01:00"],
    [59, 29.97, "00:01:29"],
    [1798, 29.97, "00:59:29"],
    [1799, 29.97, "01:00:00"],
  ])("frame %s at %s fps reads %s", (frame, fps, text) => {
    expect(hoverTimecode(frame, fps)).toBe(text);
  });
});

describe("ruler labels", () => {
  it.each([
    [12, 24, 6, "0.5s"],
    [48, 24, 48, "2s"],
    [1440, 24, 240, "1:00"],
    [24 * 125, 24, 240, "2:05"],
  ])("frame %s at %s fps, step %s: %s", (frame, fps, step, text) => {
    expect(rulerLabel(frame, fps, step)).toBe(text);
  });
});

describe("colours", () => {
  it("accent entries follow the accent; the default accent gives the strong shade #C95A23", () => {
    expect(TIMELINE_COLORS.transition.toUpperCase()).toBe("#C95A23");
    const c = timelineColors("#3366FF");
    expect([c.selection, c.marqueeFill, c.markTint, c.gapHatch, c.background]).toEqual([
      "#3366FF",
      "rgba(51, 102, 255, 0.15)",
      "rgba(51, 102, 255, 0.06)",
      "rgba(51, 102, 255, 0.35)",
      "#111114",
    ]);
  });
});

describe("waveform source span", () => {
  it("forward clips read srcIn to the frame after their end; a reversed clip its ordered range", () => {
    const doc = parseTimeline("A1: a0-48@100 b48-96@200*-1/1 c96-120@50*2/1");
    const [a, b, c] = ["a", "b", "c"].map((id) => doc.clipById(id)!);
    const pool = testPool();
    expect(orderedSourceSpan(a, pool, doc)).toEqual({ start: 100, end: 148, reversed: false, fps: 24 });
    // Backwards from frame 200: it shows 200 down to 153.
    expect(orderedSourceSpan(b, pool, doc)).toEqual({ start: 153, end: 201, reversed: true, fps: 24 });
    expect(orderedSourceSpan(c, pool, doc)).toEqual({ start: 50, end: 98, reversed: false, fps: 24 });
    // Without the media in the pool: srcIn-based frames at 24 fps.
    expect(orderedSourceSpan(b, null, doc)).toEqual({ start: 153, end: 201, reversed: true, fps: 24 });
  });
});
