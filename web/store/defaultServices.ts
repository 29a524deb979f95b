// The implementations the store is built over when the caller names none:
// the page's media resolver, playback engines and timeline gestures.
import { createResolver } from "../media/resolver";
import { playbackServices } from "../playback/services";
import { timelineServices } from "../timeline";
import type { StoreServices } from "./services";

export function defaultStoreServices(): StoreServices {
  return {
    createResolver: (getRemoteUrl, openNative) => createResolver(getRemoteUrl, openNative),
    ...playbackServices,
    ...timelineServices,
  };
}
