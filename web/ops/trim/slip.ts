// slip: changes which source frames a clip shows without moving it.
//
//   +10   | A (src 20..) |   ->  | A (src 30..) |
//
// Cases: past the source on either side is NO_HANDLES; position, length and
// keyframes stay; linked partners are not slipped.
import { z } from "zod";
import { headHandle, sourceFrameAt, tailHandle } from "../../model";
import { findClip, ownClip } from "../docShare";
import { editFail, editOk } from "../editResult";
import { isFailure, writableTrack } from "../kernel/tracks";
import { deltaSchema, idSchema } from "../schemas";
import { defineOp } from "../editOpSpec";

export const slipOp = defineOp({
  name: "slip",
  description:
    "Change which source frames clip `clipId` shows by `deltaFrames` timeline frames (positive = later source) WITHOUT moving it: its position and length stay, and linked partners are not slipped.",
  inputSchema: z.object({ clipId: idSchema, deltaFrames: deltaSchema }),
  apply(doc, pool, { clipId, deltaFrames: n }) {
    const clip = findClip(doc, clipId);
    if (!clip) return editFail("NOT_FOUND", `clip ${clipId} does not exist`);
    const track = writableTrack(doc, clip.trackId);
    if (isFailure(track)) return track;
    if (n === 0) return editOk();
    const media = pool.require(clip.mediaId);
    if (n < 0) {
      const head = headHandle(clip, media, doc.settings);
      if (head < -n) return editFail("NO_HANDLES", `clip ${clip.id} has only ${head} frames of head handle`);
    } else {
      const tail = tailHandle(clip, media, doc.settings);
      if (tail < n) return editFail("NO_HANDLES", `clip ${clip.id} has only ${tail} frames of tail handle`);
    }
    const srcIn = sourceFrameAt(clip, media, doc.settings, n);
    ownClip(doc, clip).srcIn = srcIn;
    return editOk([clip.id]);
  },
});
