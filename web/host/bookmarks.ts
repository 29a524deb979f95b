// The page's list of file bookmarks the shell handed out: native path →
// bookmark text, oldest first. The shell restores them at start-up so that
// files picked in an earlier run stay readable.
import { reportError } from "../telemetry/reportError";
import { shellCall } from "../platform/shellCommands";

export const BOOKMARKS_KEY = "lwkwrenly-bookmarks";
export const BOOKMARK_LIMIT = 1000;

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function readBookmarks(): Record<string, string> {
  try {
    const parsed: unknown = JSON.parse(storage()?.getItem(BOOKMARKS_KEY) ?? "{}");
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, string>) : {};
  } catch {
    return {};
  }
}

export async function saveBookmarks(paths: string[]): Promise<void> {
  if (paths.length === 0) return;
  try {
    const answers: unknown[] = await shellCall("bookmark_paths", { paths });
    const list = readBookmarks();
    paths.forEach((path, i) => {
      const bookmark = answers?.[i];
      if (typeof bookmark !== "string" || bookmark === "") return;
      // Deleted and added again: it becomes the newest.
      delete list[path];
      list[path] = bookmark;
    });
    const keys = Object.keys(list);
    for (const key of keys.slice(0, Math.max(0, keys.length - BOOKMARK_LIMIT))) delete list[key];
    storage()?.setItem(BOOKMARKS_KEY, JSON.stringify(list));
  } catch (error) {
    reportError(error, { operation: "wrenly.bookmarks.save", severity: "warning", metadata: { files: String(paths.length) } });
  }
}

export async function restoreSavedBookmarks(): Promise<void> {
  const bookmarks = Object.values(readBookmarks());
  if (bookmarks.length === 0) return;
  try {
    await shellCall("restore_bookmarks", { bookmarks });
  } catch (error) {
    reportError(error, {
      operation: "wrenly.bookmarks.restore",
      severity: "warning",
      metadata: { files: String(bookmarks.length) },
    });
  }
}
