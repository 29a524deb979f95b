// Cutting clips: the split, the cut step across tracks and the range clear.
import { WrenlyError, cloneKeyframes, shiftKeyframes, sourceFrameAt, type Clip, type MediaPool, type SequenceDoc } from "../../model";
import { copyGrade } from "../../model/copy";
import { addClip, ownClip, shallowClip } from "../docShare";
import { unlockedTrackIds } from "./tracks";

export interface SplitPieces {
  left: Clip;
  right: Clip;
}

/**
 * Cuts a clip at a frame strictly inside it. The clip becomes the left piece;
 * the right piece is a new clip showing the source from the cut on.
 */
export function splitClipAt(doc: SequenceDoc, pool: MediaPool, clip: Clip, frame: number): SplitPieces {
  const end = clip.recStart + clip.recDur;
  if (!(clip.recStart < frame && frame < end)) {
    throw new WrenlyError("BAD_ARGS", `split frame ${frame} is not strictly inside clip ${clip.id} [${clip.recStart},${end})`);
  }
  const s = frame - clip.recStart;
  const media = pool.require(clip.mediaId);
  const srcIn = sourceFrameAt(clip, media, doc.settings, s);
  const right = shallowClip(clip);
  right.id = doc.newId();
  right.recStart = frame;
  right.recDur = clip.recDur - s;
  right.srcIn = srcIn;
  right.color = clip.color ? copyGrade(clip.color) : null;
  right.keyframes = shiftKeyframes(clip.keyframes, -s);
  const left = ownClip(doc, clip);
  left.recDur = s;
  left.keyframes = cloneKeyframes(left.keyframes);
  addClip(doc, right);
  return { left, right };
}

/** Splits, on every unlocked track, the clip that covers frame and starts before it. Returns the pieces' ids. */
export function cutStep(doc: SequenceDoc, pool: MediaPool, frame: number): string[] {
  const unlocked = unlockedTrackIds(doc);
  const covering: Clip[] = [];
  for (const c of doc.clips) {
    if (unlocked.has(c.trackId) && c.recStart < frame && frame < c.recStart + c.recDur) covering.push(c);
  }
  const changed: string[] = [];
  for (const c of covering) {
    const { left, right } = splitClipAt(doc, pool, c, frame);
    changed.push(left.id, right.id);
  }
  return changed;
}

/** Drops the records of the set from the document's clips. */
export function removeClips(doc: SequenceDoc, removed: ReadonlySet<Clip>): void {
  if (removed.size === 0) return;
  // A few records are compared directly: a set lookup would give every
  // record of the document an identity hash.
  if (removed.size <= 8) {
    const few = [...removed];
    doc.clips = doc.clips.filter((c) => !few.includes(c));
  } else {
    doc.clips = doc.clips.filter((c) => !removed.has(c));
  }
}

/**
 * Empties [from, to) on one track: clips are cut at the range edges and what
 * lies inside is removed. Does not check the lock. Returns the reported ids.
 */
export function clearRange(
  doc: SequenceDoc,
  pool: MediaPool,
  trackId: string,
  from: number,
  to: number,
  lostGroups?: Set<string>,
): string[] {
  const hits = doc.clips
    .filter((c) => c.trackId === trackId && c.recStart < to && from < c.recStart + c.recDur)
    .sort((a, b) => a.recStart - b.recStart);
  const changed: string[] = [];
  const removed = new Set<Clip>();
  for (const c of hits) {
    const start = c.recStart;
    const end = start + c.recDur;
    if (start < from && end > to) {
      const { left, right: middle } = splitClipAt(doc, pool, c, from);
      const { right: tail } = splitClipAt(doc, pool, middle, to);
      removed.add(middle);
      changed.push(left.id, middle.id, tail.id);
    } else if (start < from) {
      ownClip(doc, c).recDur = from - start;
      changed.push(c.id);
    } else if (end > to) {
      const l = to - start;
      const media = pool.require(c.mediaId);
      const srcIn = sourceFrameAt(c, media, doc.settings, l);
      const own = ownClip(doc, c);
      own.srcIn = srcIn;
      own.keyframes = shiftKeyframes(own.keyframes, -l);
      own.recDur -= l;
      own.recStart = to;
      changed.push(c.id);
    } else {
      removed.add(c);
      changed.push(c.id);
    }
  }
  if (lostGroups) for (const c of removed) if (c.linkedGroupId != null) lostGroups.add(c.linkedGroupId);
  removeClips(doc, removed);
  return changed;
}
