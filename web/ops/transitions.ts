// Transition operations, the room a cut leaves for a transition, and the
// fade curve the audio engine applies over crossfades and fades.
//
//   | A    | B   |   add_transition at the cut     ->  | A  [%]  B   |
//
// The zone follows the alignment: "center" straddles the cut, "start" runs
// into the incoming clip, "end" into the outgoing one. Durations are clamped
// to the room, never refused for being long; less than 2 frames of room is
// ZERO_LENGTH.
import { z } from "zod";
import type { EditPoint, FadeShape, SequenceDoc, TransitionAlignment, TransitionRecord } from "../model";
import { editFail, editOk, type EditFailure } from "./editResult";
import { isFailure, writableTrack } from "./kernel/tracks";
import { alignmentSchema, fadeShapeSchema, frameSchema, idSchema } from "./schemas";
import { defineOp } from "./editOpSpec";

export const DEFAULT_FADE_SHAPE: FadeShape = "equal-power";

const durationSchema = z.number().int().min(2);

/** Frames a transition may span at an edit point, measured in the lengths of the clips at the cut. */
export function transitionRoom(doc: SequenceDoc, point: EditPoint, alignment: TransitionAlignment = "center"): number {
  const { outgoing, incoming } = doc.clipsAroundEditPoint(point);
  if (!outgoing && !incoming) return 0;
  const a = outgoing?.recDur;
  const b = incoming?.recDur;
  if (alignment === "start") return (b ?? a)!;
  if (alignment === "end") return (a ?? b)!;
  const m = a !== undefined && b !== undefined ? Math.min(a, b) : (a ?? b)!;
  return m < 1 ? 0 : 2 * m;
}

/** Gain at progress t of a fade in or out. */
export function fadeCurve(shape: FadeShape | string, direction: "in" | "out", t: number): number {
  let x = Number.isFinite(t) ? Math.min(1, Math.max(0, t)) : 0;
  if (direction === "out") x = 1 - x;
  if (shape === "linear") return x;
  if (shape === "exponential") return x * x;
  return Math.sin((x * Math.PI) / 2);
}

/** The room, also kept from reaching before frame 0 for an end-aligned zone. */
function roomFor(doc: SequenceDoc, point: EditPoint, alignment: TransitionAlignment): number {
  const room = transitionRoom(doc, point, alignment);
  return alignment === "end" ? Math.min(room, point.frame) : room;
}

/** The transition and its writable track, or the refusal. */
function writableTransition(doc: SequenceDoc, id: string): TransitionRecord | EditFailure {
  const t = doc.transitionById(id);
  if (!t) return editFail("NOT_FOUND", `transition ${id} does not exist`);
  const track = writableTrack(doc, t.trackId);
  return isFailure(track) ? track : t;
}

// add_transition: a new transition at an existing edit point.
// Cases: no clip on either side is NOT_ADJACENT; the kind must fit the track;
// one transition per cut; an end-aligned zone never begins before frame 0.
export const addTransitionOp = defineOp({
  name: "add_transition",
  description:
    'Add a transition of `kind` at the edit point at timeline frame `frame` on track `trackId`: "cross-dissolve" on video tracks, "audio-crossfade" on audio tracks. `durFrames` (at least 2) is CLAMPED to the room the clips at the cut allow. `alignment` "center" (default) straddles the cut, "start" runs into the incoming clip, "end" into the outgoing one; `fadeShape` defaults to "equal-power".',
  inputSchema: z.object({
    trackId: idSchema,
    frame: frameSchema,
    kind: z.enum(["cross-dissolve", "audio-crossfade"]),
    durFrames: durationSchema,
    alignment: alignmentSchema.optional(),
    fadeShape: fadeShapeSchema.optional(),
  }),
  apply(doc, _pool, args) {
    const track = writableTrack(doc, args.trackId);
    if (isFailure(track)) return track;
    const point = { trackId: track.id, frame: args.frame };
    const { outgoing, incoming } = doc.clipsAroundEditPoint(point);
    if (!outgoing && !incoming) {
      return editFail("NOT_ADJACENT", `no edit point at frame ${args.frame} on track ${track.name}`);
    }
    if (track.kind === "video" && args.kind !== "cross-dissolve") {
      return editFail("TRACK_KIND_MISMATCH", "video edit points take cross-dissolve");
    }
    if (track.kind === "audio" && args.kind !== "audio-crossfade") {
      return editFail("TRACK_KIND_MISMATCH", "audio edit points take audio-crossfade");
    }
    if (doc.transitionAtEditPoint(point)) {
      return editFail("BAD_ARGS", `edit point at ${args.frame} already has a transition`);
    }
    const alignment = args.alignment ?? "center";
    const duration = Math.min(args.durFrames, roomFor(doc, point, alignment));
    if (duration < 2) {
      return editFail("ZERO_LENGTH", `no room for a ${alignment}-aligned transition at frame ${args.frame}`);
    }
    const id = doc.newId();
    doc.transitions.push({
      id,
      trackId: track.id,
      editFrame: args.frame,
      durFrames: duration,
      kind: args.kind,
      alignment,
      fadeShape: args.fadeShape ?? DEFAULT_FADE_SHAPE,
    });
    return editOk([id]);
  },
});

