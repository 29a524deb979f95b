// Editing commands for transitions at the nearest cut, keyframes of the
// selected clips and markers at the playhead.
import {
  channelKeyframes,
  channelValueAt,
  hasKeyframes,
  KEYFRAME_CHANNELS,
  markerAt,
  type SequenceDoc,
  type TrackKind,
} from "../model";
import type { EditOp } from "../ops";
import type { CommandContext } from "./context";
import { KEYFRAME_CHANNEL_BY_ROLE, run, selectedClips } from "./steps";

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

export function runKeyframeCommand(ctx: CommandContext, doc: SequenceDoc, commandId: string): void {
  const clips = selectedClips(ctx, doc);
  if (clips.length === 0) {
    ctx.notify("Select a clip first — keyframes belong to a clip, not to the timeline", "info");
    return;
  }
  const playhead = ctx.playhead();
  if (commandId === "timeline:clear-keyframes") {
    const animated = clips.filter((c) => hasKeyframes(c));
    if (animated.length === 0) ctx.notify("Nothing animated in the selection", "info");
    else run(ctx, animated.map((c) => ({ name: "clear_keyframes", args: { clipId: c.id } })));
    return;
  }
  if (commandId === "timeline:next-keyframe" || commandId === "timeline:prev-keyframe") {
    const frames = new Set<number>();
    for (const c of clips) {
      for (const ch of KEYFRAME_CHANNELS) {
        for (const k of channelKeyframes(c, ch) ?? []) if (c.recStart + k.offset >= 0) frames.add(c.recStart + k.offset);
      }
    }
    const next = commandId === "timeline:next-keyframe";
    const candidates = [...frames].filter((f) => (next ? f > playhead : f < playhead));
    if (candidates.length === 0) {
      ctx.notify(next ? "No keyframe after the playhead" : "No keyframe before the playhead", "info");
      return;
    }
    ctx.scrubTo(next ? Math.min(...candidates) : Math.max(...candidates));
    return;
  }
  // Add / Remove Keyframe on every selected clip under the playhead.
  const ops: EditOp[] = [];
  for (const c of clips) {
    const offset = playhead - c.recStart;
    if (offset < 0 || offset >= c.recDur) continue;
    const channel = KEYFRAME_CHANNEL_BY_ROLE[c.role];
    const existing = channelKeyframes(c, channel)?.find((k) => k.offset === offset);
    if (existing) ops.push({ name: "remove_keyframe", args: { clipId: c.id, channel, keyframeId: existing.id } });
    else ops.push({ name: "set_keyframe", args: { clipId: c.id, channel, offset, value: channelValueAt(c, channel, offset) } });
  }
  if (ops.length === 0) {
    ctx.notify("Park the playhead over the selected clip first", "info");
    return;
  }
  run(ctx, ops);
}

export function addMarker(ctx: CommandContext): void {
  run(ctx, [{ name: "add_marker", args: { frame: ctx.playhead() } }], "quiet");
}

export function markerAtPlayhead(ctx: CommandContext, doc: SequenceDoc, action: "edit" | "delete"): void {
  const marker = markerAt(doc.markers, ctx.playhead());
  if (!marker) {
    ctx.notify("No marker at the playhead", "info");
    return;
  }
  if (action === "edit") ctx.editMarker(marker.id);
  else run(ctx, [{ name: "remove_marker", args: { markerId: marker.id } }], "quiet");
}

export function clearMarkers(ctx: CommandContext): void {
  run(ctx, [{ name: "clear_markers", args: {} }], "info");
}
