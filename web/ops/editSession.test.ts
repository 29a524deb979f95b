import { describe, expect, it } from "vitest";
import { setFreezeSharedRecords } from "./docShare";
import type { SequenceDoc } from "../model";
import { batchEdit } from "./applyOps";
import { editFail, editOk, READ_ONLY_MESSAGE } from "./editResult";
import { EditSession } from "./editSession";
import { testPool } from "./testing/media";
import { parseTimeline, printTimeline } from "./testing/notation";
import { docJson } from "./testing/opCase";

function session(text = "V1: A0-100; A1: a0-100"): EditSession {
  return new EditSession(parseTimeline(text), testPool());
}

const opacity = (v: number) => (doc: SequenceDoc) => {
  const i = doc.clips.findIndex((c) => c.id === "A");
  doc.clips[i] = { ...doc.clips[i], opacity: v };
  return editOk(["A"]);
};
const opacityOf = (s: EditSession) => s.doc.clipById("A")!.opacity;

describe("EditSession", () => {
  it("an edit becomes a step; undo and redo restore exact documents and count versions", () => {
    const s = session();
    const before = docJson(s.doc);
    const result = s.applyEdit(batchEdit(s.pool, [{ name: "blade", args: { frame: 40, trackIds: ["V1"] } }]));
    expect(result).toEqual({ ok: true, changed: ["A", "na"] });
    const after = docJson(s.doc);
    expect([s.docVersion, s.isDirty(), s.canUndo, s.canRedo]).toEqual([1, true, true, false]);
    expect(s.undo()).toBe(true);
    expect(docJson(s.doc)).toBe(before);
    expect(s.redo()).toBe(true);
    expect(docJson(s.doc)).toBe(after);
    expect(s.docVersion).toBe(3);
    expect(s.redo()).toBe(false);
    expect(s.docVersion).toBe(3);
  });

  it("a failed edit changes nothing and is returned as given", () => {
    const s = session();
    const failure = editFail("NOT_FOUND", "nope");
    expect(s.applyEdit(() => failure)).toBe(failure);
    expect([s.docVersion, s.isDirty(), s.canUndo]).toEqual([0, false, false]);
  });

  it("an edit that changes nothing still records a step, marks dirty and counts", () => {
    const s = session();
    expect(s.applyEdit(batchEdit(s.pool, []))).toEqual({ ok: true, changed: [] });
    expect([s.docVersion, s.isDirty(), s.history.depth]).toEqual([1, true, 1]);
  });

  it("a slider drag leaves two steps: the coalesced moves and the release", () => {
    const s = session();
    s.applyEdit(opacity(0.9));
    for (const v of [0.8, 0.7, 0.6]) s.applyEdit(opacity(v), { coalesce: true });
    s.applyEdit(opacity(0.6));
    expect(s.history.depth).toBe(3);
    s.undo();
    expect(opacityOf(s)).toBe(0.6);
    s.undo();
    expect(opacityOf(s)).toBe(0.9);
    s.undo();
    expect(opacityOf(s)).toBe(1);
  });

  it("a failed coalescing edit neither opens nor closes a run; an undo closes it", () => {
    const s = session();
    s.applyEdit(opacity(0.5), { coalesce: true });
    s.applyEdit(() => editFail("BAD_ARGS", "x"), { coalesce: true });
    s.applyEdit(opacity(0.4), { coalesce: true });
    expect(s.history.depth).toBe(1);
    s.undo();
    s.applyEdit(opacity(0.3), { coalesce: true });
    s.applyEdit(opacity(0.2), { coalesce: true });
    expect(s.history.depth).toBe(1);
    expect(s.canRedo).toBe(false);
    s.undo();
    expect(opacityOf(s)).toBe(1);
  });

  it("read-only refuses edits and hides the history until cleared", () => {
    const s = session();
    s.applyEdit(opacity(0.5));
    s.setReadOnly(true);
    expect(s.applyEdit(opacity(0.2))).toEqual({ ok: false, code: "READ_ONLY", message: READ_ONLY_MESSAGE });
    expect(READ_ONLY_MESSAGE).toBe("View only — you can't change this sequence");
    expect([s.canUndo, s.undo(), s.redo(), s.docVersion]).toEqual([false, false, false, 1]);
    s.setReadOnly(false);
    expect(s.canUndo).toBe(true);
  });

  it("undo back to the saved state stays dirty; loadDoc starts clean", () => {
    const s = session();
    s.markSaved();
    s.applyEdit(opacity(0.5));
    s.undo();
    expect(s.isDirty()).toBe(true);
    s.setSelection({ clipIds: ["A"], editPoints: [] });
    s.setReadOnly(true);
    s.loadDoc(parseTimeline("V1: B0-5"));
    expect([s.isDirty(), s.canUndo, s.docVersion, s.readOnly]).toEqual([false, false, 3, true]);
    expect(s.selection).toEqual({ clipIds: [], editPoints: [] });
    expect(printTimeline(s.doc)).toBe("V1: B0-5");
  });

  it("keeps the selection normalised after edits, undo and redo", () => {
    const s = session();
    s.setSelection({
      clipIds: ["A", "a", "A", "gone"],
      editPoints: [
        { trackId: "V1", frame: 100 },
        { trackId: "V1", frame: 50 },
      ],
    });
    expect(s.selection).toEqual({ clipIds: ["A", "a"], editPoints: [{ trackId: "V1", frame: 100 }] });
    s.applyEdit(batchEdit(s.pool, [{ name: "delete_clips", args: { clipIds: ["a"] } }]));
    expect(s.selection.clipIds).toEqual(["A"]);
    s.setSelection({ clipIds: ["A", "a"], editPoints: [] });
    expect(s.selection.clipIds).toEqual(["A"]);
    s.undo();
    s.setSelection({ clipIds: ["A", "a"], editPoints: [] });
    s.redo();
    expect(s.selection.clipIds).toEqual(["A"]);
  });

  it("states share untouched clip records, frozen, and never the caller's records", () => {
    const doc = parseTimeline("V1: A0-10 B10-20");
    const s = new EditSession(doc, testPool());
    expect(Object.isFrozen(doc.clips[0])).toBe(false);
    const first = s.doc;
    s.applyEdit(batchEdit(s.pool, [{ name: "slip", args: { clipId: "A", deltaFrames: 5 } }]));
    expect(s.doc.clipById("B")).toBe(first.clipById("B"));
    expect(s.doc.clipById("A")).not.toBe(first.clipById("A"));
    expect(Object.isFrozen(s.doc.clipById("A"))).toBe(true);
    expect(first.clipById("A")!.srcIn).toBe(0);
  });

  it("an edit that writes into a shared record fails loudly and changes nothing", () => {
    const s = session();
    const before = docJson(s.doc);
    expect(() =>
      s.applyEdit((doc) => {
        doc.clips[0].opacity = 0;
        return editOk();
      }),
    ).toThrow(TypeError);
    expect(docJson(s.doc)).toBe(before);
    expect(s.docVersion).toBe(0);
  });

  it("without the freeze (production builds) a ripple leaves earlier states exactly as they were", () => {
    setFreezeSharedRecords(false);
    try {
      const s = session("V1: A0-10 B10-20 C20-30; A1: a0-30");
      const first = s.doc;
      const before = docJson(first);
      s.applyEdit(batchEdit(s.pool, [{ name: "insert", args: { trackId: "V1", mediaId: "m", recStart: 5, recDur: 5, srcIn: 0 } }]));
      s.applyEdit(batchEdit(s.pool, [{ name: "ripple_trim", args: { clipId: "C", edge: "in", deltaFrames: 2 } }]));
      expect(printTimeline(s.doc)).toBe("V1: A0-5 nc5-10 na10-15@5 B15-25 C25-33@2; A1: a0-5 nb10-35@5");
      expect(Object.isFrozen(s.doc.clips[0])).toBe(false);
      expect(docJson(first)).toBe(before);
      s.undo();
      s.undo();
      expect(docJson(s.doc)).toBe(before);
    } finally {
      setFreezeSharedRecords(true);
    }
  });
});
