// What the media subsystem gives the editor store's services.
import type { MediaServices } from "./ports";
import { createResolver } from "./resolver";

export const mediaStoreServices: MediaServices = {
  createResolver: (getRemoteUrl, openNative) => createResolver(getRemoteUrl, openNative),
};
