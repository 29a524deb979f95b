// The workspace's layout library on the account's preferences. The GET that
// reads them is the keymap's (fetchServedPreferences).
import { PREFERENCES_PATH, type PrefsFetch } from "../../commands/keymapPrefs";
import type { AccountLibrary } from "../layout/layoutLibrary";

export type { PrefsFetch };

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
