// Public API of the timeline commands, keymaps and behaviour profiles.
export * from "./registry";
export * from "./context";
export * from "./behavior";
export * from "./keymaps";
export * from "./overrides";
export * from "./keyEvents";
export * from "./display";
export { applySequenceMarks, KEYFRAME_CHANNEL_BY_ROLE, nextShuttleRate, topClipAt } from "./steps";
export { dispatchSourceCommand } from "./sourceHandler";
export { dispatchTimelineCommand } from "./timelineHandler";
export { makeDispatcher } from "./dispatcher";
export { captureSourceRange, placeSourceClip, sourcePlacement } from "./sourceEdits";
export type { ResolvedPlacement, SourcePlacementInput } from "./sourceEdits";
export { closeGapOrEmptyRange, extendEditToPlayhead } from "./editing";
export { runKeyframeCommand } from "./keyframeCommands";
export * from "./keymapPrefs";
// The SolidJS hooks (`useKeyBindings`, `usePlatform`) are in ./keyHooks, kept
// apart so this module's pure parts load without SolidJS.
