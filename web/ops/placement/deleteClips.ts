// delete_clips: removes the named clips; with ripple also closes the hole.
//
//   | A | B | C |   delete B          ->  | A |   | C |
//   | A | B | C |   delete B, ripple  ->  | A | C |
//
// Cases: linked partners stay (and lose their group when left alone); a
// ripple delete needs the named clips of each track to tile one contiguous
// range; the ripple refuses when another track would collide.
import { z } from "zod";
import type { Clip } from "../../model";
import { editFail, editOk } from "../editResult";
import { removeClips } from "../kernel/cut";
import { rippleFrom } from "../kernel/ripple";
import { linkCleanup, pruneDeliverableOverrides, pruneTransitions } from "../kernel/tail";
import { checkWritable } from "../kernel/tracks";
import { idSchema } from "../schemas";
import { defineOp } from "../editOpSpec";

export const deleteClipsOp = defineOp({
  name: "delete_clips",
  description:
    "Remove the clips `clipIds` (exactly those; linked partners stay). With `ripple` true the hole is closed on ALL unlocked tracks, which needs the named clips to tile one contiguous range on every track they are on.",
  inputSchema: z.object({ clipIds: z.array(idSchema).min(1), ripple: z.boolean().default(false) }),
  apply(doc, _pool, args) {
    const wanted = new Set(args.clipIds);
    const named: Clip[] = doc.clips.filter((c) => wanted.has(c.id));
    if (new Set(named.map((c) => c.id)).size !== wanted.size) {
      return editFail("NOT_FOUND", "one or more clips do not exist");
    }
    const locked = checkWritable(
      doc,
      named.map((c) => c.trackId),
    );
    if (locked) return locked;
    const changed: string[] = [];
    if (!args.ripple) {
      removeClips(doc, new Set(named));
      changed.push(...named.map((c) => c.id));
    } else {
      const first = Math.min(...named.map((c) => c.recStart));
      const last = Math.max(...named.map((c) => c.recStart + c.recDur));
      const byTrack = new Map<string, Clip[]>();
      for (const c of named) {
        let list = byTrack.get(c.trackId);
        if (!list) byTrack.set(c.trackId, (list = []));
        list.push(c);
      }
      for (const list of byTrack.values()) {
        list.sort((a, b) => a.recStart - b.recStart);
        let at = first;
        for (const c of list) {
          if (c.recStart !== at) break;
          at = c.recStart + c.recDur;
        }
        if (at !== last) {
          return editFail("BAD_ARGS", "ripple delete needs a contiguous selection (use extract for ranges with gaps)");
        }
      }
      removeClips(doc, new Set(named));
      changed.push(...named.map((c) => c.id));
      const ripple = rippleFrom(doc, last, -(last - first));
      if (!ripple.ok) return ripple;
      changed.push(...ripple.changed);
    }
    const lost = new Set<string>();
    for (const c of named) if (c.linkedGroupId != null) lost.add(c.linkedGroupId);
    changed.push(...pruneTransitions(doc), ...pruneDeliverableOverrides(doc), ...linkCleanup(doc, lost));
    return editOk(changed);
  },
});
