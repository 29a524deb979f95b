import { describe, expect, it } from "vitest";
import { z } from "zod";
import { editOpNames, editOps, editOpsByName } from "./registry";
import { runOps } from "./testing/opCase";

// name → its arguments ("?" marks an optional one or one with a default).
const ARGUMENTS: [string, string][] = [
  ["overwrite", "trackId mediaId ref? recStart recDur srcIn label? audio?"],
  ["insert", "trackId mediaId ref? recStart recDur srcIn label? audio?"],
  ["lift", "inFrame outFrame trackIds"],
  ["extract", "inFrame outFrame trackIds"],
  ["paste", "atFrame payload"],
  ["delete_clips", "clipIds ripple?"],
  ["blade", "frame trackIds"],
  ["ripple_trim", "clipId edge deltaFrames"],
  ["resize_trim", "clipId edge deltaFrames"],
  ["roll_trim", "trackId frame deltaFrames"],
  ["slip", "clipId deltaFrames"],
  ["slide", "clipId deltaFrames"],
  ["set_clip_speed", "clipId speed ripple?"],
  ["fit_to_fill", "trackId mediaId ref? recStart recDur srcIn label? audio? srcFrames reverse?"],
  ["move_clips", "clipIds deltaFrames targetTrackId? mode"],
  ["add_transition", "trackId frame kind durFrames alignment? fadeShape?"],
  ["set_transition_fade_shape", "transitionId fadeShape"],
  ["set_transition_alignment", "transitionId alignment"],
  ["set_transition_duration", "transitionId durFrames"],
  ["remove_transition", "transitionId"],
  ["set_clip_color", "clipId grade"],
  ["set_clip_opacity", "clipId opacity"],
  ["set_clip_transform", "clipId transform"],
  ["add_deliverable", "name kind? audio? width? height? fit? bitrate?"],
  ["remove_deliverable", "deliverableId"],
  ["rename_deliverable", "deliverableId name"],
  ["set_deliverable_format", "deliverableId width? height? fit? bitrate? audio?"],
  ["duplicate_deliverable", "deliverableId name?"],
  ["set_deliverable_override", "deliverableId clipId transform? opacity?"],
  ["clear_deliverable_overrides", "deliverableId"],
  ["set_keyframe", "clipId channel offset value interp? bezier?"],
  ["write_automation", "clipId channel points tolerance?"],
  ["remove_keyframe", "clipId channel keyframeId"],
  ["move_keyframe", "clipId channel keyframeId offset? value?"],
  ["set_keyframe_interpolation", "clipId channel keyframeId interp bezier?"],
  ["clear_keyframes", "clipId channel?"],
  ["set_clip_gain", "clipId gainDb"],
  ["link_clips", "clipIds"],
  ["unlink_clips", "clipId"],
  ["add_track", "kind name?"],
  ["remove_track", "trackId"],
  ["set_track_state", "trackId muted? solo? locked?"],
  ["rename_track", "trackId name"],
  ["set_marks", "inFrame outFrame"],
  ["add_marker", "frame label? color?"],
  ["remove_marker", "markerId"],
  ["move_marker", "markerId frame"],
  ["update_marker", "markerId label? color?"],
  ["clear_markers", ""],
  ["register_media", "mediaId ref"],
  ["set_sequence_size", "width height"],
  ["set_sequence_rate", "frameRate dropFrame?"],
  ["set_start_timecode", "startTcFrames"],
];

const ALL_NAMES =
  "overwrite, insert, lift, extract, paste, delete_clips, blade, ripple_trim, resize_trim, roll_trim, slip, slide, " +
  "set_clip_speed, fit_to_fill, move_clips, add_transition, set_transition_fade_shape, set_transition_alignment, " +
  "set_transition_duration, remove_transition, set_clip_color, set_clip_opacity, set_clip_transform, add_deliverable, " +
  "remove_deliverable, rename_deliverable, set_deliverable_format, duplicate_deliverable, set_deliverable_override, " +
  "clear_deliverable_overrides, set_keyframe, write_automation, remove_keyframe, move_keyframe, " +
  "set_keyframe_interpolation, clear_keyframes, set_clip_gain, link_clips, unlink_clips, add_track, remove_track, " +
  "set_track_state, rename_track, set_marks, add_marker, remove_marker, move_marker, update_marker, clear_markers, " +
  "register_media, set_sequence_size, set_sequence_rate, set_start_timecode";

function argumentsOf(schema: z.ZodTypeAny): string {
  expect(schema).toBeInstanceOf(z.ZodObject);
  const shape = (schema as z.AnyZodObject).shape as Record<string, z.ZodTypeAny>;
  return Object.entries(shape)
    .map(([key, s]) => (s.isOptional() ? `${key}?` : key))
    .join(" ");
}

