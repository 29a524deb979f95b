// slide: moves a clip along its track while touching neighbours give and
// take frames; the clip's own source stays.
//
//   +5   | P | A | N    |   ->  | P    | A | N |
//
// Cases: crossing frame 0 is OUT_OF_BOUNDS; a neighbour that does not touch
// is never overlapped (OVERLAP); consuming a touching neighbour is
// ZERO_LENGTH and too little source on it NO_HANDLES; transitions on the
// clip's cuts move with them; linked partners do not slide.
import { z } from "zod";
import { headHandle, shiftKeyframes, sourceFrameAt, tailHandle } from "../../model";
import { findClip, ownClip } from "../docShare";
import { editFail, editOk } from "../editResult";
import { pruneTransitions } from "../kernel/tail";
import { isFailure, writableTrack } from "../kernel/tracks";
import { deltaSchema, idSchema } from "../schemas";
import { defineOp } from "../editOpSpec";
import { neighbours } from "./members";

export const slideOp = defineOp({
  name: "slide",
  description:
    "Move clip `clipId` by `deltaFrames` timeline frames along its track (positive = later) while a TOUCHING previous clip gets longer or shorter at its tail and a touching next clip at its head; the clip keeps its source frames. A neighbour that does not touch is never overlapped.",
  inputSchema: z.object({ clipId: idSchema, deltaFrames: deltaSchema }),
  apply(doc, pool, { clipId, deltaFrames: n }) {
    const clip = findClip(doc, clipId);
    if (!clip) return editFail("NOT_FOUND", `clip ${clipId} does not exist`);
    const track = writableTrack(doc, clip.trackId);
    if (isFailure(track)) return track;
    if (n === 0) return editOk();
    const start = clip.recStart;
    const end = start + clip.recDur;
    const { prev, next } = neighbours(doc, clip);
    const prevTouches = prev !== null && prev.recStart + prev.recDur === start;
    const nextTouches = next !== null && next.recStart === end;
    if (start + n < 0) return editFail("OUT_OF_BOUNDS", `slide of ${n} would cross frame 0`);
    if (prev && !prevTouches && start + n < prev.recStart + prev.recDur) {
      return editFail("OVERLAP", `slide of ${n} would overlap clip ${prev.id}`);
    }
    if (next && !nextTouches && end + n > next.recStart) {
      return editFail("OVERLAP", `slide of ${n} would overlap clip ${next.id}`);
    }
    if (prev && prevTouches) {
      if (n > 0 && tailHandle(prev, pool.require(prev.mediaId), doc.settings) < n) {
        return editFail("NO_HANDLES", `previous clip ${prev.id} has insufficient tail handle for +${n}`);
      }
      if (n < 0 && -n >= prev.recDur) return editFail("ZERO_LENGTH", `slide of ${n} would consume previous clip ${prev.id}`);
    }
    let nextSrcIn = 0;
    if (next && nextTouches) {
      if (n > 0 && n >= next.recDur) return editFail("ZERO_LENGTH", `slide of +${n} would consume next clip ${next.id}`);
      const media = pool.require(next.mediaId);
      if (n < 0 && headHandle(next, media, doc.settings) < -n) {
        return editFail("NO_HANDLES", `next clip ${next.id} has insufficient head handle for ${n}`);
      }
      nextSrcIn = sourceFrameAt(next, media, doc.settings, n);
    }
    const atStart = prevTouches ? doc.transitionAtEditPoint({ trackId: clip.trackId, frame: start }) : null;
    const atEnd = nextTouches ? doc.transitionAtEditPoint({ trackId: clip.trackId, frame: end }) : null;
    const changed = [clip.id];
    if (prev && prevTouches) {
      ownClip(doc, prev).recDur += n;
      changed.push(prev.id);
      if (atStart) {
        atStart.editFrame += n;
        changed.push(atStart.id);
      }
    }
    if (next && nextTouches) {
      const own = ownClip(doc, next);
      own.srcIn = nextSrcIn;
      own.keyframes = shiftKeyframes(own.keyframes, -n);
      own.recStart += n;
      own.recDur -= n;
      changed.push(next.id);
      if (atEnd) {
        atEnd.editFrame += n;
        changed.push(atEnd.id);
      }
    }
    ownClip(doc, clip).recStart += n;
    changed.push(...pruneTransitions(doc));
    return editOk(changed);
  },
});
