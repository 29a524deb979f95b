// The account's preferences on the service, as the workspace reads and
// writes them.
import { PREFERENCES_PATH } from "../../commands/keymapPrefs";
import type { AccountLibrary } from "../layout/layoutLibrary";

export type PrefsFetch = (input: string, init?: RequestInit) => Promise<Response>;

/** The GET's data object, or null for an error or a refusal (the sync then stops). */
export async function readAccountPrefs(fetch: PrefsFetch): Promise<Record<string, unknown> | null> {
  try {
    const response = await fetch(PREFERENCES_PATH, { method: "GET" });
    if (!response.ok) return null;
    const body = (await response.json()) as { data?: unknown } | null;
    const data = body && typeof body === "object" ? body.data : undefined;
    return data && typeof data === "object" ? (data as Record<string, unknown>) : {};
  } catch {
    return null;
  }
}

/** Sends the library; true when the service accepted it. Kept alive past the page. */
export async function putAccountLayouts(fetch: PrefsFetch, library: AccountLibrary): Promise<boolean> {
  try {
    const response = await fetch(PREFERENCES_PATH, {
      method: "PUT",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ wrenlyLayouts: library }),
      keepalive: true,
    });
    return response.ok;
  } catch {
    return false;
  }
}
