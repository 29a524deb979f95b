// Which tracks an operation may change.
import type { SequenceDoc, Track } from "../../model";
import { editFail, type EditFailure } from "../editResult";

/** The track, or the refusal: NOT_FOUND when missing, LOCKED_TRACK when locked. */
export function writableTrack(doc: SequenceDoc, trackId: string): Track | EditFailure {
  const track = doc.trackById(trackId);
  if (!track) return editFail("NOT_FOUND", `track ${trackId} does not exist`);
  if (track.locked) return editFail("LOCKED_TRACK", `track ${track.name} is locked`);
  return track;
}

export function isFailure(value: object): value is EditFailure {
  return (value as { ok?: unknown }).ok === false;
}

/** The first refusal of the writable-track check over the ids, or null. */
export function checkWritable(doc: SequenceDoc, trackIds: Iterable<string>): EditFailure | null {
  for (const id of trackIds) {
    const t = writableTrack(doc, id);
    if (isFailure(t)) return t;
  }
  return null;
}

export function unlockedTrackIds(doc: SequenceDoc): Set<string> {
  const out = new Set<string>();
  for (const t of doc.tracks) if (!t.locked) out.add(t.id);
  return out;
}
