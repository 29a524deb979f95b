// roll_trim: moves the cut between two touching clips of one track; the
// total length stays.
//
//   +5   | A | B    |   ->  | A    | B |
//
// Cases: no clip ending or no clip starting at the frame is NOT_ADJACENT;
// consuming either clip is ZERO_LENGTH; too little source is NO_HANDLES; a
// transition on the cut moves with it; linked partners do not roll.
import { z } from "zod";
import { headHandle, shiftKeyframes, sourceFrameAt, tailHandle } from "../../model";
import { ownClip } from "../docShare";
import { editFail, editOk } from "../editResult";
import { pruneTransitions } from "../kernel/tail";
import { isFailure, writableTrack } from "../kernel/tracks";
import { deltaSchema, frameSchema, idSchema } from "../schemas";
import { defineOp } from "../editOpSpec";

export const rollTrimOp = defineOp({
  name: "roll_trim",
  description:
    "Move the cut at timeline frame `frame` on track `trackId` by `deltaFrames` (positive = later): the outgoing clip gets longer by what the incoming clip loses, so the track's total length is UNCHANGED. Needs two touching clips at that frame and enough source on both sides.",
  inputSchema: z.object({ trackId: idSchema, frame: frameSchema, deltaFrames: deltaSchema }),
  apply(doc, pool, { trackId, frame, deltaFrames: n }) {
    const track = writableTrack(doc, trackId);
    if (isFailure(track)) return track;
    const { incoming, outgoing } = doc.clipsAroundEditPoint({ trackId, frame });
    if (!incoming || !outgoing) return editFail("NOT_ADJACENT", `no edit point at frame ${frame} on track ${track.name}`);
    if (n === 0) return editOk();
    const outMedia = pool.require(outgoing.mediaId);
    const inMedia = pool.require(incoming.mediaId);
    if (n > 0) {
      if (tailHandle(outgoing, outMedia, doc.settings) < n) {
        return editFail("NO_HANDLES", `outgoing clip ${outgoing.id} has insufficient tail handle for +${n}`);
      }
      if (n >= incoming.recDur) return editFail("ZERO_LENGTH", `roll of +${n} would consume incoming clip ${incoming.id}`);
    } else {
      if (-n >= outgoing.recDur) return editFail("ZERO_LENGTH", `roll of ${n} would consume outgoing clip ${outgoing.id}`);
      if (headHandle(incoming, inMedia, doc.settings) < -n) {
        return editFail("NO_HANDLES", `incoming clip ${incoming.id} has insufficient head handle for ${n}`);
      }
    }
    const srcIn = sourceFrameAt(incoming, inMedia, doc.settings, n);
    ownClip(doc, outgoing).recDur += n;
    const inc = ownClip(doc, incoming);
    inc.srcIn = srcIn;
    inc.keyframes = shiftKeyframes(inc.keyframes, -n);
    inc.recStart += n;
    inc.recDur -= n;
    const changed = [outgoing.id, incoming.id];
    const transition = doc.transitionAtEditPoint({ trackId, frame });
    if (transition) {
      transition.editFrame += n;
      changed.push(transition.id);
    }
    changed.push(...pruneTransitions(doc));
    return editOk(changed);
  },
});
