// Link groups: clips that select, move and trim together.
//
//   V1: | A |            link_clips A a   ->  V1: | A~g |
//   A1: | a |                                 A1: | a~g |
//
// Cases: every clip must exist; none may be linked already; a group holds
// at most one video clip; the same clip named twice counts once, and fewer
// than two different clips make no group. Tracks, positions and locks are
// not looked at.
import { z } from "zod";
import type { Clip } from "../model";
import { ownClip } from "./docShare";
import { editFail, editOk } from "./editResult";
import { idSchema } from "./schemas";
import { defineOp } from "./editOpSpec";

export const linkClipsOp = defineOp({
  name: "link_clips",
  description:
    "Make the clips `clipIds` (at least two) one link group, so that they select, move and trim together. A group holds AT MOST ONE video clip, and clips already in a group must be unlinked first.",
  inputSchema: z.object({ clipIds: z.array(idSchema).min(2) }),
  apply(doc, _pool, args) {
    const clips: Clip[] = [];
    for (const id of args.clipIds) {
      const clip = doc.clipById(id);
      if (!clip) return editFail("NOT_FOUND", `clip ${id} does not exist`);
      if (!clips.includes(clip)) clips.push(clip);
    }
    if (clips.some((c) => c.linkedGroupId != null)) {
      return editFail("BAD_ARGS", "unlink first — one or more clips are already linked");
    }
    if (clips.filter((c) => c.role === "video").length > 1) {
      return editFail("BAD_ARGS", "a linked group can hold at most one video clip");
    }
    // A group of one would not survive loading the document again.
    if (clips.length < 2) return editFail("BAD_ARGS", "a linked group needs at least two different clips");
    const group = doc.newId();
    for (const c of clips) ownClip(doc, c).linkedGroupId = group;
    return editOk(clips.map((c) => c.id));
  },
});

export const unlinkClipsOp = defineOp({
  name: "unlink_clips",
  description: "Dissolve the link group of clip `clipId`: every member of the group becomes an unlinked clip again.",
  inputSchema: z.object({ clipId: idSchema }),
  apply(doc, _pool, args) {
    const clip = doc.clipById(args.clipId);
    if (!clip) return editFail("NOT_FOUND", `clip ${args.clipId} does not exist`);
    if (clip.linkedGroupId == null) return editFail("BAD_ARGS", `clip ${args.clipId} is not linked`);
    const members = doc.linkedGroup(clip);
    for (const c of members) ownClip(doc, c).linkedGroupId = null;
    return editOk(members.map((c) => c.id));
  },
});
