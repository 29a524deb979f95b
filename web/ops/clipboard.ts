// Capturing a piece of timeline for copy and cut; `paste` inserts it.
import { shiftKeyframes, sourceFrameAt, type Clip, type MediaPool, type MediaRef, type SequenceDoc } from "../model";
import { copyGrade, copyMediaRef, copyTransform } from "../model/copy";
import { editFail, type EditFailure } from "./editResult";
import type { ClipboardClip, ClipboardPayload } from "./schemas";

export type { ClipboardPayload };

function entry(clip: Clip, offset: number, recDur: number, srcIn: number, keyShift: number): ClipboardClip {
  return {
    trackId: clip.trackId,
    mediaId: clip.mediaId,
    role: clip.role,
    offset,
    recDur,
    srcIn,
    linkedGroupId: clip.linkedGroupId,
    gainDb: clip.gainDb,
    opacity: clip.opacity,
    color: clip.color ? copyGrade(clip.color) : null,
    transform: clip.transform ? copyTransform(clip.transform) : null,
    keyframes: shiftKeyframes(clip.keyframes, keyShift),
    speed: clip.speed ? { num: clip.speed.num, den: clip.speed.den } : null,
    label: clip.label,
  };
}

function addRef(doc: SequenceDoc, refs: Record<string, MediaRef>, mediaId: string): void {
  const ref = doc.mediaRefs.get(mediaId);
  if (ref && !(mediaId in refs)) refs[mediaId] = copyMediaRef(ref);
}

export function captureRange(
  doc: SequenceDoc,
  pool: MediaPool,
  args: { inFrame: number; outFrame: number; trackIds: readonly string[] },
): ClipboardPayload | EditFailure {
  const { inFrame, outFrame, trackIds } = args;
  if (!Number.isInteger(inFrame) || !Number.isInteger(outFrame)) {
    return editFail("BAD_ARGS", "inFrame/outFrame must be integer frames");
  }
  if (inFrame < 0) return editFail("OUT_OF_BOUNDS", `inFrame ${inFrame} is before 0`);
  if (outFrame <= inFrame) return editFail("BAD_ARGS", `empty range [${inFrame},${outFrame})`);
  if (trackIds.length === 0) return editFail("BAD_ARGS", "no tracks given");
  for (const id of trackIds) if (!doc.trackById(id)) return editFail("NOT_FOUND", `track ${id} does not exist`);
  const clips: ClipboardClip[] = [];
  const refs: Record<string, MediaRef> = {};
  for (const trackId of trackIds) {
    for (const c of doc.clipsInRange(inFrame, outFrame, [trackId])) {
      const media = pool.get(c.mediaId);
      if (!media) return editFail("MISSING_MEDIA", `media ${c.mediaId} is not in the pool`);
      const pieceStart = Math.max(c.recStart, inFrame);
      const pieceEnd = Math.min(c.recStart + c.recDur, outFrame);
      const srcIn = c.recStart < inFrame ? sourceFrameAt(c, media, doc.settings, pieceStart - c.recStart) : c.srcIn;
      clips.push(entry(c, pieceStart - inFrame, pieceEnd - pieceStart, srcIn, c.recStart - pieceStart));
      addRef(doc, refs, c.mediaId);
    }
  }
  if (clips.length === 0) {
    return editFail("NOT_FOUND", "nothing to copy — the marked range is empty on the targeted tracks");
  }
  return { lengthFrames: outFrame - inFrame, clips, refs };
}

export function captureClips(doc: SequenceDoc, pool: MediaPool, args: { clipIds: readonly string[] }): ClipboardPayload | EditFailure {
  if (args.clipIds.length === 0) return editFail("BAD_ARGS", "no clips given");
  const given: Clip[] = [];
  for (const id of args.clipIds) {
    const c = doc.clipById(id);
    if (!c) return editFail("NOT_FOUND", `clip ${id} does not exist`);
    if (!given.includes(c)) given.push(c);
  }
  const first = Math.min(...given.map((c) => c.recStart));
  const last = Math.max(...given.map((c) => c.recStart + c.recDur));
  // Stable: clips with the same start keep the given order.
  const ordered = [...given].sort((a, b) => a.recStart - b.recStart);
  const clips: ClipboardClip[] = [];
  const refs: Record<string, MediaRef> = {};
  for (const c of ordered) {
    if (!pool.has(c.mediaId)) return editFail("MISSING_MEDIA", `media ${c.mediaId} is not in the pool`);
    clips.push(entry(c, c.recStart - first, c.recDur, c.srcIn, 0));
    addRef(doc, refs, c.mediaId);
  }
  return { lengthFrames: last - first, clips, refs };
}
