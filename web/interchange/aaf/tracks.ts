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

import {
  headHandle,
  mediaFrameCount,
  sourceFrameAt,
  tailHandle,
  transitionHeadTail,
  type Clip,
  type PoolMedia,
  type Rational,
  type SequenceDoc,
  type Track,
  type TransitionRecord,
} from "../../model";
import { cutLookup, sequenceToMediaFrames } from "../common";
import type { ExportWarnings } from "../warnings";
import * as objects from "./objects";
import type { DataKind } from "./objects";
import type { AafEncoder, AafRef } from "./storage";

// Local copies of the builders run per clip (see storage.ts).
const { filler, sequence, sourceClip, transition } = objects;

export type FittedDissolve = { editFrame: number; length: number; cutPoint: number };

export type MediaEntry = {
  masterId: Uint8Array;
  name: string;
  frames: number;
  slotOf: ReadonlyMap<DataKind, number>;
  pool: PoolMedia;
};

/**
 * A clip's media as the file plays it: at the media's own rate and at 100%,
 * whatever speed the timeline gives the clip. Handles are sequence frames,
 * as the composition counts a dissolve; frames are the media's, as a
 * SourceClip's StartTime counts them.
 */
export interface ClipSource {
  /** Sequence frames of media before the clip's first frame. */
  head(clip: Clip): number;
  /** Sequence frames of media after the clip's last frame. */
  tail(clip: Clip): number;
  /** The media frame shown `offset` sequence frames from the clip's start. */
  frameAt(clip: Clip, offset: number): number;
}

export function clipSource(seqRate: Rational, poolOf: (mediaId: string) => PoolMedia | undefined): ClipSource {
  const settings = { frameRate: seqRate };
  const plain = (clip: Clip) => ({ srcIn: clip.srcIn, recDur: clip.recDur, speed: null });
  // Variable-rate media without a frame table cannot be mapped by time: its nominal rate stands in.
  const nominal = <T>(clip: Clip, mapped: (pool: PoolMedia) => T, byRate: (pool: PoolMedia | undefined) => T): T => {
    const pool = poolOf(clip.mediaId);
    if (!pool) return byRate(undefined);
    try {
      return mapped(pool);
    } catch {
      return byRate(pool);
    }
  };
  const toSequence = (frames: number, pool: PoolMedia) => {
    const r = pool.info.frameRate;
    return Math.floor((frames * r.den * seqRate.num) / (r.num * seqRate.den) + 1e-6);
  };
  return {
    head: (clip) =>
      nominal(
        clip,
        (p) => headHandle(plain(clip), p, settings),
        (p) => (p ? toSequence(clip.srcIn, p) : clip.srcIn),
      ),
    tail: (clip) =>
      nominal(
        clip,
        (p) => tailHandle(plain(clip), p, settings),
        (p) => (p ? Math.max(0, toSequence(Math.max(0, mediaFrameCount(p) - clip.srcIn), p) - clip.recDur) : 0),
      ),
    frameAt: (clip, offset) =>
      offset === 0
        ? clip.srcIn
        : nominal(
            clip,
            (p) => sourceFrameAt(plain(clip), p, settings, offset),
            (p) => clip.srcIn - (p ? sequenceToMediaFrames(-offset, p.info.frameRate, seqRate) : -offset),
          ),
  };
}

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
  source: ClipSource,
  trackName: string,
  w: ExportWarnings,
): FittedDissolve | null {
  const d = tr.durFrames;
  const wanted = transitionHeadTail(tr).head;
  // Both handles in sequence frames, from the media's own frames at its own rate.
  const cut = Math.min(wanted, source.head(incoming));
  const after = d - cut;
  const tail = source.tail(outgoing);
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
  source: ClipSource = clipSource(doc.settings.frameRate, (id) => media.get(id)?.pool),
  /** Gets the transitions written as dissolves. */
  written: TransitionRecord[] = [],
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
    const fitted = fitDissolveToHandles(tr, pair.outgoing, pair.incoming, source, track.name, w);
    if (fitted) {
      kept.set(fitted.editFrame, fitted);
      written.push(tr);
    }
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
      w.add("MEDIA_UNRESOLVED", `clip ${clip.id} references media ${clip.mediaId}, which is not in the document's media table`, clip.id);
    }
    // Length counts the composition's frames, StartTime the media's: the
    // first frame under the dissolve is the one shown `head` frames early.
    const start = source.frameAt(clip, -head);
    components.push(
      sourceClip(e, kind, clip.recDur + head + tail, start, entry ? entry.masterId : ZERO_MOB_ID, entry?.slotOf.get(kind) ?? 1),
    );
    p = clip.recStart + clip.recDur;
  }
  // A Sequence without components is read as no track at all, and the
  // tracks above it move down one: an empty track is filler the length of the composition.
  if (components.length === 0) {
    p = Math.max(doc.durationFrames(), 1);
    components.push(filler(e, kind, p));
  }
  return sequence(e, kind, p, components);
}
