import { describe, expect, it } from "vitest";
import { captureClips, captureRange } from "./clipboard";
import { testPool, testRef } from "./testing/media";
import { parseTimeline } from "./testing/notation";
import { runOps } from "./testing/opCase";

describe("captureRange", () => {
  it("a range that cuts a clip in two places gives one piece from the source frame at the range start", () => {
    const doc = parseTimeline("V1: A0-100@10~g; A1: a0-100~g");
    doc.clips[0].keyframes = { opacity: [{ id: "k", offset: 50, value: 0, interp: "linear", bezier: null }] };
    const p = captureRange(doc, testPool(), { inFrame: 20, outFrame: 60, trackIds: ["V1"] });
    expect(p).toMatchObject({ lengthFrames: 40, refs: { m: testRef("m") } });
    if ("ok" in p) throw new Error(p.message);
    expect(p.clips).toHaveLength(1);
    expect(p.clips[0]).toMatchObject({ trackId: "V1", offset: 0, recDur: 40, srcIn: 30, linkedGroupId: "g" });
    expect(p.clips[0].keyframes?.opacity?.[0].offset).toBe(30);
    // Pasted back at frame 20, the animation lands on the same picture.
    const run = runOps({ doc: "V1:", ops: { name: "paste", args: { atFrame: 20, payload: p } } });
    expect(run.text).toBe("V1: na20-60@30");
    expect(run.doc.clips[0].keyframes?.opacity?.[0].offset).toBe(30);
  });

  it.each([
    [{ inFrame: 1.5, outFrame: 3, trackIds: ["V1"] }, "BAD_ARGS", "inFrame/outFrame must be integer frames"],
    [{ inFrame: -1, outFrame: 3, trackIds: ["V1"] }, "OUT_OF_BOUNDS", "inFrame -1 is before 0"],
    [{ inFrame: 3, outFrame: 3, trackIds: ["V1"] }, "BAD_ARGS", "empty range [3,3)"],
    [{ inFrame: 0, outFrame: 3, trackIds: [] }, "BAD_ARGS", "no tracks given"],
    [{ inFrame: 0, outFrame: 3, trackIds: ["V9"] }, "NOT_FOUND", "track V9 does not exist"],
    [{ inFrame: 50, outFrame: 60, trackIds: ["V1"] }, "NOT_FOUND", "nothing to copy — the marked range is empty on the targeted tracks"],
    [{ inFrame: 0, outFrame: 60, trackIds: ["V2"] }, "MISSING_MEDIA", "media zz is not in the pool"],
  ])("refuses %j", (args, code, message) => {
    const doc = parseTimeline("V1!: A0-10; V2: B0-5#zz");
    expect(captureRange(doc, testPool(), args)).toEqual({ ok: false, code, message });
  });
});

describe("captureClips", () => {
  it("two clips with a 10-frame gap: the length includes the gap", () => {
    const doc = parseTimeline("V1: B20-30 A0-10");
    const p = captureClips(doc, testPool(), { clipIds: ["B", "A"] });
    expect(p).toMatchObject({
      lengthFrames: 30,
      clips: [
        { offset: 0, recDur: 10 },
        { offset: 20, recDur: 10 },
      ],
    });
  });

  it.each([
    [[], "BAD_ARGS", "no clips given"],
    [["A", "Q"], "NOT_FOUND", "clip Q does not exist"],
    [["Z"], "MISSING_MEDIA", "media zz is not in the pool"],
  ])("refuses %j", (clipIds, code, message) => {
    const doc = parseTimeline("V1: A0-10 Z10-20#zz");
    expect(captureClips(doc, testPool(), { clipIds })).toEqual({ ok: false, code, message });
  });
});
