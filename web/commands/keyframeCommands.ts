// Keyframe commands on the selected clips: add or remove at the playhead,
// step to the next or previous keyframe, clear.
import { channelKeyframes, channelValueAt, hasKeyframes, KEYFRAME_CHANNELS, type SequenceDoc } from "../model";
import type { EditOp } from "../ops";
import type { CommandContext } from "./context";
import { KEYFRAME_CHANNEL_BY_ROLE, run, selectedClips } from "./steps";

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
    else
      run(
        ctx,
        animated.map((c) => ({ name: "clear_keyframes", args: { clipId: c.id } })),
      );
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
