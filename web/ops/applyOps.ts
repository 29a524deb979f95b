// The batch runner: validates and applies named operations in order on one
// document, stopping at the first refusal. Atomicity is the caller's: the
// session drops its working copy when a batch fails.
import type { z } from "zod";
import type { MediaPool, SequenceDoc } from "../model";
import { editFail, editOk, type EditFailure, type EditResult } from "./editResult";
import { editOpNames, editOpsByName } from "./registry";
import type { EditOp } from "./editOpSpec";

export type OpBatchResult =
  { ok: true; results: EditResult[] } | { ok: false; failedIndex: number; failure: EditFailure; results: EditResult[] };

/** "path: text" for each issue, joined with "; ", in the validator's order. */
export function formatIssues(error: z.ZodError): string {
  return error.issues.map((issue) => `${issue.path.join(".")}: ${issue.message}`).join("; ");
}

export function applyOps(doc: SequenceDoc, pool: MediaPool, ops: readonly EditOp[]): OpBatchResult {
  const results: EditResult[] = [];
  for (let i = 0; i < ops.length; i++) {
    const op = ops[i];
    const spec = editOpsByName.get(op.name);
    if (!spec) {
      const failure = editFail("BAD_ARGS", `unknown op "${op.name}" — known: ${editOpNames.join(", ")}`);
      return { ok: false, failedIndex: i, failure, results };
    }
    const parsed = spec.inputSchema.safeParse(op.args);
    if (!parsed.success) {
      const failure = editFail("BAD_ARGS", `op "${op.name}": ${formatIssues(parsed.error)}`);
      return { ok: false, failedIndex: i, failure, results };
    }
    const result = spec.apply(doc, pool, parsed.data);
    results.push(result);
    if (!result.ok) return { ok: false, failedIndex: i, failure: result, results };
  }
  return { ok: true, results };
}

/** A batch as one edit: the joined changed lists, or the batch's failure. */
export function batchResult(batch: OpBatchResult): EditResult {
  if (!batch.ok) return batch.failure;
  const changed: string[] = [];
  for (const r of batch.results) if (r.ok) changed.push(...r.changed);
  return editOk(changed);
}

/** The edit function a session runs for a batch. */
export function batchEdit(pool: MediaPool, ops: readonly EditOp[]): (doc: SequenceDoc) => EditResult {
  return (doc) => batchResult(applyOps(doc, pool, ops));
}
