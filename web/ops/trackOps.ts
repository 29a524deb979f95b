// Track operations.
//
//   V1 V2   add_track video      ->  V1 V2 V3
//   V1 V2 V3   remove_track V1   ->  V2 V3  (indexes 0, 1; names kept)
//
// Cases: a new track goes after the others of its kind; only an empty,
// unlocked track that is not the last of its kind can be removed, and the
// rest of its kind are renumbered; flags and names are set without a lock
// check (a locked track can be unlocked).
import { z } from "zod";
import type { SequenceDoc, Track } from "../model";
import { editFail, editOk, type EditFailure } from "./editResult";
import { isFailure, writableTrack } from "./kernel/tracks";
import { idSchema, kindSchema } from "./schemas";
import { defineOp } from "./editOpSpec";

function trackOf(doc: SequenceDoc, id: string): Track | EditFailure {
  return doc.trackById(id) ?? editFail("NOT_FOUND", `track ${id} does not exist`);
}

export const addTrackOp = defineOp({
  name: "add_track",
  description:
    'Add a track of `kind` ("video" or "audio") after the others of its kind, named `name` or by default V or A followed by its number. It starts unmuted, not solo and unlocked.',
  inputSchema: z.object({ kind: kindSchema, name: z.string().optional() }),
  apply(doc, _pool, args) {
    let index = 0;
    for (const t of doc.tracks) if (t.kind === args.kind && t.index + 1 > index) index = t.index + 1;
    const id = doc.newId();
    const name = args.name ?? `${args.kind === "video" ? "V" : "A"}${index + 1}`;
    doc.tracks.push({ id, kind: args.kind, index, name, muted: false, solo: false, locked: false });
    return editOk([id]);
  },
});

export const removeTrackOp = defineOp({
  name: "remove_track",
  description:
    "Remove the track `trackId`. It must be EMPTY (delete its clips first), unlocked and not the last track of its kind; the remaining tracks of its kind are renumbered, keeping their names.",
  inputSchema: z.object({ trackId: idSchema }),
  apply(doc, _pool, args) {
    const track = writableTrack(doc, args.trackId);
    if (isFailure(track)) return track;
    if (doc.clips.some((c) => c.trackId === track.id)) {
      return editFail("BAD_ARGS", `track ${track.name} still has clips — delete them first`);
    }
    const rest = doc.tracksOf(track.kind).filter((t) => t !== track);
    if (rest.length === 0) return editFail("BAD_ARGS", `cannot remove the last ${track.kind} track`);
    doc.tracks = doc.tracks.filter((t) => t !== track);
    rest.forEach((t, i) => (t.index = i));
    return editOk([track.id]);
  },
});

export const setTrackStateOp = defineOp({
  name: "set_track_state",
  description:
    "Set the flags of track `trackId`: `muted`, `solo` and `locked` (each optional; omitted flags keep their values). A locked track refuses edits of its clips until it is unlocked here.",
  inputSchema: z.object({
    trackId: idSchema,
    muted: z.boolean().optional(),
    solo: z.boolean().optional(),
    locked: z.boolean().optional(),
  }),
  apply(doc, _pool, args) {
    const track = trackOf(doc, args.trackId);
    if (isFailure(track)) return track;
    if (args.muted !== undefined) track.muted = args.muted;
    if (args.solo !== undefined) track.solo = args.solo;
    if (args.locked !== undefined) track.locked = args.locked;
    return editOk([track.id]);
  },
});

export const renameTrackOp = defineOp({
  name: "rename_track",
  description: "Rename the track `trackId` to `name` (at least one character, stored as given).",
  inputSchema: z.object({ trackId: idSchema, name: z.string().min(1) }),
  apply(doc, _pool, args) {
    const track = trackOf(doc, args.trackId);
    if (isFailure(track)) return track;
    track.name = args.name;
    return editOk([track.id]);
  },
});
