import { describe, expect, it } from "vitest";
import { batchEdit } from "./applyOps";
import { EditSession } from "./editSession";
import { gapAt, gapSelection, normalizeSelection, rangeSelection, selectClip } from "./selection";
import { testPool } from "./testing/media";
import { parseTimeline } from "./testing/notation";

describe("gapAt", () => {
  const doc = parseTimeline("V1: A10-20 B30-40; V2:");
  it.each([
    ["before the first clip: from frame 0", "V1", 5, { trackId: "V1", start: 0, end: 10 }],
    ["between clips", "V1", 25, { trackId: "V1", start: 20, end: 30 }],
    ["on the cut after a clip", "V1", 20, { trackId: "V1", start: 20, end: 30 }],
    ["on a clip", "V1", 10, null],
    ["after the last clip", "V1", 45, null],
    ["an empty track", "V2", 0, null],
    ["a negative frame", "V1", -1, null],
  ])("%s", (_, trackId, frame, gap) => {
    expect(gapAt(doc, trackId, frame)).toEqual(gap);
  });
});

describe("normalizeSelection", () => {
  it("drops gone and duplicate ids, edit points where no clip touches, and a gap that changed", () => {
    const doc = parseTimeline("V1: A0-10 B20-30");
    const sel = normalizeSelection(doc, {
      clipIds: ["B", "gone", "A", "B"],
      editPoints: [
        { trackId: "V1", frame: 10 },
        { trackId: "V1", frame: 10 },
        { trackId: "V1", frame: 15 },
        { trackId: "V1", frame: 20 },
      ],
      gap: { trackId: "V1", start: 10, end: 25 },
    });
    expect(sel).toEqual({
      clipIds: ["B", "A"],
      editPoints: [
        { trackId: "V1", frame: 10 },
        { trackId: "V1", frame: 20 },
      ],
    });
    expect("gap" in sel).toBe(false);
  });

  it("a gap selection survives an edit elsewhere and drops out when its span changes", () => {
    const s = new EditSession(parseTimeline("V1: A0-10 B20-30; V2: C0-10"), testPool());
    const gap = gapAt(s.doc, "V1", 12)!;
    s.setSelection(gapSelection(gap));
    s.applyEdit(batchEdit(s.pool, [{ name: "slip", args: { clipId: "C", deltaFrames: 3 } }]));
    expect(s.selection.gap).toEqual({ trackId: "V1", start: 10, end: 20 });
    s.applyEdit(batchEdit(s.pool, [{ name: "resize_trim", args: { clipId: "A", edge: "out", deltaFrames: 2 } }]));
    expect(s.selection.gap).toBeUndefined();
    s.undo();
    s.setSelection(gapSelection(gap));
    s.applyEdit(batchEdit(s.pool, [{ name: "overwrite", args: { trackId: "V1", mediaId: "m", recStart: 14, recDur: 2, srcIn: 0 } }]));
    expect(s.selection.gap).toBeUndefined();
  });
});

describe("selectClip and rangeSelection", () => {
  it("toggles additively and replaces otherwise", () => {
    const base = { clipIds: ["A", "B"], editPoints: [{ trackId: "V1", frame: 5 }], gap: { trackId: "V1", start: 0, end: 1 } };
    expect(selectClip(base, "A", true)).toEqual({ clipIds: ["B"], editPoints: [{ trackId: "V1", frame: 5 }] });
    expect(selectClip(base, "C", true)).toEqual({ clipIds: ["A", "B", "C"], editPoints: [{ trackId: "V1", frame: 5 }] });
    expect(selectClip(base, "C", false)).toEqual({ clipIds: ["C"], editPoints: [] });
  });

  it("selects clips overlapping a half-open range on the given tracks, in start order", () => {
    const doc = parseTimeline("V1: B20-30 A0-10 C30-40; A1: a5-15");
    expect(rangeSelection(doc, 5, 30, ["V1", "A1"])).toEqual({ clipIds: ["A", "a", "B"], editPoints: [] });
    expect(rangeSelection(doc, 10, 20, ["V1"])).toEqual({ clipIds: [], editPoints: [] });
  });
});
