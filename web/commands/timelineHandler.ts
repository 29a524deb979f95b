// The timeline handler: every command on the open sequence. Transport, view
// and marks are here; the editing families live in their own modules.
import {
  clearMarkIn,
  clearMarkOut,
  emptySelection,
  marksAroundClips,
  nextMarker,
  prevMarker,
  setMarkIn,
  setMarkOut,
  type SequenceDoc,
} from "../model";
import type { CommandContext, Tool } from "./context";
import {
  blade,
  closeGap,
  copyOrCut,
  deleteSelection,
  extendEditToPlayhead,
  liftOrExtract,
  linkToggle,
  nudge,
  paste,
  rippleTrimToPlayhead,
  selectAll,
} from "./editing";
import { appendAtEnd, fitToFill, threePointEdit } from "./sourceEdits";
import { applySequenceMarks, nextShuttleRate, selectedClips, targetedTracks, topClipAt } from "./steps";
import { runKeyframeCommand } from "./keyframeCommands";
import { addMarker, clearMarkers, markerAtPlayhead } from "./markerCommands";
import { addTransition } from "./transitionCommands";

const ZOOM_STEP = 1.4;

function stop(ctx: CommandContext): void {
  if (!ctx.playing()) return;
  ctx.togglePlay();
  // Stopping with the trim tool on a selected cut rolls it to where playback ended.
  if (ctx.tool() === "trim" && ctx.selection().editPoints.length > 0 && !ctx.readOnly()) extendEditToPlayhead(ctx);
}

function jumpToEdit(ctx: CommandContext, doc: SequenceDoc, direction: 1 | -1): void {
  const targeted = targetedTracks(ctx);
  const tracks = new Set(targeted.length > 0 ? targeted : doc.tracks.map((t) => t.id));
  const candidates = [0, doc.durationFrames()];
  for (const c of doc.clips) if (tracks.has(c.trackId)) candidates.push(c.recStart, c.recStart + c.recDur);
  const playhead = ctx.playhead();
  const ahead = candidates.filter((f) => (direction > 0 ? f > playhead : f < playhead));
  if (ahead.length === 0) return;
  ctx.scrubTo(direction > 0 ? Math.min(...ahead) : Math.max(...ahead));
}

/** Moves the video target up (+1) or down (−1) the stack of video tracks. */
function stepVideoTarget(ctx: CommandContext, doc: SequenceDoc, step: 1 | -1): void {
  const video = doc.tracksOf("video");
  if (video.length === 0) return;
  const targets = ctx.targetTracks();
  const p = video.findIndex((t) => t.id === targets.video);
  const next = p < 0 ? 0 : Math.min(video.length - 1, Math.max(0, p + step));
  if (p >= 0 && next === p) return;
  ctx.setTargetTracks({ video: video[next].id, audio: targets.audio });
}

function zoomToFit(ctx: CommandContext, doc: SequenceDoc): void {
  const d = Math.max(1, doc.durationFrames());
  ctx.setZoom(ctx.viewportWidth() / (d * 1.05));
  ctx.setScrollFrame(0);
}

function markClips(ctx: CommandContext, doc: SequenceDoc, fallbackToPlayhead: boolean): void {
  let clips = selectedClips(ctx, doc);
  if (clips.length === 0 && fallbackToPlayhead) {
    const c = topClipAt(doc, ctx.playhead());
    if (c) clips = [c];
  }
  const marks = marksAroundClips(clips);
  if (marks) applySequenceMarks(ctx, marks);
}

function matchFrame(ctx: CommandContext, doc: SequenceDoc): void {
  const id = ctx.selection().clipIds[0];
  const clip = (id !== undefined ? doc.clipById(id) : null) ?? topClipAt(doc, ctx.playhead());
  if (!clip) ctx.notify("No clip at the playhead", "info");
  else ctx.matchFrame(clip.id);
}

function toggleTool(ctx: CommandContext, tool: Tool): void {
  ctx.setTool(ctx.tool() === tool ? "select" : tool);
}

