// The in-memory sequence: a plain container with queries, one repair step
// and one structural check. It knows nothing of undo, persistence or views.
import { copyClip, copyDeliverable, copyMarker, copyMarks, copySettings, copyTrack, copyTransition } from "./copy";
import { WrenlyError } from "./errors";
import { newRecordId } from "./ids";
import { assertInvariants as assertDocInvariants } from "./invariants";
import { emptyMarks } from "./marks";
import type { MediaRef } from "./media";
import { clipEnd, cloneKeyframes, cutIndex, defaultTracks, rangesOverlap, transitionZone } from "./records";
import type {
  Clip,
  Deliverable,
  EditPoint,
  KeyframeChannel,
  KeyframeChannels,
  Marker,
  Marks,
  SequenceSettings,
  Track,
  TrackKind,
  TransitionRecord,
} from "./types";

export interface SequenceInit {
  settings: SequenceSettings;
  marks?: Marks;
  tracks?: Track[];
  clips?: Clip[];
  transitions?: TransitionRecord[];
  markers?: Marker[];
  deliverables?: Deliverable[];
  mediaRefs?: Map<string, MediaRef> | Iterable<readonly [string, MediaRef]>;
  idFactory?: () => string;
}

const byRecStart = (a: Clip, b: Clip): number => a.recStart - b.recStart;

/** The channels as they are when none is empty, else a copy without the empty ones. */
function withoutEmptyChannels(channels: KeyframeChannels): KeyframeChannels | null {
  for (const name in channels) {
    if (channels[name as KeyframeChannel]!.length === 0) return cloneKeyframes(channels);
  }
  return channels;
}

// Id → position in a document's clip list. Every hit is checked against the
// list and the index is rebuilt when the list changed under it, so lookups
// stay O(1) while operations edit the list in place. Kept outside the
// document so that documents compare equal field by field.
const clipIndexes = new WeakMap<SequenceDoc, { list: Clip[]; positions: Map<string, number> }>();

function indexedClip(doc: SequenceDoc, id: string): Clip | undefined {
  const index = clipIndexes.get(doc);
  if (!index || index.list !== doc.clips) return undefined;
  const i = index.positions.get(id);
  if (i === undefined) return undefined;
  const c = doc.clips[i];
  return c !== undefined && c.id === id ? c : undefined;
}

function rebuildClipIndex(doc: SequenceDoc): void {
  const positions = new Map<string, number>();
  const clips = doc.clips;
  for (let i = 0; i < clips.length; i++) if (!positions.has(clips[i].id)) positions.set(clips[i].id, i);
  clipIndexes.set(doc, { list: clips, positions });
}

export class SequenceDoc {
  settings: SequenceSettings;
  marks: Marks;
  tracks: Track[];
  /** In insertion order, not sorted. */
  clips: Clip[];
  transitions: TransitionRecord[];
  markers: Marker[];
  deliverables: Deliverable[];
  /** Media id → reference, in registration order. */
  mediaRefs: Map<string, MediaRef>;
  newId: () => string;

  constructor(init: SequenceInit) {
    this.newId = init.idFactory ?? newRecordId;
    this.settings = copySettings(init.settings);
    this.marks = init.marks ? copyMarks(init.marks) : emptyMarks();
    this.tracks = init.tracks ? init.tracks.map(copyTrack) : defaultTracks(this.newId);
    this.clips = (init.clips ?? []).map(copyClip);
    this.transitions = (init.transitions ?? []).map(copyTransition);
    this.markers = (init.markers ?? []).map(copyMarker);
    this.deliverables = (init.deliverables ?? []).map(copyDeliverable);
    this.mediaRefs = new Map(init.mediaRefs ?? []);
  }

  /**
   * A document that takes ownership of freshly made records instead of
   * copying them, for a reader that has just built them (the JSON form).
   * Same result as the constructor; the records must not be used elsewhere.
   */
  static adoptRecords(init: SequenceInit): SequenceDoc {
    const doc = Object.create(SequenceDoc.prototype) as SequenceDoc;
    const newId = init.idFactory ?? newRecordId;
    doc.settings = init.settings;
    doc.marks = init.marks ?? emptyMarks();
    doc.tracks = init.tracks ?? defaultTracks(newId);
    doc.clips = init.clips ?? [];
    for (const c of doc.clips) if (c.keyframes) c.keyframes = withoutEmptyChannels(c.keyframes);
    doc.transitions = init.transitions ?? [];
    doc.markers = init.markers ?? [];
    doc.deliverables = init.deliverables ?? [];
    doc.mediaRefs = new Map(init.mediaRefs ?? []);
    doc.newId = newId;
    return doc;
  }

