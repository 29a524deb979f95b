// lift: clears [inFrame, outFrame) on the given tracks, leaving a gap.
//
//   | A | B | C |   lift [in,out)   ->  | A |     | C |
//   | A         |                   ->  | A |   | A' |
//
// Cases: clips cut at both range edges; partners of removed clips lose their
// group; overrides of removed clips and transitions without a cut are pruned.
import type { MediaPool, SequenceDoc } from "../../model";
import { editFail, editOk, type EditResult } from "../editResult";
import { clearRange } from "../kernel/cut";
import { linkCleanup, pruneDeliverableOverrides, pruneTransitions } from "../kernel/tail";
import { checkWritable } from "../kernel/tracks";
import { rangeArgsSchema, type RangeArgs } from "../schemas";
import { defineOp } from "../editOpSpec";

export function liftRange(doc: SequenceDoc, pool: MediaPool, args: RangeArgs): EditResult {
  if (args.outFrame <= args.inFrame) return editFail("BAD_ARGS", `empty range [${args.inFrame},${args.outFrame})`);
  const locked = checkWritable(doc, args.trackIds);
  if (locked) return locked;
  const changed: string[] = [];
  const lost = new Set<string>();
  for (const id of args.trackIds) changed.push(...clearRange(doc, pool, id, args.inFrame, args.outFrame, lost));
  changed.push(...pruneTransitions(doc), ...pruneDeliverableOverrides(doc), ...linkCleanup(doc, lost));
  return editOk(changed);
}

export const liftOp = defineOp({
  name: "lift",
  description:
    "Remove everything in [inFrame, outFrame) timeline frames on the tracks `trackIds`, cutting clips at the range edges. The gap STAYS: nothing moves. outFrame is exclusive.",
  inputSchema: rangeArgsSchema,
  apply: liftRange,
});
