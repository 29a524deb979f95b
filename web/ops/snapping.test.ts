import { describe, expect, it } from "vitest";
import { snapFrame, snapTargets } from "./snapping";
import { parseTimeline } from "./testing/notation";

describe("snapTargets", () => {
  it("frame 0 alone for an empty sequence", () => {
    expect(snapTargets(parseTimeline("V1:"))).toEqual([0]);
  });

  it("clip edges on every track, markers and the playhead, each once and sorted; marks are not targets", () => {
    const doc = parseTimeline("V1: A10-20 B20-30 %X@20; A1!: a5-25");
    doc.markers.push({ id: "M", frame: 42, label: "", color: "#FFC53D" }, { id: "N", frame: 7, label: "", color: "#FFC53D" });
    doc.marks = { inFrame: 3, outFrame: 99 };
    expect(snapTargets(doc, { playhead: 12 })).toEqual([0, 5, 7, 10, 12, 20, 25, 30, 42]);
    expect(snapTargets(doc, { excludeClipIds: ["B", "a"], excludeMarkerIds: ["M"] })).toEqual([0, 7, 10, 20]);
  });
});

describe("snapFrame", () => {
  it.each([
    [10, [8, 12], 2, 8, 8],
    [10, [8, 12], 1, 10, null],
    [10, [10], 0, 10, 10],
    [10, [10], -1, 10, null],
    [11, [8, 12], 5, 12, 12],
    [100, [8, 12], 90, 12, 12],
    [0, [8, 12], 8, 8, 8],
    [5, [], 100, 5, null],
  ])("snapFrame(%i, %j, %i) → %i", (frame, targets, tolerance, to, snappedTo) => {
    expect(snapFrame(frame, targets, tolerance)).toEqual({ frame: to, snappedTo });
  });
});
