// Commands the source monitor answers while it has the focus and an asset.
// Its marks change directly: they are not part of the sequence's undo.
import { clearMarkIn, clearMarkOut, setMarkIn, setMarkOut, type Marks } from "../model";
import type { CommandContext } from "./context";
import { captureSourceRange } from "./sourceEdits";
import { nextShuttleRate } from "./steps";

type SourceAction = (ctx: CommandContext) => void;

function setSourceMarks(ctx: CommandContext, change: (marks: Marks, playhead: number) => Marks): void {
  const src = ctx.source;
  const now = src.marks();
  const next = change(now, src.playhead());
  if (next.inFrame !== now.inFrame || next.outFrame !== now.outFrame) src.setMarks(next);
}

function copyToClipboard(ctx: CommandContext): void {
  const payload = captureSourceRange(ctx);
  if (payload) ctx.setClipboard(payload);
}

const sourceActions: Record<string, SourceAction> = {
  "timeline:play-pause": (ctx) => ctx.source.togglePlay(),
  "timeline:play-forward": (ctx) => ctx.source.shuttle(nextShuttleRate(ctx.behavior().shuttleRates, ctx.source.playRate(), 1)),
  "timeline:play-reverse": (ctx) => ctx.source.shuttle(nextShuttleRate(ctx.behavior().shuttleRates, ctx.source.playRate(), -1)),
  "timeline:stop": (ctx) => {
    if (ctx.source.playing()) ctx.source.togglePlay();
  },
  "timeline:prev-clip": (ctx) => ctx.source.scrubTo(ctx.source.playhead() - 1),
  "timeline:step-back": (ctx) => ctx.source.scrubTo(ctx.source.playhead() - 1),
  "timeline:next-clip": (ctx) => ctx.source.scrubTo(ctx.source.playhead() + 1),
  "timeline:step-forward": (ctx) => ctx.source.scrubTo(ctx.source.playhead() + 1),
  "timeline:go-to-start": (ctx) => ctx.source.scrubTo(0),
  "timeline:go-to-end": (ctx) => ctx.source.scrubTo((ctx.source.doc()?.durationFrames() ?? 1) - 1),
  "timeline:mark-in": (ctx) => setSourceMarks(ctx, setMarkIn),
  "timeline:mark-out": (ctx) => setSourceMarks(ctx, setMarkOut),
  "timeline:clear-in": (ctx) => setSourceMarks(ctx, clearMarkIn),
  "timeline:clear-out": (ctx) => setSourceMarks(ctx, clearMarkOut),
  "timeline:clear-marks": (ctx) => setSourceMarks(ctx, () => ({ inFrame: null, outFrame: null })),
  "timeline:go-to-in": (ctx) => {
    const f = ctx.source.marks().inFrame;
    if (f !== null) ctx.source.scrubTo(f);
  },
  "timeline:go-to-out": (ctx) => {
    const f = ctx.source.marks().outFrame;
    if (f !== null) ctx.source.scrubTo(f);
  },
  "timeline:close-popup": (ctx) => ctx.source.close(),
  // Cut from the source removes nothing: the source is never edited.
  "timeline:copy-range": copyToClipboard,
  "timeline:cut-range": copyToClipboard,
};

export const sourceHandlerIds: readonly string[] = Object.keys(sourceActions);

export function dispatchSourceCommand(ctx: CommandContext, commandId: string): boolean {
  if (!Object.prototype.hasOwnProperty.call(sourceActions, commandId)) return false;
  sourceActions[commandId](ctx);
  return true;
}
