// Ripple: shifting everything from a frame on, on every unlocked track.
//
//   rippleFrom(40, +10)   | A | B |          ->  | A |    | B |
//   rippleFrom(40, -10)   | A |    | B |     ->  | A | B |
//
// A leftward ripple that would move clips onto earlier material of a track is
// refused before anything moves. The moves are counted first and applied in
// one pass.
import type { Clip, SequenceDoc } from "../../model";
import { shallowClip } from "../docShare";
import { editFail, editOk, type EditResult } from "../editResult";

/** Ripples from one frame on every unlocked track. */
export function rippleFrom(doc: SequenceDoc, frame: number, delta: number): EditResult {
  return rippleFromPoints(doc, () => frame, delta);
}

/**
 * Ripples by delta on every unlocked track, each track from its own point:
 * the clips of a track that start at or after its point move.
 */
export function rippleFromPoints(doc: SequenceDoc, pointOf: (trackId: string) => number, delta: number): EditResult {
  if (delta === 0) return editOk();
  // Per-track state lives in arrays indexed by the track's slot; a clip finds
  // its slot with one map lookup, skipped while consecutive clips share a track.
  const tracks = doc.tracks;
  const slotOf = new Map<string, number>();
  const point: number[] = [];
  for (let t = 0; t < tracks.length; t++) {
    slotOf.set(tracks[t].id, t);
    point.push(tracks[t].locked ? NaN : pointOf(tracks[t].id));
  }
  const floor = new Array<number>(tracks.length).fill(0);
  const firstMoving = new Array<number>(tracks.length).fill(Infinity);
  const count = new Array<number>(tracks.length).fill(0);
  const clips = doc.clips;
  // Two passes over the clips, counting first, so that nothing but the moved
  // records and the exact lists of them is allocated: a drag previews a
  // ripple of thousands of clips on every move.
  let lastTrack: string | null = null;
  let slot = -1;
  let total = 0;
  for (let i = 0; i < clips.length; i++) {
    const c = clips[i];
    if (c.trackId !== lastTrack) {
      lastTrack = c.trackId;
      slot = slotOf.get(c.trackId) ?? -1;
    }
    if (slot < 0) continue;
    const p = point[slot];
    if (p !== p) continue; // locked
    if (c.recStart >= p) {
      count[slot]++;
      total++;
      if (c.recStart < firstMoving[slot]) firstMoving[slot] = c.recStart;
    } else {
      const end = c.recStart + c.recDur;
      if (end > floor[slot]) floor[slot] = end;
    }
  }
  if (delta < 0) {
    for (let t = 0; t < tracks.length; t++) {
      if (firstMoving[t] !== Infinity && firstMoving[t] + delta < floor[t]) {
        return editFail("RIPPLE_BLOCKED", `ripple by ${delta} would collide on track ${tracks[t].name}`);
      }
    }
  }

  // Moved clips are always new records, never registered as the document's
  // own: hashing thousands of them into the ownership set costs more than
  // copying one again should a later step change it. They are gathered by
  // track, in clip order within a track.
  const next = new Array<number>(tracks.length);
  for (let t = 0, at = 0; t < tracks.length; t++) {
    next[t] = at;
    at += count[t];
  }
  const moved = new Array<Clip>(total);
  // Transitions sit on the cut in front of a moving clip and go along with it.
  const starts = doc.transitions.length > 0 ? new Set<string>() : null;
  lastTrack = null;
  for (let i = 0; i < clips.length; i++) {
    const old = clips[i];
    if (old.trackId !== lastTrack) {
      lastTrack = old.trackId;
      slot = slotOf.get(old.trackId) ?? -1;
    }
    if (slot < 0 || !(old.recStart >= point[slot])) continue;
    starts?.add(`${old.trackId}\u0000${old.recStart}`);
    const c = shallowClip(old);
    c.recStart += delta;
    clips[i] = c;
    moved[next[slot]++] = c;
  }
  if (starts) {
    for (const t of doc.transitions) {
      const ts = slotOf.get(t.trackId);
      if (ts !== undefined && point[ts] === point[ts] && starts.has(`${t.trackId}\u0000${t.editFrame}`)) {
        t.editFrame += delta;
      }
    }
  }

  // The changed ids track by track, each track's in start order.
  for (let t = 0, from = 0; t < tracks.length; from += count[t], t++) {
    const to = from + count[t];
    let sorted = true;
    for (let k = from + 1; k < to && sorted; k++) sorted = moved[k - 1].recStart <= moved[k].recStart;
    if (sorted) continue;
    const list = moved.slice(from, to).sort((a, b) => a.recStart - b.recStart);
    for (let k = from; k < to; k++) moved[k] = list[k - from];
  }
  const changed = new Array<string>(total);
  for (let k = 0; k < total; k++) changed[k] = moved[k].id;
  return editOk(changed);
}