type Action = (ctx: CommandContext, doc: SequenceDoc) => void;

const actions: Record<string, Action> = {
  "timeline:play-pause": (ctx) => ctx.togglePlay(),
  "timeline:play-forward": (ctx) => ctx.shuttle(nextShuttleRate(ctx.behavior().shuttleRates, ctx.playRate(), 1)),
  "timeline:play-reverse": (ctx) => ctx.shuttle(nextShuttleRate(ctx.behavior().shuttleRates, ctx.playRate(), -1)),
  "timeline:stop": stop,

  "timeline:step-back": (ctx) => ctx.scrubTo(ctx.playhead() - 1),
  // One frame, as the steps: "Previous/Next Clip" do not jump between clips.
  "timeline:prev-clip": (ctx) => ctx.scrubTo(ctx.playhead() - 1),
  "timeline:step-forward": (ctx) => ctx.scrubTo(ctx.playhead() + 1),
  "timeline:next-clip": (ctx) => ctx.scrubTo(ctx.playhead() + 1),
  "timeline:go-to-start": (ctx) => ctx.scrubTo(0),
  "timeline:go-to-end": (ctx, doc) => ctx.scrubTo(doc.durationFrames()),
  "timeline:prev-edit": (ctx, doc) => jumpToEdit(ctx, doc, -1),
  "timeline:next-edit": (ctx, doc) => jumpToEdit(ctx, doc, 1),
  "timeline:go-to-in": (ctx) => {
    const f = ctx.marks().inFrame;
    if (f !== null) ctx.scrubTo(f);
  },
  "timeline:go-to-out": (ctx) => {
    const f = ctx.marks().outFrame;
    if (f !== null) ctx.scrubTo(f);
  },
  "timeline:next-marker": (ctx, doc) => {
    const m = nextMarker(doc.markers, ctx.playhead());
    if (m) ctx.scrubTo(m.frame);
  },
  "timeline:prev-marker": (ctx, doc) => {
    const m = prevMarker(doc.markers, ctx.playhead());
    if (m) ctx.scrubTo(m.frame);
  },

  "timeline:zoom-in": (ctx) => ctx.setZoom(ctx.zoom() * ZOOM_STEP),
  "timeline:zoom-out": (ctx) => ctx.setZoom(ctx.zoom() / ZOOM_STEP),
  "timeline:zoom-to-fit": zoomToFit,
  "timeline:prev-track": (ctx, doc) => stepVideoTarget(ctx, doc, 1),
  "timeline:next-track": (ctx, doc) => stepVideoTarget(ctx, doc, -1),

  "timeline:mark-in": (ctx) => applySequenceMarks(ctx, setMarkIn(ctx.marks(), ctx.playhead())),
  "timeline:mark-out": (ctx) => applySequenceMarks(ctx, setMarkOut(ctx.marks(), ctx.playhead())),
  "timeline:clear-in": (ctx) => applySequenceMarks(ctx, clearMarkIn(ctx.marks())),
  "timeline:clear-out": (ctx) => applySequenceMarks(ctx, clearMarkOut(ctx.marks())),
  "timeline:clear-marks": (ctx) => applySequenceMarks(ctx, { inFrame: null, outFrame: null }),
  "timeline:mark-clip": (ctx, doc) => markClips(ctx, doc, true),
  "timeline:mark-selection": (ctx, doc) => markClips(ctx, doc, false),
  "timeline:match-frame": matchFrame,

  "timeline:undo": (ctx) => ctx.undo(),
  "timeline:redo": (ctx) => ctx.redo(),
  // The system has no clip editor: Open Clip does nothing, Close Editor clears the selection.
  "timeline:open-clip": () => {},
  "timeline:close-popup": (ctx) => ctx.setSelection(emptySelection()),

  "timeline:insert-edit": (ctx) => threePointEdit(ctx, "insert"),
  "timeline:overwrite-edit": (ctx) => threePointEdit(ctx, "overwrite"),
  "timeline:append-at-end": appendAtEnd,
  "timeline:fit-to-fill": fitToFill,

  "timeline:lift-range": (ctx) => liftOrExtract(ctx, "lift"),
  "timeline:extract-range": (ctx) => liftOrExtract(ctx, "extract"),
  "timeline:copy-range": (ctx, doc) => copyOrCut(ctx, doc, false),
  "timeline:cut-range": (ctx, doc) => copyOrCut(ctx, doc, true),
  "timeline:paste": paste,

  "timeline:delete": (ctx, doc) => deleteSelection(ctx, doc, "behavior"),
  "timeline:delete-keyframe": (ctx, doc) => deleteSelection(ctx, doc, "behavior"),
  "timeline:ripple-delete": (ctx, doc) => deleteSelection(ctx, doc, true),
  "timeline:close-gap": closeGap,

  "timeline:select-all": selectAll,
  "timeline:deselect": (ctx) => ctx.setSelection(emptySelection()),
  "timeline:nudge-left": (ctx, doc) => nudge(ctx, doc, -1),
  "timeline:nudge-right": (ctx, doc) => nudge(ctx, doc, 1),
  "timeline:ripple-trim-start": (ctx, doc) => rippleTrimToPlayhead(ctx, doc, "in"),
  "timeline:ripple-trim-end": (ctx, doc) => rippleTrimToPlayhead(ctx, doc, "out"),
  "timeline:extend-edit": (ctx) => extendEditToPlayhead(ctx),
  "timeline:blade": blade,
  "timeline:link-toggle": linkToggle,

  "timeline:select-tool": (ctx) => ctx.setTool("select"),
  "timeline:blade-tool": (ctx) => toggleTool(ctx, "blade"),
  "timeline:trim-tool": (ctx) => toggleTool(ctx, "trim"),
  "timeline:position-tool": (ctx) => toggleTool(ctx, "position"),
  "timeline:segment-mode-splice": (ctx) => ctx.setSegmentMode(ctx.segmentMode() === "splice" ? "off" : "splice"),
  "timeline:segment-mode-lift": (ctx) => ctx.setSegmentMode(ctx.segmentMode() === "overwrite" ? "off" : "overwrite"),
  "timeline:snapping-toggle": (ctx) => ctx.setSnapping(!ctx.snapping()),

  "timeline:add-transition": (ctx, doc) => addTransition(ctx, doc, ["video", "audio"]),
  "timeline:add-video-transition": (ctx, doc) => addTransition(ctx, doc, ["video"]),
  "timeline:add-audio-transition": (ctx, doc) => addTransition(ctx, doc, ["audio"]),

  "timeline:toggle-keyframe": (ctx, doc) => runKeyframeCommand(ctx, doc, "timeline:toggle-keyframe"),
  "timeline:clear-keyframes": (ctx, doc) => runKeyframeCommand(ctx, doc, "timeline:clear-keyframes"),
  "timeline:next-keyframe": (ctx, doc) => runKeyframeCommand(ctx, doc, "timeline:next-keyframe"),
  "timeline:prev-keyframe": (ctx, doc) => runKeyframeCommand(ctx, doc, "timeline:prev-keyframe"),

  "timeline:add-marker": addMarker,
  "timeline:edit-marker": (ctx, doc) => markerAtPlayhead(ctx, doc, "edit"),
  "timeline:delete-marker": (ctx, doc) => markerAtPlayhead(ctx, doc, "delete"),
  "timeline:clear-markers": clearMarkers,
};

/** The ids the timeline handler has an action for. */
export const timelineHandlerIds: readonly string[] = Object.keys(actions);

export function dispatchTimelineCommand(ctx: CommandContext, commandId: string): void {
  try {
    const action = Object.prototype.hasOwnProperty.call(actions, commandId) ? actions[commandId] : undefined;
    action?.(ctx, ctx.doc());
  } finally {
    ctx.onDispatched();
  }
}
