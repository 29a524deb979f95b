// Public API of the timeline view.
export * from "./geometry";
export * from "./prefs";
export * from "./zoom";
export * from "./filmstrip";
export * from "./scrubBar";
export * from "./gestures";
export * from "./timelineDraw";
export * from "./drops";
export { TimelineCanvas, BLADE_CURSOR, pointerMods } from "./TimelineCanvas";
export { TrackHeaders, TRACK_HEADER_WIDTH_PX } from "./TrackHeaders";
export { TransportControls, type TransportControlsProps } from "./TransportControls";
export { SourceScrubBar } from "./SourceScrubBar";

import type { TimelineServices } from "./serviceTypes";
import { createTimelineGestures } from "./gestures";
import { defaultTimelinePrefs } from "./prefs";

/** The timeline's share of the store's services. */
export const timelineServices: TimelineServices = {
  createGestures: createTimelineGestures,
  defaultTimelinePrefs,
};
