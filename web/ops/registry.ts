// The registry of named edit operations, assembled here and only here, in
// its fixed order. Each operation module exports its EditOpSpec; add an operation
// by importing it and putting it in its place in `editOps`.
import type { EditOpSpec } from "./editOpSpec";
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
import {
  addTransitionOp,
  removeTransitionOp,
  setTransitionAlignmentOp,
  setTransitionDurationOp,
  setTransitionFadeShapeOp,
} from "./transitions";
import { setClipColorOp, setClipGainOp, setClipOpacityOp, setClipTransformOp } from "./attributes";
import {
  addDeliverableOp,
  clearDeliverableOverridesOp,
  duplicateDeliverableOp,
  removeDeliverableOp,
  renameDeliverableOp,
  setDeliverableFormatOp,
  setDeliverableOverrideOp,
} from "./deliverableOps";
import {
  clearKeyframesOp,
  moveKeyframeOp,
  removeKeyframeOp,
  setKeyframeInterpolationOp,
  setKeyframeOp,
  writeAutomationOp,
} from "./keyframeOps";
import { linkClipsOp, unlinkClipsOp } from "./links";
import { addTrackOp, removeTrackOp, renameTrackOp, setTrackStateOp } from "./trackOps";
import { addMarkerOp, clearMarkersOp, moveMarkerOp, removeMarkerOp, setMarksOp, updateMarkerOp } from "./markerOps";
import { registerMediaOp, setSequenceRateOp, setSequenceSizeOp, setStartTimecodeOp } from "./sequenceSettings";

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
  addTransitionOp,
  setTransitionFadeShapeOp,
  setTransitionAlignmentOp,
  setTransitionDurationOp,
  removeTransitionOp,
  setClipColorOp,
  setClipOpacityOp,
  setClipTransformOp,
  addDeliverableOp,
  removeDeliverableOp,
  renameDeliverableOp,
  setDeliverableFormatOp,
  duplicateDeliverableOp,
  setDeliverableOverrideOp,
  clearDeliverableOverridesOp,
  setKeyframeOp,
  writeAutomationOp,
  removeKeyframeOp,
  moveKeyframeOp,
  setKeyframeInterpolationOp,
  clearKeyframesOp,
  setClipGainOp,
  linkClipsOp,
  unlinkClipsOp,
  addTrackOp,
  removeTrackOp,
  setTrackStateOp,
  renameTrackOp,
  setMarksOp,
  addMarkerOp,
  removeMarkerOp,
  moveMarkerOp,
  updateMarkerOp,
  clearMarkersOp,
  registerMediaOp,
  setSequenceSizeOp,
  setSequenceRateOp,
  setStartTimecodeOp,
]);

export const editOpsByName: ReadonlyMap<string, EditOpSpec> = new Map(editOps.map((op) => [op.name, op]));

export const editOpNames: readonly string[] = Object.freeze(editOps.map((op) => op.name));
