// The implementations the store is built over when the caller names none:
// the page's media resolver, playback engines and timeline gestures. The
// timeline's view components stay out, so the store loads in plain Node.
import { playbackServices } from "../playback/playbackServices";
import { createTimelineGestures } from "../timeline/gestures";
import { defaultTimelinePrefs } from "../timeline/prefs";
import { mediaStoreServices } from "../media/mediaServices";
import type { StoreServices } from "./ports";

export function defaultStoreServices(): StoreServices {
  return {
    ...mediaStoreServices,
    ...playbackServices,
    createGestures: createTimelineGestures,
    defaultTimelinePrefs,
  };
}
