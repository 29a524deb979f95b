// Handing URLs and files to the system.
import { invoke } from "./ipc";

/** Opens an http(s), mailto or tel URL with the system's default handler. */
export function openUrl(url: string | URL): Promise<void> {
  return invoke("plugin:opener|open_url", { url: String(url) });
}

/** Shows the file(s) in the system's file manager. */
export function revealItemInDir(paths: string | string[]): Promise<void> {
  return invoke("plugin:opener|reveal_item_in_dir", { paths: typeof paths === "string" ? [paths] : paths });
}
