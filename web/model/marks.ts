// In and out marks of the sequence and of the source monitor. The out mark
// is the last frame included.
import { roundHalfUp } from "./rational";
import type { Marks } from "./types";

export function emptyMarks(): Marks {
  return { inFrame: null, outFrame: null };
}

export function setMarkIn(marks: Marks, frame: number): Marks {
  if (!Number.isFinite(frame)) return { ...marks };
  const inFrame = Math.max(0, roundHalfUp(frame));
  const outFrame = marks.outFrame !== null && marks.outFrame < inFrame ? null : marks.outFrame;
  return { inFrame, outFrame };
}

export function setMarkOut(marks: Marks, frame: number): Marks {
  if (!Number.isFinite(frame)) return { ...marks };
  const outFrame = Math.max(0, roundHalfUp(frame));
  const inFrame = marks.inFrame !== null && marks.inFrame > outFrame ? null : marks.inFrame;
  return { inFrame, outFrame };
}

export function clearMarkIn(marks: Marks): Marks {
  return { inFrame: null, outFrame: marks.outFrame };
}

export function clearMarkOut(marks: Marks): Marks {
  return { inFrame: marks.inFrame, outFrame: null };
}

export function marksAroundClips(clips: readonly { recStart: number; recDur: number }[]): Marks | null {
  if (clips.length === 0) return null;
  let first = Infinity;
  let last = -Infinity;
  for (const c of clips) {
    if (c.recStart < first) first = c.recStart;
    const end = c.recStart + c.recDur;
    if (end > last) last = end;
  }
  return { inFrame: first, outFrame: last - 1 };
}

export function marksToRange(marks: Marks): { inFrame: number; outFrameExcl: number } | null {
  if (marks.inFrame === null || marks.outFrame === null) return null;
  return { inFrame: marks.inFrame, outFrameExcl: marks.outFrame + 1 };
}
