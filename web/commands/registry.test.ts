import { describe, expect, it } from "vitest";
import {
  COMMAND_CATEGORIES,
  commandById,
  commandsByCategory,
  isTimelineCommand,
  readOnlyRefusedCommands,
  timelineCommands,
} from "./registry";

// The whole table as the keymap editor lists it: id | label | kind | description.
const expected = `
Zoom
zoom-in | Zoom In | navigate | Zoom in on the timeline.
zoom-out | Zoom Out | navigate | Zoom out of the timeline.
zoom-to-fit | Zoom to Fit | navigate | Fit the whole sequence to the viewport.
Navigation
prev-clip | Previous Clip | navigate | Move focus to the previous clip.
next-clip | Next Clip | navigate | Move focus to the next clip.
prev-track | Previous Track | navigate | Move focus to the track above.
next-track | Next Track | navigate | Move focus to the track below.
go-to-start | Go to Start | navigate | Move the playhead to the start of the sequence.
go-to-end | Go to End | navigate | Move the playhead to the end of the sequence.
prev-edit | Previous Edit Point | navigate | Jump the playhead to the previous cut on the targeted tracks.
next-edit | Next Edit Point | navigate | Jump the playhead to the next cut on the targeted tracks.
match-frame | Match Frame | act | Load the clip under the playhead into the source monitor with its range marked.
next-keyframe | Next Keyframe | navigate | Move the playhead to the selected clip's next keyframe.
prev-keyframe | Previous Keyframe | navigate | Move the playhead to the selected clip's previous keyframe.
step-back | Step Back 1 Frame | navigate | Move the playhead one frame earlier.
step-forward | Step Forward 1 Frame | navigate | Move the playhead one frame later.
Playback
play-pause | Play / Pause | navigate | Toggle playback.
play-forward | Play Forward | navigate | Shuttle forward (J-K-L).
play-reverse | Play Reverse | navigate | Shuttle backward (J-K-L).
stop | Stop | navigate | Stop playback (J-K-L).
Marks
mark-in | Mark In | act | Set the sequence in point at the playhead.
mark-out | Mark Out | act | Set the sequence out point at the playhead.
clear-in | Clear In | act | Clear the sequence in point.
clear-out | Clear Out | act | Clear the sequence out point.
clear-marks | Clear In & Out | act | Clear both sequence marks.
go-to-in | Go to In | navigate | Move the playhead to the in point.
go-to-out | Go to Out | navigate | Move the playhead to the out point.
mark-clip | Mark Clip | act | Set in/out from the selected clip (or the clip at the playhead).
mark-selection | Mark Selection | act | Set in/out spanning the selected clips.
Editing
lift-range | Lift | act | Clear the marked range on targeted tracks, leaving a gap.
extract-range | Extract | act | Clear the marked range on targeted tracks and close the gap.
copy-range | Copy Range | act | Copy the marked range on targeted tracks to the editor clipboard.
cut-range | Cut Range | act | Copy the marked range to the editor clipboard, then extract it (gap closes).
paste | Paste | act | Insert the clipboard at the playhead, rippling later clips right.
insert-edit | Insert Edit | act | Insert the source clip at the in point (or playhead), rippling later clips.
overwrite-edit | Overwrite Edit | act | Overwrite the source clip at the in point (or playhead).
append-at-end | Append at End | act | Place the source clip at the end of the sequence (marks and playhead are ignored).
fit-to-fill | Fit to Fill | act | Fill the marked sequence range with the marked source range, retimed to land exactly.
extend-edit | Extend Edit | act | Roll the selected edit point to the playhead.
open-clip | Open Clip | act | Open the focused clip in the clip editor.
close-popup | Close Editor | act | Close the clip editor / popup.
delete-keyframe | Delete Keyframe | act | Delete the selected keyframe.
toggle-keyframe | Add / Remove Keyframe | act | Pin the selected clip's level (audio) or opacity (video) at the playhead — or remove the keyframe already there.
clear-keyframes | Clear Animation | act | Remove every keyframe from the selected clips; they keep rendering at their static value.
blade | Blade / Add Edit | act | Cut the clip at the playhead.
snapping-toggle | Toggle Snapping | act | Toggle snapping on or off.
ripple-trim-start | Ripple Trim Start | act | Ripple-trim the clip's in point to the playhead.
ripple-trim-end | Ripple Trim End | act | Ripple-trim the clip's out point to the playhead.
undo | Undo | act | Undo the last edit.
redo | Redo | act | Redo the last undone edit.
delete | Delete Selection | act | Delete the selected clips, leaving a gap.
ripple-delete | Ripple Delete | act | Delete the selected clips and close the gap.
close-gap | Close Gap | act | Close the selected gap (or the marked range when it holds no clips), rippling everything after it left.
select-all | Select All | act | Select every clip in the sequence.
deselect | Deselect All | act | Clear the selection.
nudge-left | Nudge Left | act | Move the selected clips one frame earlier.
nudge-right | Nudge Right | act | Move the selected clips one frame later.
select-tool | Selection Tool | act | Switch to the selection tool.
blade-tool | Blade Tool | act | Switch to the blade tool.
trim-tool | Trim Tool | act | Switch to the trim tool — edge drags ripple, body drags slip (Shift slides).
position-tool | Position Tool | act | Switch to the position tool — drags overwrite and leave gaps (FCP's magnetism opt-out).
segment-mode-splice | Segment Mode: Extract/Splice | act | Toggle Avid's yellow segment mode — drags extract from the origin and splice at the landing.
segment-mode-lift | Segment Mode: Lift/Overwrite | act | Toggle Avid's red segment mode — drags lift a gap behind and overwrite at the landing.
add-transition | Add Transition | act | Add the default transition at the nearest cut — a dissolve on video and a crossfade on audio, wherever the cut lines up.
add-video-transition | Add Video Transition | act | Add the default cross-dissolve at the nearest cut, video tracks only.
add-audio-transition | Add Audio Transition | act | Add the default crossfade at the nearest cut, audio tracks only.
link-toggle | Link / Unlink | act | Link the selected clips or dissolve their group.
Markers
add-marker | Add Marker | act | Add a marker at the playhead.
next-marker | Next Marker | navigate | Move the playhead to the next marker.
prev-marker | Previous Marker | navigate | Move the playhead to the previous marker.
edit-marker | Edit Marker | act | Rename or recolor the marker at the playhead.
delete-marker | Delete Marker | act | Delete the marker at the playhead.
clear-markers | Clear All Markers | act | Delete every marker in the sequence.
`;

