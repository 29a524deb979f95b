// What the media subsystem gives the editor store's services.
import type { StoreServices } from "../store/services";
import { createResolver } from "./resolver";

export const mediaStoreServices: Pick<StoreServices, "createResolver"> = {
  createResolver: (getRemoteUrl, openNative) => createResolver(getRemoteUrl, openNative),
};
