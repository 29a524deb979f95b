// What the media subsystem gives the editor store's services.
import type { MediaServices } from "./resolverTypes";
import { probeMedia } from "./probeMedia";
import { createResolver } from "./resolver";

export const mediaStoreServices: MediaServices = {
  createResolver: (getRemoteUrl, openNative) => createResolver(getRemoteUrl, openNative),
  probeMedia: (bytes) => probeMedia(bytes),
};
