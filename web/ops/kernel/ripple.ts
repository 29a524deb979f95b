// Ripple: shifting everything from a frame on, on every unlocked track.
//
//   rippleFrom(40, +10)   | A | B |          ->  | A |    | B |
//   rippleFrom(40, -10)   | A |    | B |     ->  | A | B |
//
// A leftward ripple that would move clips onto earlier material of a track is
// refused before anything moves. The moves are gathered first and applied in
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
  const clips = doc.clips;
  const moving: number[] = [];
  const movingSlot: number[] = [];
  let lastTrack: string | null = null;
  let slot = -1;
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
      moving.push(i);
      movingSlot.push(slot);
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

  // Transitions sit on the cut in front of a moving clip and go along with it.
  if (doc.transitions.length > 0) {
    const starts = new Set<string>();
    for (const i of moving) starts.add(`${clips[i].trackId}\u0000${clips[i].recStart}`);
    for (const t of doc.transitions) {
      const ts = slotOf.get(t.trackId);
      if (ts !== undefined && point[ts] === point[ts] && starts.has(`${t.trackId}\u0000${t.editFrame}`)) {
        t.editFrame += delta;
      }
    }
  }

  // Moved clips are always new records, never registered as the document's
  // own: hashing thousands of them into the ownership set costs more than
  // copying one again should a later step change it.
  const byTrack: Clip[][] = tracks.map(() => []);
  for (let m = 0; m < moving.length; m++) {
    const c = shallowClip(clips[moving[m]]);
    c.recStart += delta;
    clips[moving[m]] = c;
    byTrack[movingSlot[m]].push(c);
  }
  const changed: string[] = [];
  for (const list of byTrack) {
    if (list.length === 0) continue;
    let sorted = true;
    for (let k = 1; k < list.length && sorted; k++) sorted = list[k - 1].recStart <= list[k].recStart;
    if (!sorted) list.sort((a, b) => a.recStart - b.recStart);
    for (const c of list) changed.push(c.id);
  }
  return editOk(changed);
}
