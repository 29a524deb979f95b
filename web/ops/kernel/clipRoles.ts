// What a placement puts where: the roles of its clips, the checks of each
// placement, and the new clip record.
import {
  WrenlyError,
  availableRecFrames,
  normalizeSpeed,
  type Clip,
  type MediaPool,
  type Rational,
  type SequenceDoc,
  type TrackKind,
} from "../../model";
import { copyMediaRef } from "../../model/copy";
import { editFail, type EditFailure } from "../editResult";
import type { PlacementArgs } from "../schemas";

export interface Placement {
  trackId: string;
  role: TrackKind;
  srcIn: number;
}

/** The clip placements of the arguments: the main one and, with `audio`, its linked audio. */
export function placementRoles(doc: SequenceDoc, pool: MediaPool, args: PlacementArgs): Placement[] | EditFailure {
  const media = pool.get(args.mediaId);
  const kind = doc.trackById(args.trackId)?.kind;
  let role: TrackKind;
  if (kind === "audio") {
    if (media && !media.info.hasAudio) return editFail("BAD_ARGS", `media ${args.mediaId} has no audio stream`);
    role = "audio";
  } else {
    role = media && media.info.hasVideo ? "video" : "audio";
  }
  const placements: Placement[] = [{ trackId: args.trackId, role, srcIn: args.srcIn }];
  if (args.audio) {
    if (role === "audio") {
      return editFail("BAD_ARGS", "an audio placement cannot carry a second linked audio placement");
    }
    if (!media || !media.info.hasAudio) return editFail("BAD_ARGS", `media ${args.mediaId} has no audio stream`);
    placements.push({ trackId: args.audio.trackId, role: "audio", srcIn: args.audio.srcIn ?? args.srcIn });
  }
  return placements;
}

/**
 * Checks one placement; registers the `ref` argument when the document does
 * not know the media yet. Time-mapping errors come back as failures.
 */
export function validatePlacement(
  doc: SequenceDoc,
  pool: MediaPool,
  args: PlacementArgs,
  placement: Placement,
  speed: Rational | null = null,
): EditFailure | null {
  const media = pool.get(args.mediaId);
  if (!media) {
    return editFail(
      "MISSING_MEDIA",
      `media ${args.mediaId} has no probe snapshot in the pool — it is not in this document and no bin entry for it was supplied`,
    );
  }
  if (!doc.mediaRefs.has(args.mediaId)) {
    if (!args.ref) return editFail("MISSING_MEDIA", `media ${args.mediaId} is not registered in the doc (pass ref)`);
    doc.mediaRefs.set(args.mediaId, copyMediaRef(args.ref));
  }
  const track = doc.requireTrack(placement.trackId);
  if (track.kind !== placement.role) {
    return editFail("TRACK_KIND_MISMATCH", `cannot place ${placement.role} clip on ${track.kind} track ${track.name}`);
  }
  try {
    const available = availableRecFrames(
      { srcIn: placement.srcIn, recDur: args.recDur, speed: normalizeSpeed(speed) },
      media,
      doc.settings,
    );
    if (args.recDur > available) {
      return editFail(
        "OUT_OF_BOUNDS",
        `recDur ${args.recDur} exceeds available source (${available} frames from srcIn ${placement.srcIn})`,
      );
    }
  } catch (e) {
    if (e instanceof WrenlyError) return editFail(e.code === "INVARIANT" ? "BAD_ARGS" : e.code, e.message);
    throw e;
  }
  return null;
}

export function makeClip(
  doc: SequenceDoc,
  args: PlacementArgs,
  placement: Placement,
  linkedGroupId: string | null,
  speed: Rational | null = null,
): Clip {
  return {
    id: doc.newId(),
    trackId: placement.trackId,
    mediaId: args.mediaId,
    role: placement.role,
    recStart: args.recStart,
    recDur: args.recDur,
    srcIn: placement.srcIn,
    linkedGroupId,
    gainDb: 0,
    opacity: 1,
    color: null,
    transform: null,
    keyframes: null,
    speed: normalizeSpeed(speed),
    label: args.label ?? "",
  };
}
