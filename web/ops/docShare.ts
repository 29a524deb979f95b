// Documents of the undo history share their clip records, which are never
// changed once a state is recorded. A working copy owns only the records it
// made itself: an operation that changes a clip first takes its own copy
// with `ownClip`/`ownClipAt`, which puts the copy in the record's place, and
// adds new clips with `addClip`. Copying the other collections (tracks,
// transitions, markers, deliverables) is cheap, so a fork copies them.
//
// In development and test builds shared records are also frozen, so a write
// into one fails loudly instead of changing the history; production skips
// the freeze, which costs more than the edit itself on large sequences.
import { SequenceDoc } from "../model";
import type { Clip, KeyframeChannel } from "../model";
import { shallowClip } from "../model/copy";

let freezeShared: boolean = import.meta.env?.DEV === true;

/** Whether recorded states freeze their clip records (development and test builds by default). */
export function setFreezeSharedRecords(flag: boolean): void {
  freezeShared = flag;
}

// Records each working copy made itself.
const ownedBy = new WeakMap<SequenceDoc, Set<Clip>>();
// The clip list a fork started from: records still lined up with it are
// shared, and the freeze pass can skip them by identity.
const forkedFrom = new WeakMap<SequenceDoc, Clip[]>();
// Clip lists of recorded states.
const sharedLists = new WeakSet<Clip[]>();

function owned(doc: SequenceDoc): Set<Clip> {
  let set = ownedBy.get(doc);
  if (!set) ownedBy.set(doc, (set = new Set()));
  return set;
}

/** A new document with copies of everything but the clip records, which it shares. */
export function forkDoc(src: SequenceDoc): SequenceDoc {
  const doc = new SequenceDoc({
    settings: src.settings,
    marks: src.marks,
    tracks: src.tracks,
    transitions: src.transitions,
    markers: src.markers,
    deliverables: src.deliverables,
    mediaRefs: src.mediaRefs,
    idFactory: src.newId,
  });
  doc.clips = src.clips.slice();
  forkedFrom.set(doc, src.clips);
  return doc;
}

function freezeClip(c: Clip): void {
  if (c.color) Object.freeze(c.color);
  if (c.transform) Object.freeze(c.transform);
  if (c.speed) Object.freeze(c.speed);
  const channels = c.keyframes;
  if (channels && !Object.isFrozen(channels)) {
    for (const name in channels) {
      const keys = channels[name as KeyframeChannel]!;
      for (const k of keys) {
        if (k.bezier) Object.freeze(k.bezier);
        Object.freeze(k);
      }
      Object.freeze(keys);
    }
    Object.freeze(channels);
  }
  Object.freeze(c);
}

/** Freezes every clip record of doc (deeply) that is not frozen yet; returns doc. */
export function freezeClips(doc: SequenceDoc): SequenceDoc {
  const clips = doc.clips;
  const parent = forkedFrom.get(doc);
  if (!parent || !sharedLists.has(parent)) {
    for (let i = 0; i < clips.length; i++) if (!Object.isFrozen(clips[i])) freezeClip(clips[i]);
    return doc;
  }
  // Operations replace records in place, remove some and append new ones, so
  // the list mostly lines up with the shared one it was forked from. Records
  // that line up are frozen already; only the others need a look. j only
  // moves forward, and once a search fails the rest is checked one by one,
  // so the pass stays linear.
  let j = 0;
  let aligned = true;
  for (let i = 0; i < clips.length; i++) {
    const c = clips[i];
    if (aligned && j < parent.length && parent[j] === c) {
      j++;
    } else if (!Object.isFrozen(c)) {
      freezeClip(c);
      j++;
    } else if (aligned) {
      // A shared record further on: the ones between were removed or replaced.
      let k = j;
      while (k < parent.length && parent[k] !== c) k++;
      if (k < parent.length) j = k + 1;
      else aligned = false;
    }
  }
  return doc;
}

/**
 * The history's copy of a state: shares every clip record with it. The
 * state's own records become shared; the working copy is not used again.
 */
export function shareDoc(doc: SequenceDoc): SequenceDoc {
  if (freezeShared) freezeClips(doc);
  const copy = forkDoc(doc);
  sharedLists.add(copy.clips);
  return copy;
}

export { shallowClip };

/**
 * The clip at index i as a record this document owns, copied in place when
 * it may be shared. The copy shares nested values (grade, transform,
 * keyframes, speed): replace those, never change them.
 */
export function ownClipAt(doc: SequenceDoc, i: number): Clip {
  return clipOwner(doc)(i);
}

/** `ownClipAt` for many clips of one document: looks the document up once. */
export function clipOwner(doc: SequenceDoc): (i: number) => Clip {
  const mine = owned(doc);
  return (i) => {
    const c = doc.clips[i];
    if (mine.has(c)) return c;
    const copy = shallowClip(c);
    doc.clips[i] = copy;
    mine.add(copy);
    return copy;
  };
}

/** The clip as a record this document owns (see `ownClipAt`). */
export function ownClip(doc: SequenceDoc, clip: Clip): Clip {
  if (owned(doc).has(clip)) return clip;
  const i = doc.clips.indexOf(clip);
  if (i < 0) throw new Error(`clip ${clip.id} is not in this document`);
  return ownClipAt(doc, i);
}

/** Appends a clip the operation made; the document owns it. */
export function addClip(doc: SequenceDoc, clip: Clip): Clip {
  doc.clips.push(clip);
  owned(doc).add(clip);
  return clip;
}

/** The clip with that id, by a scan that builds no index. */
export function findClip(doc: SequenceDoc, id: string): Clip | null {
  const clips = doc.clips;
  for (let i = 0; i < clips.length; i++) if (clips[i].id === id) return clips[i];
  return null;
}
