// extract: lifts [inFrame, outFrame) on the given tracks and closes the gap
// on every unlocked track.
//
//   | A | B | C |   extract B's range   ->  | A | C |
//
// Cases: tracks not named ripple too, and refuse (RIPPLE_BLOCKED) when their
// material after the range would move onto material before it; locked tracks
// stay.
import { editOk } from "../editResult";
import { rippleFrom } from "../kernel/ripple";
import { pruneDeliverableOverrides, pruneTransitions } from "../kernel/tail";
import { rangeArgsSchema } from "../schemas";
import { defineOp } from "../editOpSpec";
import { liftRange } from "./lift";

export const extractOp = defineOp({
  name: "extract",
  description:
    "Remove everything in [inFrame, outFrame) on the tracks `trackIds` and CLOSE the gap: material from outFrame on moves left by outFrame−inFrame on ALL unlocked tracks. Refused with RIPPLE_BLOCKED when another track's material would collide.",
  inputSchema: rangeArgsSchema,
  apply(doc, pool, args) {
    const lifted = liftRange(doc, pool, args);
    if (!lifted.ok) return lifted;
    const ripple = rippleFrom(doc, args.outFrame, -(args.outFrame - args.inFrame));
    if (!ripple.ok) return ripple;
    return editOk([...lifted.changed, ...ripple.changed, ...pruneTransitions(doc), ...pruneDeliverableOverrides(doc)]);
  },
});
