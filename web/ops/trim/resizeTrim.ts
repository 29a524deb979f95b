// resize_trim: trims one edge in place; nothing else moves.
//
//   out -10   | A    | B |   ->  | A |   | B |     (a gap opens)
//   in  -5    |  | A |       ->  | A   |          (more head, start moves left)
//
// Cases: linked partners on the same edge trim along; an extension is
// refused, never shortened, when it would cross frame 0 (OUT_OF_BOUNDS) or
// reach into a neighbour (OVERLAP); too little source is NO_HANDLES first.
import { headHandle, shiftKeyframes, sourceFrameAt, tailHandle } from "../../model";
import { findClip, ownClip } from "../docShare";
import { editFail, editOk } from "../editResult";
import { pruneTransitions } from "../kernel/tail";
import { checkWritable } from "../kernel/tracks";
import { defineOp } from "../editOpSpec";
import { edgeMembers, neighbours } from "./members";
import { edgeTrimArgsSchema } from "./rippleTrim";

export const resizeTrimOp = defineOp({
  name: "resize_trim",
  description:
    'Trim the `edge` ("in" or "out") of clip `clipId` by `deltaFrames` timeline frames IN PLACE, with its linked partners on the same edge: nothing else moves, so shortening leaves a gap and an extension into a neighbour is refused. Positive deltaFrames moves the edge later.',
  inputSchema: edgeTrimArgsSchema,
  apply(doc, pool, { clipId, edge, deltaFrames: n }) {
    if (n === 0) return editOk();
    const clip = findClip(doc, clipId);
    if (!clip) return editFail("NOT_FOUND", `clip ${clipId} does not exist`);
    const members = edgeMembers(doc, clip, edge);
    const locked = checkWritable(
      doc,
      members.map((m) => m.trackId),
    );
    if (locked) return locked;
    for (const m of members) {
      const media = pool.require(m.mediaId);
      const { prev, next } = neighbours(doc, m);
      if (edge === "in") {
        if (n > 0 && n >= m.recDur) return editFail("ZERO_LENGTH", `head trim of ${n} would leave clip ${m.id} empty`);
        if (n < 0) {
          const head = headHandle(m, media, doc.settings);
          if (head < -n) return editFail("NO_HANDLES", `clip ${m.id} has only ${head} frames of head handle`);
          if (m.recStart + n < 0) return editFail("OUT_OF_BOUNDS", `head extend of ${n} would cross frame 0`);
          if (prev && prev.recStart + prev.recDur > m.recStart + n) {
            return editFail("OVERLAP", `head extend of ${n} would overlap clip ${prev.id}`);
          }
        }
      } else {
        if (n < 0 && -n >= m.recDur) return editFail("ZERO_LENGTH", `tail trim of ${n} would leave clip ${m.id} empty`);
        if (n > 0) {
          const tail = tailHandle(m, media, doc.settings);
          if (tail < n) return editFail("NO_HANDLES", `clip ${m.id} has only ${tail} frames of tail handle`);
          if (next && m.recStart + m.recDur + n > next.recStart) {
            return editFail("OVERLAP", `tail extend of +${n} would overlap clip ${next.id}`);
          }
        }
      }
    }
    const changed: string[] = [];
    for (const m of members) {
      if (edge === "in") {
        const srcIn = sourceFrameAt(m, pool.require(m.mediaId), doc.settings, n);
        const own = ownClip(doc, m);
        own.srcIn = srcIn;
        own.keyframes = shiftKeyframes(own.keyframes, -n);
        own.recStart += n;
        own.recDur -= n;
      } else {
        ownClip(doc, m).recDur += n;
      }
      changed.push(m.id);
    }
    changed.push(...pruneTransitions(doc));
    return editOk(changed);
  },
});
