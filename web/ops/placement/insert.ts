// insert: places a clip at recStart and pushes everything at or after it to
// the right by recDur on every unlocked track.
//
//   | A | B |       ->  | A | N | B |         (at a cut: nothing is split)
//   | A     |       ->  | A | N | A' |        (inside a clip: split, tail moves)
//
// Cases: locked tracks neither split nor move; a transition on a cut that
// moves goes with it; with `audio`, a linked audio clip as in overwrite.
import { addClip } from "../docShare";
import { editOk } from "../editResult";
import { cutStep } from "../kernel/cut";
import { makeClip, placementRoles, validatePlacement } from "../kernel/clipRoles";
import { rippleFrom } from "../kernel/ripple";
import { pruneTransitions } from "../kernel/tail";
import { isFailure, writableTrack } from "../kernel/tracks";
import { placementArgsSchema } from "../schemas";
import { defineOp } from "../editOpSpec";

export const insertOp = defineOp({
  name: "insert",
  description:
    "Insert a clip of `mediaId` at timeline frame `recStart` on `trackId`, `recDur` frames long from source frame `srcIn`. Everything at or after recStart moves right by recDur on ALL unlocked tracks; a clip covering recStart is split. `audio` and `ref` work as in overwrite.",
  inputSchema: placementArgsSchema,
  apply(doc, pool, args) {
    const placements = placementRoles(doc, pool, args);
    if (isFailure(placements)) return placements;
    for (const p of placements) {
      const track = writableTrack(doc, p.trackId);
      if (isFailure(track)) return track;
      const refused = validatePlacement(doc, pool, args, p);
      if (refused) return refused;
    }
    const changed = cutStep(doc, pool, args.recStart);
    const ripple = rippleFrom(doc, args.recStart, args.recDur);
    if (!ripple.ok) return ripple;
    changed.push(...ripple.changed);
    const group = placements.length === 2 ? doc.newId() : null;
    for (const p of placements) {
      const clip = makeClip(doc, args, p, group);
      addClip(doc, clip);
      changed.push(clip.id);
    }
    changed.push(...pruneTransitions(doc));
    return editOk(changed);
  },
});
