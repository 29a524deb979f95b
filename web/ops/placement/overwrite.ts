// overwrite: places a clip over [recStart, recStart+recDur), replacing what
// lies there; nothing shifts.
//
//   | A        |        ->  | A | N | A' |      (over the middle of a clip)
//   | A | B | C |       ->  | A | N  | C |     (over whole and partial clips)
//
// Cases: with `audio`, a linked audio clip on a second track (one new link
// group for both); a `ref` registers unknown media; partners of removed
// clips lose their group; transitions left without a cut are pruned.
import type { MediaPool, Rational, SequenceDoc } from "../../model";
import { addClip } from "../docShare";
import { editOk, type EditResult } from "../editResult";
import { clearRange } from "../kernel/cut";
import { makeClip, placementRoles, validatePlacement } from "../kernel/clipRoles";
import { linkCleanup, pruneTransitions } from "../kernel/tail";
import { isFailure, writableTrack } from "../kernel/tracks";
import { placementArgsSchema, type PlacementArgs } from "../schemas";
import { defineOp } from "../editOpSpec";

/** Overwrite with an optional speed (fit_to_fill passes one). */
export function overwriteWith(doc: SequenceDoc, pool: MediaPool, args: PlacementArgs, speed: Rational | null): EditResult {
  const placements = placementRoles(doc, pool, args);
  if (isFailure(placements)) return placements;
  for (const p of placements) {
    const track = writableTrack(doc, p.trackId);
    if (isFailure(track)) return track;
    const refused = validatePlacement(doc, pool, args, p, speed);
    if (refused) return refused;
  }
  const group = placements.length === 2 ? doc.newId() : null;
  const changed: string[] = [];
  const end = args.recStart + args.recDur;
  const lost = new Set<string>();
  for (const p of placements) {
    changed.push(...clearRange(doc, pool, p.trackId, args.recStart, end, lost));
    const clip = makeClip(doc, args, p, group, speed);
    addClip(doc, clip);
    changed.push(clip.id);
  }
  changed.push(...pruneTransitions(doc));
  changed.push(...linkCleanup(doc, lost));
  return editOk(changed);
}

export const overwriteOp = defineOp({
  name: "overwrite",
  description:
    "Place a clip of `mediaId` on `trackId` over [recStart, recStart+recDur) timeline frames, showing the source from `srcIn` (source frames). Whatever lay in that range is cut away; NOTHING shifts. Pass `audio` {trackId, srcIn?} to also place the media's audio as a linked clip, and `ref` when the media is not yet registered in the sequence.",
  inputSchema: placementArgsSchema,
  apply: (doc, pool, args) => overwriteWith(doc, pool, args, null),
});