  clone(): SequenceDoc {
    return new SequenceDoc({
      settings: this.settings,
      marks: this.marks,
      tracks: this.tracks,
      clips: this.clips,
      transitions: this.transitions,
      markers: this.markers,
      deliverables: this.deliverables,
      mediaRefs: this.mediaRefs,
      idFactory: this.newId,
    });
  }

  trackById(id: string): Track | null {
    return this.tracks.find((t) => t.id === id) ?? null;
  }

  requireTrack(id: string): Track {
    const t = this.trackById(id);
    if (!t) throw new WrenlyError("NOT_FOUND", `track ${id} does not exist`);
    return t;
  }

  tracksOf(kind: TrackKind): Track[] {
    return this.tracks.filter((t) => t.kind === kind).sort((a, b) => a.index - b.index);
  }

  unlockedTracks(): Track[] {
    return this.tracks.filter((t) => !t.locked);
  }

  clipById(id: string): Clip | null {
    const hit = indexedClip(this, id);
    if (hit !== undefined) return hit;
    rebuildClipIndex(this);
    return indexedClip(this, id) ?? null;
  }

  requireClip(id: string): Clip {
    const c = this.clipById(id);
    if (!c) throw new WrenlyError("NOT_FOUND", `clip ${id} does not exist`);
    return c;
  }

  /** The track's clips sorted by recStart (stable). */
  clipsOf(trackId: string): Clip[] {
    return this.clips.filter((c) => c.trackId === trackId).sort(byRecStart);
  }

  clipAt(trackId: string, frame: number): Clip | null {
    for (const c of this.clips) {
      if (c.trackId === trackId && c.recStart <= frame && frame < clipEnd(c)) return c;
    }
    return null;
  }

  clipsInRange(from: number, toExcl: number, trackIds?: readonly string[]): Clip[] {
    const only = trackIds ? new Set(trackIds) : null;
    return this.clips.filter((c) => (!only || only.has(c.trackId)) && rangesOverlap(c.recStart, clipEnd(c), from, toExcl)).sort(byRecStart);
  }

  linkedGroup(clip: Clip): Clip[] {
    if (clip.linkedGroupId == null) return [clip];
    return this.clips.filter((c) => c.linkedGroupId === clip.linkedGroupId);
  }

  durationFrames(): number {
    let end = 0;
    for (const c of this.clips) {
      const e = clipEnd(c);
      if (e > end) end = e;
    }
    return end;
  }

  editPointsOf(trackId: string): EditPoint[] {
    const clips = this.clipsOf(trackId);
    const points: EditPoint[] = [];
    for (let i = 1; i < clips.length; i++) {
      if (clipEnd(clips[i - 1]) === clips[i].recStart) points.push({ trackId, frame: clips[i].recStart });
    }
    return points;
  }

  clipsAtEditPoint(point: EditPoint): { outgoing: Clip; incoming: Clip } | null {
    const { incoming, outgoing } = this.clipsAroundEditPoint(point);
    return incoming && outgoing ? { outgoing, incoming } : null;
  }

  clipsAroundEditPoint(point: EditPoint): { incoming: Clip | null; outgoing: Clip | null } {
    let incoming: Clip | null = null;
    let outgoing: Clip | null = null;
    for (const c of this.clips) {
      if (c.trackId !== point.trackId) continue;
      if (incoming === null && c.recStart === point.frame) incoming = c;
      if (outgoing === null && clipEnd(c) === point.frame) outgoing = c;
      if (incoming && outgoing) break;
    }
    return { incoming, outgoing };
  }

  transitionById(id: string): TransitionRecord | null {
    return this.transitions.find((t) => t.id === id) ?? null;
  }

  transitionAtEditPoint(point: EditPoint): TransitionRecord | null {
    return this.transitions.find((t) => t.trackId === point.trackId && t.editFrame === point.frame) ?? null;
  }

  transitionsInRange(trackId: string, from: number, toExcl: number): TransitionRecord[] {
    return this.transitions.filter((t) => {
      if (t.trackId !== trackId) return false;
      const z = transitionZone(t);
      return rangesOverlap(z.start, z.end, from, toExcl);
    });
  }

  /** Removes transitions with no clip on either side of their cut; returns their ids. */
  pruneInvalidTransitions(): string[] {
    const cuts = cutIndex(this.clips);
    const removed: string[] = [];
    const list = this.transitions;
    let kept = 0;
    for (const t of list) {
      if (cuts.has(t.trackId, t.editFrame)) list[kept++] = t;
      else removed.push(t.id);
    }
    list.length = kept;
    return removed;
  }

  assertInvariants(): void {
    assertDocInvariants(this);
  }
}
