// Steps shared by the command handlers: what counts as selected and
// targeted, running a batch with its error toast, marks, shuttle rates.
import type { Clip, KeyframeChannel, Marks, SequenceDoc, TrackKind } from "../model";
import type { EditOp, EditResult } from "../ops";
import type { CommandContext } from "./context";

export const NO_TARGETS_MESSAGE = "No target tracks — click a track's header strip to target it";

export const KEYFRAME_CHANNEL_BY_ROLE: Readonly<Record<TrackKind, KeyframeChannel>> = Object.freeze({
  video: "opacity",
  audio: "gainDb",
});

/** Selected clips that still exist, in selection order. */
export function selectedClips(ctx: CommandContext, doc: SequenceDoc): Clip[] {
  const out: Clip[] = [];
  for (const id of ctx.selection().clipIds) {
    const c = doc.clipById(id);
    if (c) out.push(c);
  }
  return out;
}

/** The clip of the first selected id; none when that clip is gone. */
export function firstSelectedClip(ctx: CommandContext, doc: SequenceDoc): Clip | null {
  const id = ctx.selection().clipIds[0];
  return id === undefined ? null : doc.clipById(id);
}

export function targetedTracks(ctx: CommandContext): string[] {
  const t = ctx.targetTracks();
  return [t.video, t.audio].filter((id): id is string => id !== null);
}

/** Marks in..out inclusive, as a range with an exclusive end; null unless both are set. */
export function usableRange(marks: Marks): { inFrame: number; outFrame: number } | null {
  if (marks.inFrame === null || marks.outFrame === null) return null;
  return { inFrame: marks.inFrame, outFrame: marks.outFrame + 1 };
}

/** Runs a batch; a failure shows as an error toast unless the command stays quiet. */
export function run(ctx: CommandContext, ops: EditOp[], onFail: "error" | "info" | "quiet" = "error"): EditResult {
  const result = ctx.runOps(ops);
  if (!result.ok && onFail !== "quiet") ctx.notify(result.message, onFail);
  return result;
}

/** A marks change is an undo step; marking the same frames again adds none. */
export function applySequenceMarks(ctx: CommandContext, marks: Marks): void {
  const now = ctx.marks();
  if (now.inFrame === marks.inFrame && now.outFrame === marks.outFrame) return;
  run(ctx, [{ name: "set_marks", args: { inFrame: marks.inFrame, outFrame: marks.outFrame } }]);
}

export function nextShuttleRate(rates: readonly number[], current: number, direction: 1 | -1): number {
  if (rates.length === 0) return direction;
  let rate = rates[0];
  if (current !== 0 && Math.sign(current) === direction) {
    const speed = Math.abs(current);
    rate = rates.find((r) => r > speed) ?? rates[rates.length - 1];
  }
  return rate * direction;
}

/** The clip shown at the frame: video from the top track down, then audio from the first up. */
export function topClipAt(doc: SequenceDoc, frame: number): Clip | null {
  const video = doc.tracksOf("video").sort((a, b) => b.index - a.index);
  const audio = doc.tracksOf("audio").sort((a, b) => a.index - b.index);
  for (const t of [...video, ...audio]) {
    const c = doc.clipAt(t.id, frame);
    if (c) return c;
  }
  return null;
}
