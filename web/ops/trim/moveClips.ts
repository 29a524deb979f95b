// move_clips: moves clips with their whole link groups along the timeline,
// and one clip to another track.
//
//   overwrite +3  | A | B |    |   ->  | A |    | B |     (lands over what is there)
//   insert        | A | B | C |      ->  | A |   | C | B |  (pushes what follows; the hole stays)
//   splice        | A | B | C |      ->  | A | C | B |    (hole closes, lands in the closed-up timeline)
//
// Cases: crossing frame 0 is OUT_OF_BOUNDS; a vertical move names one clip
// and needs a writable track of its kind, and its partners stay on their
// tracks; moving clips that would land on each other are OVERLAP; in
// overwrite mode what they land on is cut or removed, and partners left
// alone lose their group; a splice refuses when closing the hole collides.
import { z } from "zod";
import type { Clip } from "../../model";
import { addClip, shallowClip } from "../docShare";
import { editFail, editOk } from "../editResult";
import { clearRange, cutStep, removeClips } from "../kernel/cut";
import { rippleFrom } from "../kernel/ripple";
import { linkCleanup, linkedGroupOf, pruneTransitions } from "../kernel/tail";
import { checkWritable, isFailure, writableTrack } from "../kernel/tracks";
import { deltaSchema, idSchema } from "../schemas";
import { defineOp } from "../editOpSpec";

export const moveClipsOp = defineOp({
  name: "move_clips",
  description:
    'Move the clips `clipIds`, each with its WHOLE link group, by `deltaFrames` timeline frames (positive = later). `mode` "overwrite" lands over what is there, "insert" pushes what follows the landing point right, "splice" also closes the hole the clips leave. With `targetTrackId`, exactly one named clip moves to that track (its partners stay on theirs).',
  inputSchema: z.object({
    clipIds: z.array(idSchema).min(1),
    deltaFrames: deltaSchema,
    targetTrackId: idSchema.optional(),
    mode: z.enum(["overwrite", "insert", "splice"]),
  }),
  apply(doc, pool, { clipIds, deltaFrames: n, targetTrackId, mode }) {
    const wanted = new Set(clipIds);
    const named = doc.clips.filter((c) => wanted.has(c.id));
    if (new Set(named.map((c) => c.id)).size !== wanted.size) {
      return editFail("NOT_FOUND", "one or more clips do not exist");
    }
    const moving: Clip[] = [];
    const seen = new Set<Clip>();
    for (const c of named) {
      for (const m of linkedGroupOf(doc, c)) {
        if (!seen.has(m)) {
          seen.add(m);
          moving.push(m);
        }
      }
    }
    const locked = checkWritable(
      doc,
      moving.map((m) => m.trackId),
    );
    if (locked) return locked;
    if (moving.some((m) => m.recStart + n < 0)) return editFail("OUT_OF_BOUNDS", `move of ${n} would cross frame 0`);

    const destination = new Map<Clip, string>(moving.map((m) => [m, m.trackId]));
    let trackChange = false;
    if (targetTrackId !== undefined) {
      if (wanted.size > 1) return editFail("BAD_ARGS", "vertical moves are limited to a single clip");
      const clip = named[0];
      if (targetTrackId !== clip.trackId) {
        const target = writableTrack(doc, targetTrackId);
        if (isFailure(target)) return target;
        if (target.kind !== clip.role) {
          return editFail("TRACK_KIND_MISMATCH", `cannot move ${clip.role} clip to ${target.kind} track ${target.name}`);
        }
        destination.set(clip, targetTrackId);
        trackChange = true;
      }
    }

    const changed = moving.map((m) => m.id);
    const takeOut = () => removeClips(doc, seen);
    const putBack = (shift: number) => {
      for (const m of moving) {
        const c = shallowClip(m);
        c.trackId = destination.get(m)!;
        c.recStart += shift;
        addClip(doc, c);
      }
    };

    if (mode === "splice" || mode === "insert") {
      if (n === 0 && !trackChange) return editOk();
      takeOut();
      if (mode === "splice") {
        const first = Math.min(...moving.map((m) => m.recStart));
        const span = Math.max(...moving.map((m) => m.recStart + m.recDur)) - first;
        const landing = first + n;
        const closed = rippleFrom(doc, first + span, -span);
        if (!closed.ok) {
          doc.clips.push(...moving);
          return closed;
        }
        changed.push(...closed.changed);
        const p = landing >= first + span ? landing - span : landing;
        changed.push(...cutStep(doc, pool, p));
        const opened = rippleFrom(doc, p, span);
        if (!opened.ok) return opened;
        changed.push(...opened.changed);
        putBack(p - first);
      } else {
        const d = Math.min(...moving.map((m) => m.recStart + n));
        const span = Math.max(...moving.map((m) => m.recStart + m.recDur + n)) - d;
        changed.push(...cutStep(doc, pool, d));
        const opened = rippleFrom(doc, d, span);
        if (!opened.ok) return opened;
        changed.push(...opened.changed);
        putBack(n);
      }
    } else {
      const landed = [...moving].sort((a, b) => a.recStart - b.recStart);
      for (let i = 0; i < landed.length; i++) {
        for (let j = i + 1; j < landed.length; j++) {
          const a = landed[i];
          const b = landed[j];
          if (destination.get(a) === destination.get(b) && b.recStart < a.recStart + a.recDur) {
            return editFail("OVERLAP", `clips ${a.id} and ${b.id} would land overlapping`);
          }
        }
      }
      takeOut();
      const lost = new Set<string>();
      for (const m of moving) {
        changed.push(...clearRange(doc, pool, destination.get(m)!, m.recStart + n, m.recStart + m.recDur + n, lost));
      }
      putBack(n);
      changed.push(...linkCleanup(doc, lost));
    }
    changed.push(...pruneTransitions(doc));
    return editOk(changed);
  },
});
