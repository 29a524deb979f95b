// paste: inserts a captured piece of timeline at atFrame, pushing everything
// at or after it right by the payload's length on every unlocked track.
//
//   | A | B |   paste P (2 clips, length L) at B's start   ->  | A | P1 | P2 | B |
//
// Cases: clips return to the tracks they came from; references the payload
// carries are registered; each payload link group becomes one new group, and
// a group with one clip in the payload is pasted without one; overlapping
// payload clips on one track are refused before anything changes.
import { z } from "zod";
import { availableRecFrames, cloneKeyframes, normalizeSpeed, type Clip } from "../../model";
import { copyGrade, copyMediaRef, copyTransform } from "../../model/copy";
import { addClip } from "../docShare";
import { editFail, editOk } from "../editResult";
import { cutStep } from "../kernel/cut";
import { rippleFrom } from "../kernel/ripple";
import { pruneTransitions } from "../kernel/tail";
import { isFailure, writableTrack } from "../kernel/tracks";
import { clipboardPayloadSchema, frameSchema, type ClipboardClip } from "../schemas";
import { defineOp } from "../editOpSpec";

export const pasteOp = defineOp({
  name: "paste",
  description:
    "Insert the clipboard `payload` (a captured piece of timeline) at timeline frame `atFrame`: everything at or after atFrame moves right by payload.lengthFrames on ALL unlocked tracks, and each captured clip returns to its own track at atFrame + its offset.",
  inputSchema: z.object({ atFrame: frameSchema, payload: clipboardPayloadSchema }),
  apply(doc, pool, { atFrame, payload }) {
    for (const pc of payload.clips) {
      const track = writableTrack(doc, pc.trackId);
      if (isFailure(track)) return track;
      if (track.kind !== pc.role) {
        return editFail("TRACK_KIND_MISMATCH", `cannot place ${pc.role} clip on ${track.kind} track ${track.name}`);
      }
      if (pc.offset + pc.recDur > payload.lengthFrames) {
        return editFail("OUT_OF_BOUNDS", `clipboard clip [${pc.offset},${pc.offset + pc.recDur}) exceeds the payload range`);
      }
      const media = pool.get(pc.mediaId);
      if (!media) return editFail("MISSING_MEDIA", `media ${pc.mediaId} is not in the pool`);
      if (!doc.mediaRefs.has(pc.mediaId) && !(pc.mediaId in payload.refs)) {
        return editFail("MISSING_MEDIA", `media ${pc.mediaId} is not registered in the doc (payload carries no ref)`);
      }
      if (pc.recDur > availableRecFrames({ srcIn: pc.srcIn, recDur: pc.recDur, speed: normalizeSpeed(pc.speed) }, media, doc.settings)) {
        return editFail("OUT_OF_BOUNDS", `clipboard clip needs ${pc.recDur} frames from srcIn ${pc.srcIn} but the source is shorter`);
      }
    }
    const byTrack = new Map<string, ClipboardClip[]>();
    for (const pc of payload.clips) {
      let list = byTrack.get(pc.trackId);
      if (!list) byTrack.set(pc.trackId, (list = []));
      list.push(pc);
    }
    for (const list of byTrack.values()) {
      const sorted = [...list].sort((a, b) => a.offset - b.offset);
      for (let i = 1; i < sorted.length; i++) {
        if (sorted[i].offset < sorted[i - 1].offset + sorted[i - 1].recDur) {
          return editFail("OVERLAP", "clipboard clips overlap on one track");
        }
      }
    }

    const changed = cutStep(doc, pool, atFrame);
    const ripple = rippleFrom(doc, atFrame, payload.lengthFrames);
    if (!ripple.ok) return ripple;
    changed.push(...ripple.changed);
    for (const [mediaId, ref] of Object.entries(payload.refs)) {
      if (!doc.mediaRefs.has(mediaId) && pool.has(mediaId)) doc.mediaRefs.set(mediaId, copyMediaRef(ref));
    }
    const groupSize = new Map<string, number>();
    for (const pc of payload.clips) {
      if (pc.linkedGroupId != null) groupSize.set(pc.linkedGroupId, (groupSize.get(pc.linkedGroupId) ?? 0) + 1);
    }
    const newGroup = new Map<string, string>();
    for (const pc of payload.clips) {
      let group: string | null = null;
      if (pc.linkedGroupId != null && (groupSize.get(pc.linkedGroupId) ?? 0) >= 2) {
        group = newGroup.get(pc.linkedGroupId) ?? null;
        if (group === null) newGroup.set(pc.linkedGroupId, (group = doc.newId()));
      }
      const clip: Clip = {
        id: doc.newId(),
        trackId: pc.trackId,
        mediaId: pc.mediaId,
        role: pc.role,
        recStart: atFrame + pc.offset,
        recDur: pc.recDur,
        srcIn: pc.srcIn,
        linkedGroupId: group,
        gainDb: pc.gainDb,
        opacity: pc.opacity,
        color: pc.color ? copyGrade(pc.color) : null,
        transform: pc.transform ? copyTransform(pc.transform) : null,
        keyframes: cloneKeyframes(pc.keyframes),
        speed: normalizeSpeed(pc.speed),
        label: pc.label,
      };
      addClip(doc, clip);
      changed.push(clip.id);
    }
    changed.push(...pruneTransitions(doc));
    return editOk(changed);
  },
});