describe("the registry", () => {
  it("holds the 53 operations in their fixed order", () => {
    expect(editOpNames.join(", ")).toBe(ALL_NAMES);
    expect(editOps).toHaveLength(53);
    expect(editOps.map((op) => op.name)).toEqual(ARGUMENTS.map(([name]) => name));
    for (const op of editOps) expect(editOpsByName.get(op.name)).toBe(op);
  });

  it.each(ARGUMENTS)("%s: its input schema takes %j", (name, args) => {
    expect(argumentsOf(editOpsByName.get(name)!.inputSchema)).toBe(args);
  });

  it("every description is one to five sentences for a reader who calls the operation by name", () => {
    for (const op of editOps) {
      const sentences = op.description.split(/(?<=[.!?])\s+(?=[A-Z`"])/);
      expect(sentences.length, op.name).toBeGreaterThanOrEqual(1);
      expect(sentences.length, `${op.name}: ${op.description}`).toBeLessThanOrEqual(5);
      expect(op.description.trim(), op.name).toBe(op.description);
      expect(op.description.length, op.name).toBeGreaterThan(30);
    }
    expect(editOpsByName.get("fit_to_fill")!.description).toBe(
      "Place srcFrames of source into EXACTLY recDur frames of timeline, at whatever speed makes it land — the answer to 'I have a four-second hole and a six-second shot'. The speed is derived from the two frame counts as an exact ratio, so the frame lock holds. reverse=true fills it backwards. Overwrites the destination range, like a normal overwrite edit.",
    );
  });

  it("an unknown operation is refused with every known name", () => {
    const run = runOps({
      doc: "V1: A0-10",
      ops: [
        { name: "add_transition", args: { trackId: "V1", frame: 10, kind: "cross-dissolve", durFrames: 4 } },
        { name: "nudge", args: {} },
      ],
    });
    expect(run.batch).toEqual({
      ok: false,
      failedIndex: 1,
      failure: { ok: false, code: "BAD_ARGS", message: `unknown op "nudge" — known: ${ALL_NAMES}` },
      results: [{ ok: true, changed: ["na"] }],
    });
  });
});

describe("bad arguments are BAD_ARGS in the validator's words", () => {
  const cases: [string, unknown, string][] = [
    [
      "add_transition",
      { trackId: "V1", frame: 10, kind: "wipe", durFrames: 1 },
      "kind: Invalid enum value. Expected 'cross-dissolve' | 'audio-crossfade', received 'wipe'; durFrames: Number must be greater than or equal to 2",
    ],
    ["set_transition_alignment", { transitionId: "" }, "transitionId: String must contain at least 1 character(s); alignment: Required"],
    ["set_clip_color", { clipId: "A" }, "grade: Required"],
    ["set_clip_color", { clipId: "A", grade: { exposure: "1" } }, "grade.exposure: Expected number, received string"],
    ["set_clip_opacity", { clipId: "A", opacity: Number.NaN }, "opacity: Expected number, received nan"],
    [
      "set_clip_transform",
      { clipId: "A", transform: { fit: "stretch" } },
      "transform.fit: Invalid enum value. Expected 'letterbox' | 'crop', received 'stretch'",
    ],
    [
      "add_deliverable",
      { name: "V", width: 1080.5, bitrate: "fast" },
      "width: Expected integer, received float; bitrate: Expected number, received string",
    ],
    ["set_deliverable_format", { deliverableId: "d", audio: { channels: 6 } }, "audio.channels: Invalid input"],
    [
      "set_keyframe",
      { clipId: "A", channel: "volume", offset: 1.5, value: 0 },
      "channel: Invalid enum value. Expected 'opacity' | 'scaleX' | 'scaleY' | 'positionX' | 'positionY' | 'rotation' | 'anchorX' | 'anchorY' | 'cropLeft' | 'cropRight' | 'cropTop' | 'cropBottom' | 'gainDb', received 'volume'; offset: Expected integer, received float",
    ],
    [
      "write_automation",
      { clipId: "a", channel: "gainDb", points: [], tolerance: 0 },
      "points: Array must contain at least 1 element(s); tolerance: Number must be greater than 0",
    ],
    ["write_automation", { clipId: "a", channel: "gainDb", points: [{ offset: 0 }] }, "points.0.value: Required"],
    [
      "set_keyframe_interpolation",
      { clipId: "A", channel: "opacity", keyframeId: "k", interp: "bezier", bezier: { x1: 0 } },
      "bezier.y1: Required; bezier.x2: Required; bezier.y2: Required",
    ],
    ["link_clips", { clipIds: ["A"] }, "clipIds: Array must contain at least 2 element(s)"],
    ["add_track", { kind: "midi" }, "kind: Invalid enum value. Expected 'video' | 'audio', received 'midi'"],
    ["set_track_state", { trackId: "V1", muted: "yes" }, "muted: Expected boolean, received string"],
    ["set_marks", { outFrame: -1 }, "inFrame: Required; outFrame: Number must be greater than or equal to 0"],
    ["add_marker", { frame: 1, color: 16777215 }, "color: Expected string, received number"],
    ["clear_markers", undefined, ": Required"],
    [
      "register_media",
      { mediaId: "m", ref: { kind: "file", id: "x" } },
      "ref.kind: Invalid enum value. Expected 'take' | 'projectMedia' | 'local', received 'file'",
    ],
    ["set_sequence_size", { width: 1920 }, "height: Required"],
    [
      "set_sequence_rate",
      { frameRate: { num: 0, den: 1 }, dropFrame: 1 },
      "frameRate.num: Number must be greater than or equal to 1; dropFrame: Expected boolean, received number",
    ],
    ["set_start_timecode", { startTcFrames: -5 }, "startTcFrames: Number must be greater than or equal to 0"],
  ];
  it.each(cases)("%s %j", (name, args, issues) => {
    const run = runOps({ doc: "V1: A0-10; A1: a0-10", ops: [{ name, args }] });
    expect(run.batch).toEqual({
      ok: false,
      failedIndex: 0,
      failure: { ok: false, code: "BAD_ARGS", message: `op "${name}": ${issues}` },
      results: [],
    });
  });
});
