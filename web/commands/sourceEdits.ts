// Placing media from the source monitor (or the bin) on the timeline, and
// copying the source's marked range to the editor clipboard.
import { mediaFrameCount, recordFramesForSource, resolvePlacement, sourceFrameAt, type MediaRef, type PoolMedia } from "../model";
import type { ClipboardPayload } from "../ops";
import type { CommandContext } from "./context";
import { run } from "./steps";

export interface SourcePlacementInput {
  assetId: string;
  media: PoolMedia;
  label: string;
  srcIn: number;
  /** Exclusive; null is the end of the media. */
  srcOutExcl: number | null;
  /** The monitor has the asset open with a mark set. */
  sourceMarked: boolean;
  trackId: string;
  role: "video" | "audio";
  /** Where the linked audio clip goes, when one is wanted. */
  audioTrackId: string | null;
}

export interface ResolvedPlacement {
  recStart: number;
  recDur: number;
  srcIn: number;
}

const NO_TARGET_MESSAGE = "No target track — click a track's header strip to target it";

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : "";
}

/** The source range the monitor's marks give, when it shows this asset. */
function sourceRange(ctx: CommandContext, assetId: string, media: PoolMedia) {
  const src = ctx.source;
  const doc = src.assetId() === assetId ? src.doc() : null;
  const clip = doc?.clips[0];
  if (!doc || !clip) return { srcIn: 0, srcOutExcl: null, marked: false };
  const marks = src.marks();
  const at = (frame: number) => sourceFrameAt(clip, media, doc.settings, frame - clip.recStart);
  return {
    srcIn: marks.inFrame !== null ? at(marks.inFrame) : 0,
    srcOutExcl: marks.outFrame !== null ? at(marks.outFrame) + 1 : null,
    marked: marks.inFrame !== null || marks.outFrame !== null,
  };
}

interface Targets {
  trackId: string;
  role: "video" | "audio";
  audioTrackId: string | null;
}

function targetsFor(ctx: CommandContext, media: PoolMedia): Targets | null {
  const t = ctx.targetTracks();
  if (media.info.hasVideo && t.video !== null) {
    return { trackId: t.video, role: "video", audioTrackId: media.info.hasAudio && t.audio !== null ? t.audio : null };
  }
  if (media.info.hasAudio && t.audio !== null) return { trackId: t.audio, role: "audio", audioTrackId: null };
  return null;
}

export function sourcePlacement(ctx: CommandContext): SourcePlacementInput | undefined {
  const assetId = ctx.source.assetId() ?? ctx.selectedBinId();
  if (assetId === null) {
    ctx.notify("Open a clip in the source monitor (or select one in the bin) first", "info");
    return undefined;
  }
  const label = ctx.labelOf(assetId);
  const media = ctx.pool.get(assetId);
  if (label === null || !media) {
    ctx.notify("That media is not loaded", "error");
    return undefined;
  }
  const range = sourceRange(ctx, assetId, media);
  const targets = targetsFor(ctx, media);
  if (!targets) {
    ctx.notify(NO_TARGET_MESSAGE, "info");
    return undefined;
  }
  return {
    assetId,
    media,
    label,
    srcIn: range.srcIn,
    srcOutExcl: range.srcOutExcl,
    sourceMarked: range.marked,
    ...targets,
  };
}

function localRef(input: SourcePlacementInput): MediaRef {
  return { kind: "local", id: input.assetId, info: input.media.info, ptsTable: input.media.ptsTable };
}

function placementArgs(input: SourcePlacementInput, placed: ResolvedPlacement): Record<string, unknown> {
  const args: Record<string, unknown> = {
    trackId: input.trackId,
    mediaId: input.assetId,
    ref: localRef(input),
    recStart: placed.recStart,
    recDur: placed.recDur,
    srcIn: placed.srcIn,
    label: input.label,
  };
  if (input.audioTrackId !== null) args.audio = { trackId: input.audioTrackId };
  return args;
}

function afterPlacement(ctx: CommandContext, endFrame: number): void {
  ctx.fitIfOverflow();
  ctx.scrubTo(endFrame);
  ctx.setFocusedPanel("timeline");
}

export function placeSourceClip(
  ctx: CommandContext,
  opName: "insert" | "overwrite",
  input: SourcePlacementInput,
  placed: ResolvedPlacement,
): void {
  const result = run(ctx, [{ name: opName, args: placementArgs(input, placed) }]);
  if (result.ok) afterPlacement(ctx, placed.recStart + placed.recDur);
}

// Time functions raise for media they cannot map frame-exactly (a variable
// rate without its time table); that reaches the user as an error toast.
function guarded(ctx: CommandContext, fallback: string, body: () => void): void {
  try {
    body();
  } catch (error) {
    ctx.notify(messageOf(error) || fallback, "error");
  }
}