function expectedRows() {
  const rows: { id: string; label: string; category: string; kind: string; description: string }[] = [];
  let category = "";
  for (const line of expected.trim().split("\n")) {
    if (!line.includes("|")) {
      category = line;
      continue;
    }
    const [name, label, kind, description] = line.split(" | ");
    rows.push({ id: `timeline:${name}`, label, category, kind, description });
  }
  return rows;
}

describe("timeline command registry", () => {
  it("holds the 73 commands with their labels, categories, kinds and descriptions, in order", () => {
    expect(timelineCommands.map((c) => ({ ...c }))).toEqual(expectedRows());
    expect(timelineCommands).toHaveLength(73);
    expect(timelineCommands.filter((c) => c.kind === "navigate")).toHaveLength(23);
    expect(timelineCommands.filter((c) => c.kind === "act")).toHaveLength(50);
    expect(new Set(timelineCommands.map((c) => c.id)).size).toBe(73);
  });

  it("groups by category in category order and looks ids up", () => {
    expect(COMMAND_CATEGORIES).toEqual(["Zoom", "Navigation", "Playback", "Marks", "Editing", "Markers"]);
    const groups = commandsByCategory();
    expect(groups.map((g) => [g.category, g.commands.length])).toEqual([
      ["Zoom", 3],
      ["Navigation", 13],
      ["Playback", 4],
      ["Marks", 9],
      ["Editing", 38],
      ["Markers", 6],
    ]);
    expect(groups.flatMap((g) => g.commands)).toEqual([...timelineCommands]);
    expect(commandById("timeline:paste")?.label).toBe("Paste");
    expect(commandById("timeline:nope")).toBeUndefined();
    expect(isTimelineCommand("timeline:undo")).toBe(true);
    expect(isTimelineCommand("timeline:")).toBe(false);
    expect(isTimelineCommand(42)).toBe(false);
  });

  it("refuses 42 act commands while read-only, keeping the eight that change no sequence", () => {
    expect(readOnlyRefusedCommands.size).toBe(42);
    const allowedActs = timelineCommands.filter((c) => c.kind === "act" && !readOnlyRefusedCommands.has(c.id));
    expect(allowedActs.map((c) => c.id).sort()).toEqual(
      [
        "timeline:match-frame",
        "timeline:copy-range",
        "timeline:open-clip",
        "timeline:close-popup",
        "timeline:snapping-toggle",
        "timeline:select-all",
        "timeline:deselect",
        "timeline:select-tool",
      ].sort(),
    );
    for (const c of timelineCommands) if (c.kind === "navigate") expect(readOnlyRefusedCommands.has(c.id)).toBe(false);
  });
});
