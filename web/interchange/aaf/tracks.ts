// One track as an AAF Sequence, with dissolves fitted to the handles the
// media really has.
//
//   | A |   | B | C |      ->   Filler  SourceClip A  Filler  SourceClip B'  Transition  SourceClip C'
//        gap     ^ dissolve            (B' runs on by length - cut, C' starts cut frames earlier)
//
// Cases: clips after a gap (Filler first), a dissolve with both clips and
// enough handle (where the timeline has it: centred, or aligned to the start
// or end of the cut), too little head (later than that), too little tail
// (shortened), no usable handle or a clip on only one side (dropped, a cut).

import { transitionHeadTail, type Clip, type SequenceDoc, type Track, type TransitionRecord } from "../../model";
import { cutLookup } from "../common";
import type { ExportWarnings } from "../warnings";
import * as objects from "./objects";
import type { DataKind } from "./objects";
import type { AafEncoder, AafRef } from "./storage";

// Local copies of the builders run per clip (see storage.ts).
const { filler, sequence, sourceClip, transition } = objects;

export type FittedDissolve = { editFrame: number; length: number; cutPoint: number };

export type MediaEntry = { masterId: Uint8Array; name: string; frames: number; slotOf: ReadonlyMap<DataKind, number> };

/**
 * The dissolve where the timeline has it (its cut point the frames of its
 * zone before the edit: half for a centred one, 0 for start-aligned, all for
 * end-aligned), as long and as near that as the head and tail handles allow,
 * or null.
 */
export function fitDissolveToHandles(
  tr: TransitionRecord,
  outgoing: Clip,
  incoming: Clip,
  outgoingFrames: number,
  trackName: string,
  w: ExportWarnings,
): FittedDissolve | null {
  const d = tr.durFrames;
  const wanted = transitionHeadTail(tr).head;
  const cut = Math.min(wanted, incoming.srcIn);
  const after = d - cut;
  const tail = Math.max(0, outgoingFrames - (outgoing.srcIn + outgoing.recDur));
  const length = cut + Math.min(after, tail);
  const at = tr.editFrame;
  if (length < 2) {
    w.add(
      "TRANSITIONS_DROPPED",
      `the ${d}-frame dissolve at frame ${at} on "${trackName}" was dropped: neither shot has the handles a dissolve needs`,
      tr.id,
    );
    return null;
  }
  if (length !== d) {
    w.add(
      "TRANSITIONS_APPROXIMATED",
      `the dissolve at frame ${at} on "${trackName}" was shortened from ${d} to ${length} frames — that is all the handle the media has`,
      tr.id,
    );
  } else if (cut !== wanted && tr.alignment === "center") {
    w.add(
      "TRANSITIONS_APPROXIMATED",
      `the dissolve at frame ${at} on "${trackName}" is off-centre (cut point ${cut} of ${length}) because the incoming shot has only ${incoming.srcIn} frames of head handle`,
      tr.id,
    );
  } else if (cut !== wanted) {
    w.add(
      "TRANSITIONS_APPROXIMATED",
      `the ${tr.alignment}-aligned dissolve at frame ${at} on "${trackName}" starts ${wanted - cut} frame(s) late (cut point ${cut} of ${length}) because the incoming shot has only ${incoming.srcIn} frames of head handle`,
      tr.id,
    );
  }
  return { editFrame: at, length, cutPoint: cut };
}

const ZERO_MOB_ID = new Uint8Array(32);

export function aafTrackSequence(
  e: AafEncoder,
  doc: SequenceDoc,
  track: Track,
  media: ReadonlyMap<string, MediaEntry>,
  w: ExportWarnings,
  around: ReturnType<typeof cutLookup> = cutLookup(doc),
): AafRef {
  const kind: DataKind = track.kind === "video" ? "Picture" : "Sound";
  const kept = new Map<number, FittedDissolve>();
  for (const tr of doc.transitions) {
    if (tr.trackId !== track.id) continue;
    const { incoming, outgoing } = around(track.id, tr.editFrame);
    const pair = incoming && outgoing ? { incoming, outgoing } : null;
    if (!pair) {
      w.add(
        "TRANSITIONS_DROPPED",
        `the dissolve at frame ${tr.editFrame} on "${track.name}" has a clip on only one side; AAF transitions need both`,
        tr.id,
      );
      continue;
    }
    const frames = media.get(pair.outgoing.mediaId)?.frames ?? 0;
    const fitted = fitDissolveToHandles(tr, pair.outgoing, pair.incoming, frames, track.name, w);
    if (fitted) kept.set(fitted.editFrame, fitted);
  }

  const components: AafRef[] = [];
  let p = 0;
  for (const clip of doc.clipsOf(track.id)) {
    if (clip.recStart > p) components.push(filler(e, kind, clip.recStart - p));
    const inDissolve = kept.size > 0 ? kept.get(clip.recStart) : undefined;
    const outDissolve = kept.size > 0 ? kept.get(clip.recStart + clip.recDur) : undefined;
    if (inDissolve) components.push(transition(e, kind, inDissolve.length, inDissolve.cutPoint));
    const head = inDissolve ? inDissolve.cutPoint : 0;
    const tail = outDissolve ? outDissolve.length - outDissolve.cutPoint : 0;
    const entry = media.get(clip.mediaId);
    if (!entry) {
      w.add(
        "MEDIA_UNRESOLVED",
        `clip ${clip.id} references media ${clip.mediaId}, which is not in the document's media table`,
        clip.id,
      );
    }
    components.push(sourceClip(e, kind, clip.recDur + head + tail, clip.srcIn - head, entry ? entry.masterId : ZERO_MOB_ID, entry?.slotOf.get(kind) ?? 1));
    p = clip.recStart + clip.recDur;
  }
  return sequence(e, kind, p, components);
}
