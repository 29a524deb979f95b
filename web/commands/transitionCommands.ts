// Add Transition: a dissolve or crossfade at the selected edit point, or at
// the cut nearest the playhead, on every unlocked track of the asked kinds
// that has a cut there.
import type { SequenceDoc, TrackKind } from "../model";
import type { CommandContext } from "./context";
import { run } from "./steps";

function nearestCut(doc: SequenceDoc, trackId: string, playhead: number): number | null {
  let best: number | null = null;
  for (const c of doc.clipsOf(trackId)) {
    for (const f of [c.recStart, c.recStart + c.recDur]) {
      if (best === null || Math.abs(f - playhead) < Math.abs(best - playhead)) best = f;
    }
  }
  return best;
}

export function addTransition(ctx: CommandContext, doc: SequenceDoc, kinds: readonly TrackKind[]): void {
  const sel = ctx.selection();
  const point = sel.editPoints[0];
  const firstClip = sel.clipIds.length > 0 ? doc.clipById(sel.clipIds[0]) : null;
  const anchor = point?.trackId ?? firstClip?.trackId ?? doc.tracksOf("video")[0]?.id;
  if (anchor === undefined) return;
  const frame = point ? point.frame : nearestCut(doc, anchor, ctx.playhead());
  if (frame === null) return;
  const tracks = doc.tracks.filter(
    (t) =>
      !t.locked &&
      kinds.includes(t.kind) &&
      doc.clips.some((c) => c.trackId === t.id && (c.recStart === frame || c.recStart + c.recDur === frame)),
  );
  if (tracks.length === 0) {
    ctx.notify(kinds.length === 1 ? `No ${kinds[0]} cut at the playhead` : "No cut at the playhead", "info");
    return;
  }
  const rate = doc.settings.frameRate;
  const durFrames = Math.max(2, Math.round((rate.num / rate.den) * ctx.behavior().transitionSeconds));
  const ops = tracks.map((t) => ({
    name: "add_transition",
    args: {
      trackId: t.id,
      frame,
      kind: t.kind === "video" ? "cross-dissolve" : "audio-crossfade",
      durFrames,
    },
  }));
  if (!run(ctx, ops).ok) return;
  const after = ctx.doc();
  const lengths = tracks
    .map((t) => after.transitionAtEditPoint({ trackId: t.id, frame })?.durFrames)
    .filter((n): n is number => n !== undefined);
  const shortest = Math.min(...lengths);
  if (lengths.length > 0 && shortest < durFrames) {
    ctx.notify(`Transition added at ${shortest} frames — the clips aren't long enough for more`, "info");
  }
  ctx.setSelection({ clipIds: [], editPoints: [{ trackId: anchor, frame }] });
}
