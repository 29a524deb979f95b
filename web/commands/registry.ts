// The registry of timeline commands: every shortcut, toolbar button and
// panel action names one of these ids.

export const COMMAND_CATEGORIES = ["Zoom", "Navigation", "Playback", "Marks", "Editing", "Markers"] as const;
export type CommandCategory = (typeof COMMAND_CATEGORIES)[number];

/** "navigate" never changes the sequence; pop-out windows run those on their own copy. */
export type CommandKind = "navigate" | "act";

export interface TimelineCommand {
  id: string;
  label: string;
  category: CommandCategory;
  kind: CommandKind;
  description: string;
}

type Row = [name: string, label: string, kind: CommandKind, description: string];

const N: CommandKind = "navigate";
const A: CommandKind = "act";

const rows: Record<CommandCategory, Row[]> = {
  Zoom: [
    ["zoom-in", "Zoom In", N, "Zoom in on the timeline."],
    ["zoom-out", "Zoom Out", N, "Zoom out of the timeline."],
    ["zoom-to-fit", "Zoom to Fit", N, "Fit the whole sequence to the viewport."],
  ],
  Navigation: [
    // The two clip commands step the playhead one frame (timelineHandler.ts);
    // their descriptions keep the product's wording.
    ["prev-clip", "Previous Clip", N, "Move focus to the previous clip."],
    ["next-clip", "Next Clip", N, "Move focus to the next clip."],
    ["prev-track", "Previous Track", N, "Move focus to the track above."],
    ["next-track", "Next Track", N, "Move focus to the track below."],
    ["go-to-start", "Go to Start", N, "Move the playhead to the start of the sequence."],
    ["go-to-end", "Go to End", N, "Move the playhead to the end of the sequence."],
    ["prev-edit", "Previous Edit Point", N, "Jump the playhead to the previous cut on the targeted tracks."],
    ["next-edit", "Next Edit Point", N, "Jump the playhead to the next cut on the targeted tracks."],
    ["match-frame", "Match Frame", A, "Load the clip under the playhead into the source monitor with its range marked."],
    ["next-keyframe", "Next Keyframe", N, "Move the playhead to the selected clip's next keyframe."],
    ["prev-keyframe", "Previous Keyframe", N, "Move the playhead to the selected clip's previous keyframe."],
    ["step-back", "Step Back 1 Frame", N, "Move the playhead one frame earlier."],
    ["step-forward", "Step Forward 1 Frame", N, "Move the playhead one frame later."],
  ],
  Playback: [
    ["play-pause", "Play / Pause", N, "Toggle playback."],
    ["play-forward", "Play Forward", N, "Shuttle forward (J-K-L)."],
    ["play-reverse", "Play Reverse", N, "Shuttle backward (J-K-L)."],
    ["stop", "Stop", N, "Stop playback (J-K-L)."],
  ],
  Marks: [
    ["mark-in", "Mark In", A, "Set the sequence in point at the playhead."],
    ["mark-out", "Mark Out", A, "Set the sequence out point at the playhead."],
    ["clear-in", "Clear In", A, "Clear the sequence in point."],
    ["clear-out", "Clear Out", A, "Clear the sequence out point."],
    ["clear-marks", "Clear In & Out", A, "Clear both sequence marks."],
    ["go-to-in", "Go to In", N, "Move the playhead to the in point."],
    ["go-to-out", "Go to Out", N, "Move the playhead to the out point."],
    ["mark-clip", "Mark Clip", A, "Set in/out from the selected clip (or the clip at the playhead)."],
    ["mark-selection", "Mark Selection", A, "Set in/out spanning the selected clips."],
  ],
  Editing: [
    ["lift-range", "Lift", A, "Clear the marked range on targeted tracks, leaving a gap."],
    ["extract-range", "Extract", A, "Clear the marked range on targeted tracks and close the gap."],
    ["copy-range", "Copy Range", A, "Copy the marked range on targeted tracks to the editor clipboard."],
    ["cut-range", "Cut Range", A, "Copy the marked range to the editor clipboard, then extract it (gap closes)."],
    ["paste", "Paste", A, "Insert the clipboard at the playhead, rippling later clips right."],
    ["insert-edit", "Insert Edit", A, "Insert the source clip at the in point (or playhead), rippling later clips."],
    ["overwrite-edit", "Overwrite Edit", A, "Overwrite the source clip at the in point (or playhead)."],
    ["append-at-end", "Append at End", A, "Place the source clip at the end of the sequence (marks and playhead are ignored)."],
    ["fit-to-fill", "Fit to Fill", A, "Fill the marked sequence range with the marked source range, retimed to land exactly."],
    ["extend-edit", "Extend Edit", A, "Roll the selected edit point to the playhead."],
    ["open-clip", "Open Clip", A, "Open the focused clip in the clip editor."],
    ["close-popup", "Close Editor", A, "Close the clip editor / popup."],
    ["delete-keyframe", "Delete Keyframe", A, "Delete the selected keyframe."],
    [
      "toggle-keyframe",
      "Add / Remove Keyframe",
      A,
      "Pin the selected clip's level (audio) or opacity (video) at the playhead — or remove the keyframe already there.",
    ],
    ["clear-keyframes", "Clear Animation", A, "Remove every keyframe from the selected clips; they keep rendering at their static value."],
    ["blade", "Blade / Add Edit", A, "Cut the clip at the playhead."],
    ["snapping-toggle", "Toggle Snapping", A, "Toggle snapping on or off."],
    ["ripple-trim-start", "Ripple Trim Start", A, "Ripple-trim the clip's in point to the playhead."],
    ["ripple-trim-end", "Ripple Trim End", A, "Ripple-trim the clip's out point to the playhead."],
    ["undo", "Undo", A, "Undo the last edit."],
    ["redo", "Redo", A, "Redo the last undone edit."],
    ["delete", "Delete Selection", A, "Delete the selected clips, leaving a gap."],
    ["ripple-delete", "Ripple Delete", A, "Delete the selected clips and close the gap."],
    [
      "close-gap",
      "Close Gap",
      A,
      "Close the selected gap (or the marked range when it holds no clips), rippling everything after it left.",
    ],
    ["select-all", "Select All", A, "Select every clip in the sequence."],
    ["deselect", "Deselect All", A, "Clear the selection."],
    ["nudge-left", "Nudge Left", A, "Move the selected clips one frame earlier."],
    ["nudge-right", "Nudge Right", A, "Move the selected clips one frame later."],
    ["select-tool", "Selection Tool", A, "Switch to the selection tool."],
    ["blade-tool", "Blade Tool", A, "Switch to the blade tool."],
    ["trim-tool", "Trim Tool", A, "Switch to the trim tool — edge drags ripple, body drags slip (Shift slides)."],
    ["position-tool", "Position Tool", A, "Switch to the position tool — drags overwrite and leave gaps (FCP's magnetism opt-out)."],
    [
      "segment-mode-splice",
      "Segment Mode: Extract/Splice",
      A,
      "Toggle Avid's yellow segment mode — drags extract from the origin and splice at the landing.",
    ],
    [
      "segment-mode-lift",
      "Segment Mode: Lift/Overwrite",
      A,
      "Toggle Avid's red segment mode — drags lift a gap behind and overwrite at the landing.",
    ],
    [
      "add-transition",
      "Add Transition",
      A,
      "Add the default transition at the nearest cut — a dissolve on video and a crossfade on audio, wherever the cut lines up.",
    ],
    ["add-video-transition", "Add Video Transition", A, "Add the default cross-dissolve at the nearest cut, video tracks only."],
    ["add-audio-transition", "Add Audio Transition", A, "Add the default crossfade at the nearest cut, audio tracks only."],
    ["link-toggle", "Link / Unlink", A, "Link the selected clips or dissolve their group."],
  ],
  Markers: [
    ["add-marker", "Add Marker", A, "Add a marker at the playhead."],
    ["next-marker", "Next Marker", N, "Move the playhead to the next marker."],
    ["prev-marker", "Previous Marker", N, "Move the playhead to the previous marker."],
    ["edit-marker", "Edit Marker", A, "Rename or recolor the marker at the playhead."],
    ["delete-marker", "Delete Marker", A, "Delete the marker at the playhead."],
    ["clear-markers", "Clear All Markers", A, "Delete every marker in the sequence."],
  ],
};

