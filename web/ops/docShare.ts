// Documents of the undo history share their clip records. A record that is
// shared is frozen; an operation that changes a clip first takes its own
// copy with `ownClip`/`ownClipAt`, which puts the copy in the record's place.
// Copying the other collections (tracks, transitions, markers, deliverables)
// is cheap, so a fork copies them and shares only the clips.
import { SequenceDoc } from "../model";
import type { Clip, KeyframeChannel } from "../model";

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
  for (let i = 0; i < clips.length; i++) {
    const c = clips[i];
    if (!Object.isFrozen(c)) freezeClip(c);
  }
  return doc;
}

/** The history's copy of a state: shares clip records, which it freezes. */
export function shareDoc(doc: SequenceDoc): SequenceDoc {
  return freezeClips(forkDoc(doc));
}

/** The clip at index i as a record this document owns, copied in place when shared. */
export function ownClipAt(doc: SequenceDoc, i: number): Clip {
  const c = doc.clips[i];
  if (!Object.isFrozen(c)) return c;
  const copy = { ...c };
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
