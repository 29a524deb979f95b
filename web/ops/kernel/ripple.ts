// Ripple: shifting everything from a frame on, on every unlocked track.
//
//   rippleFrom(40, +10)   | A | B |          ->  | A |    | B |
//   rippleFrom(40, -10)   | A |    | B |     ->  | A | B |
//
// A leftward ripple that would move clips onto earlier material of a track is
// refused before anything moves. The moves are gathered first and applied in
// one pass.
import type { Clip, SequenceDoc } from "../../model";
import { ownClipAt } from "../docShare";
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
  const points = new Map<string, number>();
  for (const t of doc.tracks) if (!t.locked) points.set(t.id, pointOf(t.id));

  const floor = new Map<string, number>();
  const firstMoving = new Map<string, number>();
  const clips = doc.clips;
  const moving: number[] = [];
  for (let i = 0; i < clips.length; i++) {
    const c = clips[i];
    const p = points.get(c.trackId);
    if (p === undefined) continue;
    if (c.recStart >= p) {
      moving.push(i);
      const f = firstMoving.get(c.trackId);
      if (f === undefined || c.recStart < f) firstMoving.set(c.trackId, c.recStart);
    } else {
      const end = c.recStart + c.recDur;
      if (end > (floor.get(c.trackId) ?? 0)) floor.set(c.trackId, end);
    }
  }
  if (delta < 0) {
    for (const t of doc.tracks) {
      const first = firstMoving.get(t.id);
      if (first !== undefined && first + delta < (floor.get(t.id) ?? 0)) {
        return editFail("RIPPLE_BLOCKED", `ripple by ${delta} would collide on track ${t.name}`);
      }
    }
  }

  // Transitions sit on the cut in front of a moving clip and go along with it.
  if (doc.transitions.length > 0) {
    const starts = new Set<string>();
    for (const i of moving) starts.add(`${clips[i].trackId}\u0000${clips[i].recStart}`);
    for (const t of doc.transitions) {
      if (points.has(t.trackId) && starts.has(`${t.trackId}\u0000${t.editFrame}`)) t.editFrame += delta;
    }
  }

  const byTrack = new Map<string, Clip[]>();
  for (const i of moving) {
    const c = ownClipAt(doc, i);
    c.recStart += delta;
    let list = byTrack.get(c.trackId);
    if (!list) byTrack.set(c.trackId, (list = []));
    list.push(c);
  }
  const changed: string[] = [];
  for (const t of doc.tracks) {
    const list = byTrack.get(t.id);
    if (!list) continue;
    list.sort((a, b) => a.recStart - b.recStart);
    for (const c of list) changed.push(c.id);
  }
  return editOk(changed);
}
