// The registry of named edit operations, assembled here and only here, in
// its fixed order. Each operation module exports its spec; add an operation
// by importing it and putting it in its place in `editOps`.
import type { EditOpSpec } from "./spec";
import { overwriteOp } from "./placement/overwrite";
import { insertOp } from "./placement/insert";
import { liftOp } from "./placement/lift";
import { extractOp } from "./placement/extract";
import { pasteOp } from "./placement/paste";
import { deleteClipsOp } from "./placement/deleteClips";
import { bladeOp } from "./placement/blade";
import { rippleTrimOp } from "./trim/rippleTrim";
import { resizeTrimOp } from "./trim/resizeTrim";
import { rollTrimOp } from "./trim/rollTrim";
import { slipOp } from "./trim/slip";
import { slideOp } from "./trim/slide";
import { setClipSpeedOp } from "./trim/setClipSpeed";
import { fitToFillOp } from "./placement/fitToFill";
import { moveClipsOp } from "./trim/moveClips";

export const editOps: readonly EditOpSpec[] = Object.freeze([
  overwriteOp,
  insertOp,
  liftOp,
  extractOp,
  pasteOp,
  deleteClipsOp,
  bladeOp,
  rippleTrimOp,
  resizeTrimOp,
  rollTrimOp,
  slipOp,
  slideOp,
  setClipSpeedOp,
  fitToFillOp,
  moveClipsOp,
  // add_transition … set_clip_transform, add_deliverable … clear_deliverable_overrides,
  // set_keyframe … unlink_clips, add_track … set_start_timecode follow here in that order.
]);

export const editOpsByName: ReadonlyMap<string, EditOpSpec> = new Map(editOps.map((op) => [op.name, op]));

export const editOpNames: readonly string[] = Object.freeze(editOps.map((op) => op.name));
