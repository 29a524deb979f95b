// The common tail of the operations: transitions left without a cut, framing
// overrides of removed clips, and link groups left with one member.
import type { Clip, SequenceDoc } from "../../model";
import { ownClipAt } from "../docShare";

/** Removes transitions at whose edit frame no clip of their track starts or ends; returns their ids. */
export function pruneTransitions(doc: SequenceDoc): string[] {
  const list = doc.transitions;
  if (list.length === 0) return [];
  // Only the cuts that transitions sit on are looked for.
  const wanted = new Map<string, Set<number>>();
  for (const t of list) {
    let set = wanted.get(t.trackId);
    if (!set) wanted.set(t.trackId, (set = new Set()));
    set.add(t.editFrame);
  }
  const found = new Set<string>();
  for (const c of doc.clips) {
    const set = wanted.get(c.trackId);
    if (!set) continue;
    if (set.has(c.recStart)) found.add(`${c.trackId}\u0000${c.recStart}`);
    const end = c.recStart + c.recDur;
    if (set.has(end)) found.add(`${c.trackId}\u0000${end}`);
  }
  const removed: string[] = [];
  let kept = 0;
  for (const t of list) {
    if (found.has(`${t.trackId}\u0000${t.editFrame}`)) list[kept++] = t;
    else removed.push(t.id);
  }
  list.length = kept;
  return removed;
}

/** Drops deliverable overrides of clips that no longer exist; returns the deliverables' ids. */
export function pruneDeliverableOverrides(doc: SequenceDoc): string[] {
  const named = new Set<string>();
  for (const d of doc.deliverables) {
    for (const id in d.overrides) named.add(id);
    for (const id in d.opacityOverrides) named.add(id);
  }
  if (named.size === 0) return [];
  const alive = new Set<string>();
  for (const c of doc.clips) if (named.has(c.id)) alive.add(c.id);
  const changed: string[] = [];
  for (const d of doc.deliverables) {
    let touched = false;
    for (const id of Object.keys(d.overrides)) {
      if (!alive.has(id)) {
        delete d.overrides[id];
        touched = true;
      }
    }
    for (const id of Object.keys(d.opacityOverrides)) {
      if (!alive.has(id)) {
        delete d.opacityOverrides[id];
        touched = true;
      }
    }
    if (touched) changed.push(d.id);
  }
  return changed;
}

/**
 * Dissolves every link group left with a single member, locked tracks
 * included; returns those clips' ids. Only groups that lost clips can shrink:
 * pass them as `lost` to look at those alone.
 */
export function linkCleanup(doc: SequenceDoc, lost?: ReadonlySet<string>): string[] {
  if (lost && lost.size === 0) return [];
  const few = lost && lost.size <= 8 ? [...lost] : null;
  const wanted = (g: string): boolean => (few ? few.includes(g) : !lost || lost.has(g));
  const counts = new Map<string, number>();
  const clips = doc.clips;
  for (const c of clips) {
    const g = c.linkedGroupId;
    if (g != null && wanted(g)) counts.set(g, (counts.get(g) ?? 0) + 1);
  }
  const changed: string[] = [];
  for (let i = 0; i < clips.length; i++) {
    const g = clips[i].linkedGroupId;
    if (g != null && counts.get(g) === 1) {
      ownClipAt(doc, i).linkedGroupId = null;
      changed.push(clips[i].id);
    }
  }
  return changed;
}

/** The clip's link group: the clips sharing its group id, or the clip alone. */
export function linkedGroupOf(doc: SequenceDoc, clip: Clip): Clip[] {
  if (clip.linkedGroupId == null) return [clip];
  return doc.clips.filter((c) => c.linkedGroupId === clip.linkedGroupId);
}
