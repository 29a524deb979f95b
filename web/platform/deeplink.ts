// Deep links of the application's URL scheme, handed over by a second launch.
import { listen, type Unlisten } from "./events";
import { invoke } from "./ipc";

export const DEEP_LINK_EVENT = "deep-link://new-url";

/** Calls `handler` with the URLs of each deep link that reaches the running application. */
export function onOpenUrl(handler: (urls: string[]) => void): Promise<Unlisten> {
  return listen<string[]>(DEEP_LINK_EVENT, (m) => handler(m.payload));
}

/** The last deep link the application received, or null. */
export function getCurrent(): Promise<string[] | null> {
  return invoke("plugin:deep-link|get_current");
}
