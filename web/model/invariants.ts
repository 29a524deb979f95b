// The structural check of a sequence document, run when a sequence is read.
// Stops at the first violation; linear in the number of records apart from
// one sort per track.
import { WrenlyError } from "./errors";
import type { Clip, KeyframeChannel, Track, TransitionRecord } from "./types";

function fail(message: string): never {
  throw new WrenlyError("INVARIANT", message);
}

/** The parts of a sequence document the check reads (the document calls it on itself). */
export interface CheckedDoc {
  tracks: readonly Track[];
  clips: readonly Clip[];
  transitions: readonly TransitionRecord[];
  mediaRefs: ReadonlyMap<string, unknown>;
}

export function assertInvariants(doc: CheckedDoc): void {
  const tracks = new Map<string, (typeof doc.tracks)[number]>();
  for (const t of doc.tracks) {
    if (tracks.has(t.id)) fail("duplicate track id");
    tracks.set(t.id, t);
  }
  for (const kind of ["video", "audio"] as const) {
    const seen = new Set<number>();
    for (const t of doc.tracks) {
      if (t.kind !== kind) continue;
      if (seen.has(t.index)) fail(`duplicate ${kind} track index`);
      seen.add(t.index);
    }
  }

  const clipIds = new Set<string>();
  const byTrack = new Map<string, Clip[]>();
  for (const c of doc.clips) {
    const id = c.id;
    if (clipIds.has(id)) fail(`duplicate clip id ${id}`);
    clipIds.add(id);
    const track = tracks.get(c.trackId);
    if (!track) fail(`clip ${id} references missing track ${c.trackId}`);
    if (!Number.isInteger(c.recStart) || !Number.isInteger(c.recDur) || !Number.isInteger(c.srcIn)) {
      fail(`clip ${id} has non-integer frames`);
    }
    if (c.recStart < 0) fail(`clip ${id} starts before 0`);
    if (c.recDur < 1) fail(`clip ${id} is zero/negative length`);
    if (c.srcIn < 0) fail(`clip ${id} has negative srcIn`);
    if (c.role !== track.kind) fail(`clip ${id} role ${c.role} on ${track.kind} track`);
    if (!doc.mediaRefs.has(c.mediaId)) fail(`clip ${id} references unregistered media ${c.mediaId}`);
    if (c.keyframes) checkKeyframes(c);
    let list = byTrack.get(c.trackId);
    if (!list) byTrack.set(c.trackId, (list = []));
    list.push(c);
  }

  for (const t of doc.tracks) {
    const list = byTrack.get(t.id);
    if (!list || list.length < 2) continue;
    // Stable sort: the same order as clipsOf.
    list.sort((a, b) => a.recStart - b.recStart);
    for (let i = 1; i < list.length; i++) {
      const a = list[i - 1];
      const b = list[i];
      if (a.recStart + a.recDur > b.recStart) fail(`clips ${a.id} and ${b.id} overlap on track ${t.name}`);
    }
  }

  // The clips of each track are now sorted and do not overlap, so both their
  // starts and their ends ascend: each cut is two binary searches.
  for (const t of doc.transitions) {
    const list = byTrack.get(t.trackId);
    if (!list || !hasCut(list, t.editFrame)) fail(`transition ${t.id} is not on a real edit point`);
    if (!(t.durFrames >= 2)) fail(`transition ${t.id} is shorter than 2 frames`);
  }

  const groups = new Map<string, number>();
  for (const c of doc.clips) {
    if (c.linkedGroupId != null) groups.set(c.linkedGroupId, (groups.get(c.linkedGroupId) ?? 0) + 1);
  }
  for (const [group, count] of groups) {
    if (count < 2) fail(`linked group ${group} has fewer than 2 members`);
  }
}

/** Whether a clip of the sorted, non-overlapping list starts or ends at the frame. */
function hasCut(list: readonly Clip[], frame: number): boolean {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (list[mid].recStart < frame) lo = mid + 1;
    else hi = mid;
  }
  if (lo < list.length && list[lo].recStart === frame) return true;
  // The clip before the first start at or after the frame is the only one that can end there.
  const prev = list[lo - 1];
  return prev !== undefined && prev.recStart + prev.recDur === frame;
}

function checkKeyframes(c: Clip): void {
  const channels = c.keyframes!;
  for (const name in channels) {
    const channel = name as KeyframeChannel;
    const keys = channels[channel]!;
    if (keys.length === 0) fail(`clip ${c.id} has an empty ${channel} keyframe channel (it should be absent)`);
    for (let i = 0; i < keys.length; i++) {
      const k = keys[i];
      if (!Number.isInteger(k.offset)) fail(`clip ${c.id} has a non-integer ${channel} keyframe offset`);
      if (!Number.isFinite(k.value)) fail(`clip ${c.id} has a non-finite ${channel} keyframe value`);
      if (i > 0 && !(k.offset > keys[i - 1].offset)) {
        fail(`clip ${c.id} has out-of-order or duplicate ${channel} keyframes at offset ${k.offset}`);
      }
    }
  }
}