export const timelineCommands: readonly TimelineCommand[] = Object.freeze(
  COMMAND_CATEGORIES.flatMap((category) =>
    rows[category].map(([name, label, kind, description]) => Object.freeze({ id: `timeline:${name}`, label, category, kind, description })),
  ),
);

const byId: ReadonlyMap<string, TimelineCommand> = new Map(timelineCommands.map((c) => [c.id, c]));

export function commandById(id: string): TimelineCommand | undefined {
  return byId.get(id);
}

export function isTimelineCommand(id: unknown): id is string {
  return typeof id === "string" && byId.has(id);
}

export function commandsByCategory(): { category: CommandCategory; commands: TimelineCommand[] }[] {
  return COMMAND_CATEGORIES.map((category) => ({
    category,
    commands: timelineCommands.filter((c) => c.category === category),
  })).filter((g) => g.commands.length > 0);
}

/** "act" commands that stay available on a read-only sequence: they change no document. */
const allowedWhileReadOnly = new Set([
  "timeline:match-frame",
  "timeline:copy-range",
  "timeline:open-clip",
  "timeline:close-popup",
  "timeline:snapping-toggle",
  "timeline:select-all",
  "timeline:deselect",
  "timeline:select-tool",
]);

export const readOnlyRefusedCommands: ReadonlySet<string> = new Set(
  timelineCommands.filter((c) => c.kind === "act" && !allowedWhileReadOnly.has(c.id)).map((c) => c.id),
);
