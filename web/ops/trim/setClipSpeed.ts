// set_clip_speed: retimes a clip and its linked partners, keeping the source
// frames they play.
//
//   2/1   | A (100)  | B |   ->  | A (50) |    | B |
//   1/2, ripple   | A | B |  ->  | A  (double)  | B |
//
// Cases: a negative speed plays the same frames backwards, from the last;
// null (or 1/1) is normal speed; the length is capped by the source left in
// the play direction; without ripple, growing into the next clip is OVERLAP;
// with ripple, everything after moves by the largest change, each member's
// own track from that member's end, so that a shorter partner cannot grow
// over the clip after it.
import { z } from "zod";
import { availableRecFrames, isReversed, normalizeSpeed, sourceRange, type Clip } from "../../model";
import { findClip, ownClip } from "../docShare";
import { editFail, editOk } from "../editResult";
import { pruneTransitions, linkedGroupOf } from "../kernel/tail";
import { checkWritable } from "../kernel/tracks";
import { idSchema, speedSchema } from "../schemas";
import { defineOp } from "../editOpSpec";
import { firstOverlap, rippleAfterMembers } from "./members";

function overlapMessage(id: string, recDur: number, nextId: string): string {
  return `retiming clip ${id} to ${recDur} frames would overlap clip ${nextId}`;
}

export const setClipSpeedOp = defineOp({
  name: "set_clip_speed",
  description:
    "Retime clip `clipId` and its linked partners to `speed`, an exact ratio {num, den} of source frames per timeline frame (2/1 twice as fast, 1/2 half as fast, a negative num BACKWARDS, null normal speed). The clips keep playing the same source frames, so their length changes; with `ripple` true everything after them moves to make or close the room.",
  inputSchema: z.object({ clipId: idSchema, speed: speedSchema.nullable(), ripple: z.boolean().default(false) }),
  apply(doc, pool, args) {
    const clip = findClip(doc, args.clipId);
    if (!clip) return editFail("NOT_FOUND", `clip ${args.clipId} does not exist`);
    const speed = normalizeSpeed(args.speed);
    const members = linkedGroupOf(doc, clip);
    const locked = checkWritable(
      doc,
      members.map((m) => m.trackId),
    );
    if (locked) return locked;
    const plans: { member: Clip; srcIn: number; recDur: number }[] = [];
    for (const m of members) {
      const media = pool.get(m.mediaId);
      if (!media) return editFail("MISSING_MEDIA", `media ${m.mediaId} is not in the pool`);
      const range = sourceRange(m, media, doc.settings);
      const frames = Math.max(1, range.endExcl - range.start);
      const srcIn = isReversed(speed) ? range.endExcl - 1 : range.start;
      const available = availableRecFrames({ srcIn, recDur: m.recDur, speed }, media, doc.settings);
      const retimed = speed ? Math.max(1, Math.ceil((frames * speed.den) / Math.abs(speed.num))) : frames;
      plans.push({ member: m, srcIn, recDur: Math.max(1, Math.min(retimed, available)) });
    }
    if (!args.ripple) {
      for (const p of plans) {
        const end = p.member.recStart + p.member.recDur;
        let next: Clip | null = null;
        for (const c of doc.clips) {
          if (c.trackId !== p.member.trackId || c === p.member || c.recStart < end) continue;
          if (!next || c.recStart < next.recStart) next = c;
        }
        if (next && next.recStart < p.member.recStart + p.recDur) {
          return editFail("OVERLAP", overlapMessage(p.member.id, p.recDur, next.id));
        }
      }
    }
    let growth = -Infinity;
    const oldEnds = new Map<Clip, number>();
    const changed: string[] = [];
    for (const p of plans) {
      growth = Math.max(growth, p.recDur - p.member.recDur);
      const end = p.member.recStart + p.member.recDur;
      const own = ownClip(doc, p.member);
      own.speed = speed;
      own.srcIn = p.srcIn;
      own.recDur = p.recDur;
      oldEnds.set(own, end);
      changed.push(own.id);
    }
    if (args.ripple && growth !== 0) {
      const ripple = rippleAfterMembers(doc, oldEnds, growth);
      if (!ripple.ok) return ripple;
      changed.push(...ripple.changed);
      // Members sharing a track can still run into each other.
      const clash = firstOverlap(doc, new Set(members.map((m) => m.trackId)));
      if (clash) return editFail("OVERLAP", overlapMessage(clash[0].id, clash[0].recDur, clash[1].id));
    }
    changed.push(...pruneTransitions(doc));
    return editOk(changed);
  },
});
