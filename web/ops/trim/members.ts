// What the trims share: the members of an edge trim, the ripple that follows
// a change of the members' lengths, and the neighbours of a clip.
import type { Clip, SequenceDoc } from "../../model";
import type { EditResult } from "../editResult";
import { rippleFromPoints } from "../kernel/ripple";
import { linkedGroupOf } from "../kernel/tail";

export type Edge = "in" | "out";

/** The clip's link group restricted to the clips whose same edge lies at the same frame. */
export function edgeMembers(doc: SequenceDoc, clip: Clip, edge: Edge): Clip[] {
  const frame = edge === "in" ? clip.recStart : clip.recStart + clip.recDur;
  return linkedGroupOf(doc, clip).filter((c) => (edge === "in" ? c.recStart : c.recStart + c.recDur) === frame);
}

/**
 * Ripples after the members changed length at their ends. Shrinking, every
 * track ripples from the largest old end among the members. Growing, a
 * member's own track ripples from that member's old end, so that a shorter
 * partner cannot grow over the clip after it; other tracks ripple from the
 * largest old end.
 */
export function rippleAfterMembers(doc: SequenceDoc, oldEnds: ReadonlyMap<Clip, number>, delta: number): EditResult {
  let largest = 0;
  for (const end of oldEnds.values()) largest = Math.max(largest, end);
  if (delta <= 0) return rippleFromPoints(doc, () => largest, delta);
  const byTrack = new Map<string, number>();
  for (const [c, end] of oldEnds) byTrack.set(c.trackId, Math.max(byTrack.get(c.trackId) ?? 0, end));
  return rippleFromPoints(doc, (trackId) => byTrack.get(trackId) ?? largest, delta);
}

/** The clips just before and after the clip in its track's start order. */
export function neighbours(doc: SequenceDoc, clip: Clip): { prev: Clip | null; next: Clip | null } {
  let prev: Clip | null = null;
  let next: Clip | null = null;
  for (const c of doc.clips) {
    if (c.trackId !== clip.trackId || c === clip) continue;
    if (c.recStart < clip.recStart) {
      if (!prev || c.recStart > prev.recStart) prev = c;
    } else if (!next || c.recStart < next.recStart) {
      next = c;
    }
  }
  return { prev, next };
}

/** The first pair of clips that overlap on one of the tracks, or null. */
export function firstOverlap(doc: SequenceDoc, trackIds: Iterable<string>): [Clip, Clip] | null {
  for (const trackId of trackIds) {
    const list = doc.clipsOf(trackId);
    for (let i = 1; i < list.length; i++) {
      if (list[i - 1].recStart + list[i - 1].recDur > list[i].recStart) return [list[i - 1], list[i]];
    }
  }
  return null;
}
