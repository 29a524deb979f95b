// The one helper every operation test goes through. It runs a batch inside
// an edit session and checks, whatever the batch does: on success the
// invariants hold, the JSON round trip is exact, undo restores the exact
// prior document and redo re-applies it; on failure nothing changed.
import { expect } from "vitest";
import { deserializeSequence, serializeSequence, type MediaPool, type SequenceDoc } from "../../model";
import { applyOps, batchResult, type OpBatchResult } from "../applyOps";
import type { EditResult } from "../editResult";
import { EditSession } from "../editSession";
import type { EditOp } from "../editOpSpec";
import { testPool } from "./media";
import { parseTimeline, printTimeline } from "./notation";

export function docJson(doc: SequenceDoc): string {
  return JSON.stringify(serializeSequence(doc));
}

export interface OpRun {
  result: EditResult;
  batch: OpBatchResult;
  /** The session's document after the batch (unchanged on failure). */
  doc: SequenceDoc;
  /** The document in the timeline notation. */
  text: string;
  session: EditSession;
}

export interface OpRunInput {
  /** A document or a timeline in the notation. */
  doc: SequenceDoc | string;
  ops: EditOp | readonly EditOp[];
  pool?: MediaPool;
  /** Changes the parsed document before the batch (keyframes, deliverables, …). */
  setup?: (doc: SequenceDoc) => void;
}

export function runOps(input: OpRunInput): OpRun {
  const doc = typeof input.doc === "string" ? parseTimeline(input.doc) : input.doc;
  input.setup?.(doc);
  const pool = input.pool ?? testPool();
  const ops = Array.isArray(input.ops) ? input.ops : [input.ops as EditOp];
  const session = new EditSession(doc, pool);
  const before = docJson(session.doc);
  const version = session.docVersion;
  let batch: OpBatchResult | undefined;
  const result = session.applyEdit((copy) => {
    batch = applyOps(copy, pool, ops);
    return batchResult(batch);
  });
  const after = session.doc;
  if (result.ok) {
    expect(session.docVersion).toBe(version + 1);
    after.assertInvariants();
    const json = docJson(after);
    expect(docJson(deserializeSequence(JSON.parse(json)))).toBe(json);
    expect(session.undo()).toBe(true);
    expect(docJson(session.doc)).toBe(before);
    expect(session.redo()).toBe(true);
    expect(docJson(session.doc)).toBe(json);
  } else {
    expect(session.docVersion).toBe(version);
    expect(session.canUndo).toBe(false);
    expect(docJson(session.doc)).toBe(before);
  }
  return { result, batch: batch!, doc: session.doc, text: printTimeline(session.doc), session };
}

/** One row of a table of cases. */
export interface OpCase extends OpRunInput {
  name: string;
  /** The timeline after a successful batch. */
  after?: string;
  /** The changed ids of a successful batch. */
  changed?: string[];
  /** The failure of a refused batch: code and exact message. */
  fail?: [string, string];
}

export function expectOpCase(c: OpCase): OpRun {
  const run = runOps(c);
  if (c.fail) {
    expect(run.result).toEqual({ ok: false, code: c.fail[0], message: c.fail[1] });
  } else {
    expect(run.result.ok, run.result.ok ? "" : `${run.result.code}: ${run.result.message}`).toBe(true);
    if (c.after !== undefined) expect(run.text).toBe(c.after);
    if (c.changed !== undefined && run.result.ok) expect(run.result.changed).toEqual(c.changed);
  }
  return run;
}
