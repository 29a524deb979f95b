// The editing commands that work on the sequence's clips: ranges and the
// editor clipboard, deleting and gaps, selection, trimming and cutting, links.
import { emptySelection, type SequenceDoc } from "../model";
import { captureClips, captureRange, type EditOp } from "../ops";
import type { CommandContext } from "./context";
import { firstSelectedClip, NO_TARGETS_MESSAGE, run, selectedClips, targetedTracks, usableRange } from "./steps";

const clearMarks: EditOp = { name: "set_marks", args: { inFrame: null, outFrame: null } };

export function liftOrExtract(ctx: CommandContext, op: "lift" | "extract"): void {
  const range = usableRange(ctx.marks());
  if (!range) return;
  const trackIds = targetedTracks(ctx);
  if (trackIds.length === 0) {
    ctx.notify(NO_TARGETS_MESSAGE, "info");
    return;
  }
  const ops: EditOp[] = [{ name: op, args: { ...range, trackIds } }];
  if (op === "extract") ops.push(clearMarks);
  if (run(ctx, ops).ok && op === "extract") ctx.scrubTo(range.inFrame);
}

export function copyOrCut(ctx: CommandContext, doc: SequenceDoc, cut: boolean): void {
  const clipIds = selectedClips(ctx, doc).map((c) => c.id);
  if (clipIds.length > 0) {
    const payload = captureClips(doc, ctx.pool, { clipIds });
    if ("ok" in payload) {
      ctx.notify(payload.message, "error");
      return;
    }
    ctx.setClipboard(payload);
    if (cut && run(ctx, [{ name: "delete_clips", args: { clipIds, ripple: false } }]).ok) {
      ctx.setSelection(emptySelection());
    }
    return;
  }
  const range = usableRange(ctx.marks());
  if (!range) {
    ctx.notify("Select clips or set in/out marks on the timeline first (I / O)", "info");
    return;
  }
  const trackIds = targetedTracks(ctx);
  if (trackIds.length === 0) {
    ctx.notify(NO_TARGETS_MESSAGE, "info");
    return;
  }
  const payload = captureRange(doc, ctx.pool, { ...range, trackIds });
  if ("ok" in payload) {
    ctx.notify(payload.message, "error");
    return;
  }
  ctx.setClipboard(payload);
  if (cut && run(ctx, [{ name: "extract", args: { ...range, trackIds } }, clearMarks]).ok) {
    ctx.scrubTo(range.inFrame);
  }
}

export function paste(ctx: CommandContext): void {
  const payload = ctx.clipboard();
  if (!payload) {
    ctx.notify("Nothing to paste — cut or copy a marked range first", "info");
    return;
  }
  run(ctx, [{ name: "paste", args: { atFrame: ctx.playhead(), payload } }]);
}

/** Closes a selected gap, or a marked range empty on the targeted tracks. Answers whether it acted. */
export function closeGapOrEmptyRange(ctx: CommandContext, doc: SequenceDoc): boolean {
  const gap = ctx.selection().gap;
  if (gap) {
    const args = { inFrame: gap.start, outFrame: gap.end, trackIds: [gap.trackId] };
    if (run(ctx, [{ name: "extract", args }]).ok) ctx.setSelection(emptySelection());
    return true;
  }
  const range = usableRange(ctx.marks());
  const trackIds = targetedTracks(ctx);
  if (!range || trackIds.length === 0) return false;
  if (doc.clipsInRange(range.inFrame, range.outFrame, trackIds).length > 0) return false;
  if (run(ctx, [{ name: "extract", args: { ...range, trackIds } }, clearMarks]).ok) ctx.scrubTo(range.inFrame);
  return true;
}

export function deleteSelection(ctx: CommandContext, doc: SequenceDoc, ripple: boolean | "behavior"): void {
  if (ripple === "behavior" && closeGapOrEmptyRange(ctx, doc)) return;
  const clipIds = selectedClips(ctx, doc).map((c) => c.id);
  if (clipIds.length === 0) return;
  const rippleFlag = ripple === "behavior" ? ctx.behavior().deleteRipples : ripple;
  run(ctx, [{ name: "delete_clips", args: { clipIds, ripple: rippleFlag } }], "quiet");
}

export function closeGap(ctx: CommandContext, doc: SequenceDoc): void {
  if (!closeGapOrEmptyRange(ctx, doc)) {
    ctx.notify("Nothing to close — select a gap, or mark an empty range with I and O", "info");
  }
}

export function selectAll(ctx: CommandContext, doc: SequenceDoc): void {
  ctx.setSelection({ clipIds: doc.clips.map((c) => c.id), editPoints: [] });
}

export function nudge(ctx: CommandContext, doc: SequenceDoc, deltaFrames: 1 | -1): void {
  const clipIds = selectedClips(ctx, doc).map((c) => c.id);
  if (clipIds.length === 0) return;
  run(ctx, [{ name: "move_clips", args: { clipIds, deltaFrames, mode: "overwrite" } }], "quiet");
}

export function rippleTrimToPlayhead(ctx: CommandContext, doc: SequenceDoc, edge: "in" | "out"): void {
  const clip = firstSelectedClip(ctx, doc);
  if (!clip) return;
  const edgeFrame = edge === "in" ? clip.recStart : clip.recStart + clip.recDur;
  const args = { clipId: clip.id, edge, deltaFrames: ctx.playhead() - edgeFrame };
  run(ctx, [{ name: "ripple_trim", args }], "quiet");
}

/** Rolls every selected edit point to the playhead; the selection follows the cuts. */
export function extendEditToPlayhead(ctx: CommandContext): void {
  const points = ctx.selection().editPoints;
  if (points.length === 0) {
    ctx.notify("Select an edit point first — click a cut with the selection tool", "info");
    return;
  }
  const frame = ctx.playhead();
  const ops = points.map((p) => ({
    name: "roll_trim",
    args: { trackId: p.trackId, frame: p.frame, deltaFrames: frame - p.frame },
  }));
  if (run(ctx, ops).ok) {
    ctx.setSelection({ clipIds: [], editPoints: points.map((p) => ({ trackId: p.trackId, frame })) });
  }
}

export function blade(ctx: CommandContext, doc: SequenceDoc): void {
  const selected = selectedClips(ctx, doc);
  const trackIds = selected.length > 0 ? [...new Set(selected.map((c) => c.trackId))] : doc.unlockedTracks().map((t) => t.id);
  run(ctx, [{ name: "blade", args: { frame: ctx.playhead(), trackIds } }], "quiet");
}

export function linkToggle(ctx: CommandContext, doc: SequenceDoc): void {
  const first = firstSelectedClip(ctx, doc);
  if (!first) return;
  if (first.linkedGroupId !== null) run(ctx, [{ name: "unlink_clips", args: { clipId: first.id } }]);
  else run(ctx, [{ name: "link_clips", args: { clipIds: selectedClips(ctx, doc).map((c) => c.id) } }]);
}
