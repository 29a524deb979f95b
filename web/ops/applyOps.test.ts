import { describe, expect, it, vi } from "vitest";
import { WrenlyError } from "../model";
import { applyOps } from "./applyOps";
import { EditSession } from "./editSession";
import { batchEdit } from "./applyOps";
import { bladeOp } from "./placement/blade";
import { editOpNames, editOps, editOpsByName } from "./registry";
import { clipboardPayloadSchema } from "./schemas";
import { testPool } from "./testing/media";
import { parseTimeline } from "./testing/notation";
import { docJson, runOps } from "./testing/opCase";

const blade = (frame: number, trackIds: string[] = ["V1"], extra = {}) => ({ name: "blade", args: { frame, trackIds, ...extra } });

describe("registry", () => {
  it("lists the operations in their fixed order, each once", () => {
    expect(editOpNames.slice(0, 15)).toEqual([
      "overwrite",
      "insert",
      "lift",
      "extract",
      "paste",
      "delete_clips",
      "blade",
      "ripple_trim",
      "resize_trim",
      "roll_trim",
      "slip",
      "slide",
      "set_clip_speed",
      "fit_to_fill",
      "move_clips",
    ]);
    expect(new Set(editOpNames).size).toBe(editOps.length);
    for (const op of editOps) {
      expect(editOpsByName.get(op.name)).toBe(op);
      expect(op.description.length).toBeGreaterThan(40);
    }
  });
});

describe("applyOps", () => {
  it("an unknown operation names every known one, in registry order", () => {
    const run = runOps({ doc: "V1: A0-10", ops: [{ name: "nudge", args: {} }] });
    expect(run.batch).toEqual({
      ok: false,
      failedIndex: 0,
      failure: { ok: false, code: "BAD_ARGS", message: `unknown op "nudge" — known: ${editOpNames.join(", ")}` },
      results: [],
    });
    expect(run.batch.ok || run.batch.failure.message).toMatch(/^unknown op "nudge" — known: overwrite, insert, lift, /);
  });

  it("a failure in apply keeps that operation's result; a refusal of its arguments does not", () => {
    const inApply = runOps({ doc: "V1: A0-10", ops: [blade(5), blade(5)] });
    expect(inApply.batch).toMatchObject({ ok: false, failedIndex: 1 });
    expect(inApply.batch.results).toEqual([
      { ok: true, changed: ["A", "na"] },
      { ok: false, code: "NOT_FOUND", message: "nothing to blade at frame 5" },
    ]);
    const badArgs = runOps({ doc: "V1: A0-10", ops: [blade(5), blade(-1)] });
    expect(badArgs.batch).toMatchObject({ ok: false, failedIndex: 1 });
    expect(badArgs.batch.results).toHaveLength(1);
  });

  it.each([
    [
      { name: "ripple_trim", args: { clipId: "A", edge: "left", deltaFrames: 2.5 } },
      `op "ripple_trim": edge: Invalid enum value. Expected 'in' | 'out', received 'left'; deltaFrames: Expected integer, received float`,
    ],
    [{ name: "blade" }, 'op "blade": : Required'],
    [blade(Number.NaN), 'op "blade": frame: Expected number, received nan'],
    [{ name: "blade", args: { frame: 1, trackIds: [""] } }, 'op "blade": trackIds.0: String must contain at least 1 character(s)'],
    [
      { name: "lift", args: { inFrame: 0, outFrame: 0, trackIds: [] } },
      'op "lift": outFrame: Number must be greater than or equal to 1; trackIds: Array must contain at least 1 element(s)',
    ],
  ])("argument issues are reported with their paths: %j", (op, message) => {
    expect(runOps({ doc: "V1: A0-10", ops: [op] }).result).toEqual({ ok: false, code: "BAD_ARGS", message });
  });

  it("extra keys never reach the operation", () => {
    const spy = vi.spyOn(bladeOp, "apply");
    try {
      runOps({ doc: "V1: A0-10", ops: [blade(5, ["V1"], { extra: true })] });
      expect(spy.mock.calls[0][2]).toEqual({ frame: 5, trackIds: ["V1"] });
    } finally {
      spy.mockRestore();
    }
  });

  it("an empty batch succeeds with no results", () => {
    expect(applyOps(parseTimeline("V1:"), testPool(), [])).toEqual({ ok: true, results: [] });
  });

  it("a model error thrown inside an operation reaches the caller with the session unchanged", () => {
    const session = new EditSession(parseTimeline("V1: A0-10#zz"), testPool());
    const before = docJson(session.doc);
    expect(() => session.applyEdit(batchEdit(session.pool, [blade(5)]))).toThrow(WrenlyError);
    expect(() => session.applyEdit(batchEdit(session.pool, [blade(5)]))).toThrow("media zz is not in the pool");
    expect(docJson(session.doc)).toBe(before);
    expect(session.docVersion).toBe(0);
    expect(session.canUndo).toBe(false);
  });

  it("a clipboard entry without keyframes or speed reads both as null", () => {
    const entry = {
      trackId: "V1",
      mediaId: "m",
      role: "video",
      offset: 0,
      recDur: 1,
      srcIn: 0,
      linkedGroupId: null,
      gainDb: 0,
      opacity: 1,
      color: null,
      transform: null,
      label: "",
    };
    const parsed = clipboardPayloadSchema.parse({ lengthFrames: 1, clips: [entry], refs: {} });
    expect(parsed.clips[0]).toMatchObject({ keyframes: null, speed: null });
  });
});
