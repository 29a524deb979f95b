// The implementations the store is built over when the caller names none.
// Each entry is replaced by the real module of its subsystem; until one is
// there, the store works without that capability and says so when asked.
import { playbackServices } from "../playback/services";
import { createTimelineGestures } from "../timeline/gestures";
import { defaultTimelinePrefs } from "../timeline/prefs";
import { mediaStoreServices } from "../media/mediaServices";
import type { StoreServices } from "./services";

export function defaultStoreServices(): StoreServices {
  return {
    ...mediaStoreServices,
    ...playbackServices,
    createGestures: createTimelineGestures,
    defaultTimelinePrefs,
  };
}
