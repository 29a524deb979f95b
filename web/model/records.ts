// Small functions over the records of a sequence.
import type { Clip, KeyframeChannel, KeyframeChannels, Track, TransitionRecord } from "./types";

export function clipEnd(clip: { recStart: number; recDur: number }): number {
  return clip.recStart + clip.recDur;
}

/** Half-open ranges; touching ranges do not overlap. */
export function rangesOverlap(aStart: number, aEnd: number, bStart: number, bEnd: number): boolean {
  return aStart < bEnd && bStart < aEnd;
}

/** The frames a transition covers, end exclusive. */
export function transitionZone(t: Pick<TransitionRecord, "editFrame" | "durFrames" | "alignment">): {
  start: number;
  end: number;
} {
  if (t.alignment === "start") return { start: t.editFrame, end: t.editFrame + t.durFrames };
  if (t.alignment === "end") return { start: t.editFrame - t.durFrames, end: t.editFrame };
  // Centred: an odd length puts the extra frame after the cut.
  const start = t.editFrame - Math.floor(t.durFrames / 2);
  return { start, end: start + t.durFrames };
}

export function transitionHeadTail(t: Pick<TransitionRecord, "editFrame" | "durFrames" | "alignment">): {
  head: number;
  tail: number;
} {
  const z = transitionZone(t);
  return { head: t.editFrame - z.start, tail: z.end - t.editFrame };
}

/** Deep copy without empty channels; null when no channel is left. */
export function cloneKeyframes(channels: KeyframeChannels | null | undefined): KeyframeChannels | null {
  if (!channels) return null;
  let out: KeyframeChannels | null = null;
  for (const name in channels) {
    const keys = channels[name as KeyframeChannel];
    if (!keys || keys.length === 0) continue;
    const copy = new Array(keys.length);
    for (let i = 0; i < keys.length; i++) {
      const k = keys[i];
      const b = k.bezier;
      copy[i] = {
        id: k.id,
        offset: k.offset,
        value: k.value,
        interp: k.interp,
        bezier: b ? { x1: b.x1, y1: b.y1, x2: b.x2, y2: b.y2 } : null,
      };
    }
    (out ??= {})[name as KeyframeChannel] = copy;
  }
  return out;
}

export function shiftKeyframes(channels: KeyframeChannels | null | undefined, delta: number): KeyframeChannels | null {
  const out = cloneKeyframes(channels);
  if (!out || delta === 0) return out;
  for (const name in out) {
    for (const k of out[name as KeyframeChannel]!) k.offset += delta;
  }
  return out;
}

export function shiftClipKeyframes(clip: Clip, delta: number): void {
  if (clip.keyframes) clip.keyframes = shiftKeyframes(clip.keyframes, delta);
}

export function defaultTracks(newId: () => string): Track[] {
  const track = (name: string, kind: Track["kind"], index: number): Track => ({
    id: newId(),
    kind,
    index,
    name,
    muted: false,
    solo: false,
    locked: false,
  });
  return [track("V1", "video", 0), track("A1", "audio", 0), track("A2", "audio", 1)];
}

/** The frames where some clip of a track starts or ends, for O(1) cut lookups. */
export function cutIndex(clips: readonly Pick<Clip, "trackId" | "recStart" | "recDur">[]): {
  has(trackId: string, frame: number): boolean;
} {
  const byTrack = new Map<string, Set<number>>();
  for (const c of clips) {
    let set = byTrack.get(c.trackId);
    if (!set) byTrack.set(c.trackId, (set = new Set()));
    set.add(c.recStart);
    set.add(c.recStart + c.recDur);
  }
  return { has: (trackId, frame) => byTrack.get(trackId)?.has(frame) ?? false };
}
