// ripple_trim: trims one edge of a clip (and of its linked partners on the
// same edge) and moves everything downstream on every unlocked track.
//
//   out +10   | A | B |      ->  | A    | B |
//   out -10   | A    | B |   ->  | A | B |
//   in  +10   | A    | B |   ->  | A | B |       (A shows its source from 10 frames later)
//
// Cases: partners whose edge lies elsewhere are not trimmed; trimming to
// nothing is ZERO_LENGTH and past the source NO_HANDLES; a leftward ripple
// that would collide on another track is RIPPLE_BLOCKED. Revealing head on
// linked clips of different lengths moves each member's own track from that
// member's end, so no partner grows over the clip after it.
import { z } from "zod";
import { headHandle, shiftKeyframes, sourceFrameAt, tailHandle, type Clip } from "../../model";
import { ownClip, findClip } from "../docShare";
import { editFail, editOk } from "../editResult";
import { rippleFrom } from "../kernel/ripple";
import { pruneTransitions } from "../kernel/tail";
import { checkWritable } from "../kernel/tracks";
import { deltaSchema, idSchema } from "../schemas";
import { defineOp } from "../editOpSpec";
import { edgeMembers, rippleAfterMembers } from "./members";

export const edgeTrimArgsSchema = z.object({ clipId: idSchema, edge: z.enum(["in", "out"]), deltaFrames: deltaSchema });

export const rippleTrimOp = defineOp({
  name: "ripple_trim",
  description:
    'Trim the `edge` ("in" or "out") of clip `clipId` by `deltaFrames` timeline frames and of its linked partners whose same edge is at the same frame, then move EVERYTHING downstream on all unlocked tracks so no gap opens or closes. Positive deltaFrames moves the edge later: on "in" it removes head frames, on "out" it reveals more tail.',
  inputSchema: edgeTrimArgsSchema,
  apply(doc, pool, { clipId, edge, deltaFrames: n }) {
    if (n === 0) return editOk();
    const clip = findClip(doc, clipId);
    if (!clip) return editFail("NOT_FOUND", `clip ${clipId} does not exist`);
    const edgeFrame = edge === "in" ? clip.recStart : clip.recStart + clip.recDur;
    const members = edgeMembers(doc, clip, edge);
    const locked = checkWritable(
      doc,
      members.map((m) => m.trackId),
    );
    if (locked) return locked;
    for (const m of members) {
      const media = pool.require(m.mediaId);
      if (edge === "in") {
        if (n > 0 && n >= m.recDur) return editFail("ZERO_LENGTH", `head trim of ${n} would leave clip ${m.id} empty`);
        if (n < 0) {
          const head = headHandle(m, media, doc.settings);
          if (head < -n) return editFail("NO_HANDLES", `clip ${m.id} has only ${head} frames of head handle`);
        }
      } else {
        if (n < 0 && -n >= m.recDur) return editFail("ZERO_LENGTH", `tail trim of ${n} would leave clip ${m.id} empty`);
        if (n > 0) {
          const tail = tailHandle(m, media, doc.settings);
          if (tail < n) return editFail("NO_HANDLES", `clip ${m.id} has only ${tail} frames of tail handle`);
        }
      }
    }
    const oldEnds = new Map<Clip, number>();
    const changed: string[] = [];
    for (const m of members) {
      const end = m.recStart + m.recDur;
      if (edge === "in") {
        const srcIn = sourceFrameAt(m, pool.require(m.mediaId), doc.settings, n);
        const own = ownClip(doc, m);
        own.srcIn = srcIn;
        own.keyframes = shiftKeyframes(own.keyframes, -n);
        own.recDur -= n;
        oldEnds.set(own, end);
      } else {
        ownClip(doc, m).recDur += n;
      }
      changed.push(m.id);
    }
    const ripple = edge === "in" ? rippleAfterMembers(doc, oldEnds, -n) : rippleFrom(doc, edgeFrame, n);
    if (!ripple.ok) return ripple;
    // One exact copy: the ripple's list holds every clip downstream.
    return editOk(changed.concat(ripple.changed, pruneTransitions(doc)));
  },
});