function placeResolved(
  ctx: CommandContext,
  opName: "insert" | "overwrite",
  input: SourcePlacementInput,
  seqIn: number | null,
  seqOutExcl: number | null,
): void {
  const placed = resolvePlacement({
    media: input.media,
    settings: ctx.doc().settings,
    seqIn,
    seqOutExcl,
    srcIn: input.srcIn,
    srcOutExcl: input.srcOutExcl,
  });
  if ("error" in placed) ctx.notify(placed.error, "error");
  else placeSourceClip(ctx, opName, input, placed);
}

// The playhead never passes the last frame, so there it stands for the
// sequence end (as go-to-end leaves it): a second placement after a clip
// that ended the sequence follows it instead of splitting off its last frame.
function placementAtPlayhead(ctx: CommandContext): number {
  const length = ctx.doc().durationFrames();
  const playhead = ctx.playhead();
  return length > 0 && playhead >= length - 1 ? length : playhead;
}

/** Insert or overwrite at the in mark (or playhead); an out mark alone back-times the clip. */
export function threePointEdit(ctx: CommandContext, opName: "insert" | "overwrite"): void {
  guarded(ctx, "Could not place the source clip", () => {
    const input = sourcePlacement(ctx);
    if (!input) return;
    const marks = ctx.marks();
    const seqIn = marks.inFrame ?? (marks.outFrame !== null ? null : placementAtPlayhead(ctx));
    const useOut = marks.outFrame !== null && (!input.sourceMarked || seqIn === null);
    placeResolved(ctx, opName, input, seqIn, useOut ? marks.outFrame! + 1 : null);
  });
}

export function appendAtEnd(ctx: CommandContext): void {
  guarded(ctx, "Could not place the source clip", () => {
    const input = sourcePlacement(ctx);
    if (input) placeResolved(ctx, "overwrite", input, ctx.doc().durationFrames(), null);
  });
}

export function fitToFill(ctx: CommandContext): void {
  guarded(ctx, "Could not place the source clip", () => {
    const input = sourcePlacement(ctx);
    if (!input) return;
    const marks = ctx.marks();
    const start = marks.inFrame ?? ctx.playhead();
    if (marks.outFrame === null || marks.outFrame + 1 <= start) {
      ctx.notify("Mark a range on the sequence first — fit to fill needs a hole to fill", "info");
      return;
    }
    const end = marks.outFrame + 1;
    const srcFrames = (input.srcOutExcl ?? mediaFrameCount(input.media)) - input.srcIn;
    if (srcFrames < 1) {
      ctx.notify("Mark a range in the source first — fit to fill needs something to fit", "info");
      return;
    }
    const args = { ...placementArgs(input, { recStart: start, recDur: end - start, srcIn: input.srcIn }), srcFrames };
    const result = run(ctx, [{ name: "fit_to_fill", args }]);
    if (result.ok) afterPlacement(ctx, end);
  });
}

export function captureSourceRange(ctx: CommandContext): ClipboardPayload | undefined {
  try {
    const assetId = ctx.source.assetId();
    const media = assetId === null ? null : ctx.pool.get(assetId);
    if (assetId === null || !ctx.source.doc() || !media) return undefined;
    const range = sourceRange(ctx, assetId, media);
    const end = range.srcOutExcl ?? mediaFrameCount(media);
    const length = recordFramesForSource(media, ctx.doc().settings, range.srcIn, end);
    if (length < 1) {
      ctx.notify("The source range is empty", "info");
      return undefined;
    }
    const targets = targetsFor(ctx, media);
    if (!targets) {
      ctx.notify(NO_TARGET_MESSAGE, "info");
      return undefined;
    }
    const linked = targets.audioTrackId !== null;
    const clip = (trackId: string, role: "video" | "audio") => ({
      trackId,
      mediaId: assetId,
      role,
      offset: 0,
      recDur: length,
      srcIn: range.srcIn,
      linkedGroupId: linked ? "source-av" : null,
      gainDb: 0,
      opacity: 1,
      color: null,
      transform: null,
      keyframes: null,
      speed: null,
      label: ctx.labelOf(assetId) ?? "",
    });
    const clips = [clip(targets.trackId, targets.role)];
    if (linked) clips.push(clip(targets.audioTrackId!, "audio"));
    return {
      lengthFrames: length,
      clips,
      refs: { [assetId]: { kind: "local", id: assetId, info: media.info, ptsTable: media.ptsTable } },
    };
  } catch (error) {
    ctx.notify(messageOf(error) || "Could not copy the source range", "error");
    return undefined;
  }
}
