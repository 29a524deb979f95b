// Documents of the undo history share their clip records. A record that is
// shared is frozen; an operation that changes a clip first takes its own
// copy with `ownClip`/`ownClipAt`, which puts the copy in the record's place.
// Copying the other collections (tracks, transitions, markers, deliverables)
// is cheap, so a fork copies them and shares only the clips.
import { SequenceDoc } from "../model";
import type { Clip, KeyframeChannel } from "../model";

// The clip list a fork started from: records still at their place in it are
// shared, hence frozen, and the freeze pass can skip them by identity.
const forkedFrom = new WeakMap<SequenceDoc, Clip[]>();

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

// Clip lists of history states: every record in them is frozen.
const sharedLists = new WeakSet<Clip[]>();

/**
 * The history's copy of a state: freezes the state's new records and shares
 * all of them with the copy.
 */
export function shareDoc(doc: SequenceDoc): SequenceDoc {
  freezeClips(doc);
  const copy = forkDoc(doc);
  sharedLists.add(copy.clips);
  return copy;
}

/** A new record with the clip's fields; nested values stay shared. Written out: much faster than a spread. */
export function shallowClip(c: Clip): Clip {
  return {
    id: c.id,
    trackId: c.trackId,
    mediaId: c.mediaId,
    role: c.role,
    recStart: c.recStart,
    recDur: c.recDur,
    srcIn: c.srcIn,
    linkedGroupId: c.linkedGroupId,
    gainDb: c.gainDb,
    opacity: c.opacity,
    color: c.color,
    transform: c.transform,
    keyframes: c.keyframes,
    speed: c.speed,
    label: c.label,
  };
}

/** The clip at index i as a record this document owns, copied in place when shared. */
export function ownClipAt(doc: SequenceDoc, i: number): Clip {
  const c = doc.clips[i];
  if (!Object.isFrozen(c)) return c;
  const copy = shallowClip(c);
  doc.clips[i] = copy;
  return copy;
}

/** The clip as a record this document owns. The copy shares nested values, which are replaced, never changed. */
export function ownClip(doc: SequenceDoc, clip: Clip): Clip {
  if (!Object.isFrozen(clip)) return clip;
  const i = doc.clips.indexOf(clip);
  if (i < 0) throw new Error(`clip ${clip.id} is not in this document`);
  return ownClipAt(doc, i);
}

/** The clip with that id, by a scan that builds no index. */
export function findClip(doc: SequenceDoc, id: string): Clip | null {
  const clips = doc.clips;
  for (let i = 0; i < clips.length; i++) if (clips[i].id === id) return clips[i];
  return null;
}
