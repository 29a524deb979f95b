// What the media subsystem gives the editor store's services.
import type { MediaServices } from "./ports";
import { probeOffThread } from "./probeOffThread";
import { createResolver } from "./resolver";

export const mediaStoreServices: MediaServices = {
  createResolver: (getRemoteUrl, openNative) => createResolver(getRemoteUrl, openNative),
  probeMedia: (bytes) => probeOffThread(bytes),
};