// set_transition_fade_shape: the curve of an audio crossfade.
// Cases: a cross-dissolve has no fade curve (TRACK_KIND_MISMATCH).
export const setTransitionFadeShapeOp = defineOp({
  name: "set_transition_fade_shape",
  description:
    'Set the fade curve `fadeShape` of the audio crossfade `transitionId`: "equal-power" keeps loudness constant, "linear" keeps the summed gain constant, "exponential" is a long late fade. Video cross-dissolves have no fade curve.',
  inputSchema: z.object({ transitionId: idSchema, fadeShape: fadeShapeSchema }),
  apply(doc, _pool, args) {
    const t = writableTransition(doc, args.transitionId);
    if (isFailure(t)) return t;
    if (t.kind !== "audio-crossfade") return editFail("TRACK_KIND_MISMATCH", "a fade curve applies to audio crossfades");
    t.fadeShape = args.fadeShape;
    return editOk([t.id]);
  },
});

// set_transition_alignment: moves the zone relative to its cut.
//
//   | A  [%]  B |  ->  "end"  ->  | A [%]| B |
//
// Cases: the duration is clamped to the new alignment's room; less than 2
// frames of room is ZERO_LENGTH and changes nothing.
export const setTransitionAlignmentOp = defineOp({
  name: "set_transition_alignment",
  description:
    'Move the zone of transition `transitionId` relative to its cut: `alignment` "center" straddles the cut, "start" runs into the incoming clip, "end" into the outgoing clip. The duration is CLAMPED again to the room the new alignment allows.',
  inputSchema: z.object({ transitionId: idSchema, alignment: alignmentSchema }),
  apply(doc, _pool, args) {
    const t = writableTransition(doc, args.transitionId);
    if (isFailure(t)) return t;
    const room = roomFor(doc, { trackId: t.trackId, frame: t.editFrame }, args.alignment);
    if (room < 2) {
      return editFail("ZERO_LENGTH", `no room for a ${args.alignment}-aligned transition at frame ${t.editFrame}`);
    }
    t.alignment = args.alignment;
    t.durFrames = Math.max(2, Math.min(t.durFrames, room));
    return editOk([t.id]);
  },
});

// set_transition_duration: a new length, clamped to 2 .. the room.
// Cases: a request above the room stores the room, not a refusal.
export const setTransitionDurationOp = defineOp({
  name: "set_transition_duration",
  description:
    "Set the duration of transition `transitionId` to `durFrames` frames (at least 2). A request longer than the clips at the cut allow is CLAMPED to the room, not refused.",
  inputSchema: z.object({ transitionId: idSchema, durFrames: durationSchema }),
  apply(doc, _pool, args) {
    const t = writableTransition(doc, args.transitionId);
    if (isFailure(t)) return t;
    const room = roomFor(doc, { trackId: t.trackId, frame: t.editFrame }, t.alignment);
    t.durFrames = Math.max(2, Math.min(args.durFrames, room));
    return editOk([t.id]);
  },
});

// remove_transition: the cut becomes a plain cut again.
export const removeTransitionOp = defineOp({
  name: "remove_transition",
  description: "Remove the transition `transitionId`; the clips at its cut stay as they are.",
  inputSchema: z.object({ transitionId: idSchema }),
  apply(doc, _pool, args) {
    const t = writableTransition(doc, args.transitionId);
    if (isFailure(t)) return t;
    doc.transitions = doc.transitions.filter((x) => x !== t);
    return editOk([t.id]);
  },
});
