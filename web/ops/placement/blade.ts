// blade: cuts every clip covering a frame on the given tracks in two.
//
//   | A        |   blade at f   ->  | A | A' |
//
// Cases: a clip that starts at the frame is not cut; nothing cut at all is
// NOT_FOUND; right pieces of one link group share a new group when there are
// two or more of them, else have none; a partner on a track not named stays
// whole. Transitions are kept as they are.
import { z } from "zod";
import type { Clip } from "../../model";
import { editFail, editOk } from "../editResult";
import { splitClipAt } from "../kernel/cut";
import { checkWritable } from "../kernel/tracks";
import { frameSchema, idSchema } from "../schemas";
import { defineOp } from "../editOpSpec";

export const bladeOp = defineOp({
  name: "blade",
  description:
    "Cut in two every clip that covers timeline frame `frame` on the tracks `trackIds`. A clip that starts exactly at `frame` is not cut. Linked partners on tracks NOT listed stay whole.",
  inputSchema: z.object({ frame: frameSchema, trackIds: z.array(idSchema).min(1) }),
  apply(doc, pool, args) {
    const locked = checkWritable(doc, args.trackIds);
    if (locked) return locked;
    const changed: string[] = [];
    const rights: { right: Clip; group: string | null }[] = [];
    for (const trackId of args.trackIds) {
      const clip = doc.clipAt(trackId, args.frame);
      if (!clip || clip.recStart === args.frame) continue;
      const group = clip.linkedGroupId;
      const { left, right } = splitClipAt(doc, pool, clip, args.frame);
      rights.push({ right, group });
      changed.push(left.id, right.id);
    }
    if (rights.length === 0) return editFail("NOT_FOUND", `nothing to blade at frame ${args.frame}`);
    const count = new Map<string, number>();
    for (const r of rights) if (r.group != null) count.set(r.group, (count.get(r.group) ?? 0) + 1);
    const newGroup = new Map<string, string>();
    for (const r of rights) {
      if (r.group == null) continue;
      if ((count.get(r.group) ?? 0) < 2) {
        r.right.linkedGroupId = null;
        continue;
      }
      let g = newGroup.get(r.group);
      if (g === undefined) newGroup.set(r.group, (g = doc.newId()));
      r.right.linkedGroupId = g;
    }
    return editOk(changed);
  },
});
