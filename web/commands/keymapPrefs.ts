// Where the chosen personality and the key overrides are kept: the page's
// storage, and the account's preferences on the service. The workspace
// passes the storage functions and fetch; nothing here touches the DOM.
import { DEFAULT_PROFILE_ID } from "./behavior";
import { parseKeyOverrides, type KeyOverrides } from "./overrides";

export const KEYMAP_STORAGE_KEY = "tolvo-wrenly-keymap";
export const KEY_OVERRIDES_STORAGE_KEY = "tolvo-wrenly-key-overrides";
export const PREFERENCES_PATH = "/api/model-preferences";

/** The page's storage functions; they never throw and report their own failures. */
export interface PrefsStorage {
  readStorage(key: string, fallback: string | null): string | null;
  writeStorage(key: string, text: string): void;
  readStorageJson<T>(key: string, fallback: T): T;
  writeStorageJson(key: string, value: unknown): void;
}

export type PrefsFetch = (input: string, init?: RequestInit) => Promise<Response>;

export interface KeymapPrefs {
  /** As stored: an id that is not among the four stays as it is and works as premiere. */
  profileId: string;
  overrides: KeyOverrides;
}

export function loadKeymapPrefs(storage: PrefsStorage): KeymapPrefs {
  return {
    profileId: storage.readStorage(KEYMAP_STORAGE_KEY, null) ?? DEFAULT_PROFILE_ID,
    overrides: parseKeyOverrides(storage.readStorageJson<unknown>(KEY_OVERRIDES_STORAGE_KEY, {})),
  };
}

function putPreference(fetch: PrefsFetch, body: Record<string, unknown>): void {
  // The outcome is ignored: the local choice stays in force either way.
  try {
    fetch(PREFERENCES_PATH, {
      method: "PUT",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    }).catch(() => {});
  } catch {
    // A fetch that throws at once is as good as a failed request.
  }
}

/** After `setProfile`: keep the id locally and on the account. */
export function storeProfileChoice(storage: PrefsStorage, fetch: PrefsFetch, id: string): void {
  storage.writeStorage(KEYMAP_STORAGE_KEY, id);
  putPreference(fetch, { timelineKeymap: id });
}

export function storeKeyOverrides(storage: PrefsStorage, fetch: PrefsFetch, overrides: KeyOverrides): void {
  storage.writeStorageJson(KEY_OVERRIDES_STORAGE_KEY, overrides);
  putPreference(fetch, { timelineKeyOverrides: overrides });
}

/** What the account's preferences change, already stored locally; nothing is sent back. */
export interface ServedKeymapPrefs {
  profileId?: string;
  overrides?: KeyOverrides;
}

/** Reads the GET answer's data: a new profile id, and the overrides whenever the key is present. */
export function adoptServedKeymapPrefs(storage: PrefsStorage, data: unknown, currentProfileId: string): ServedKeymapPrefs {
  const out: ServedKeymapPrefs = {};
  if (typeof data !== "object" || data === null) return out;
  const d = data as Record<string, unknown>;
  if (typeof d.timelineKeymap === "string" && d.timelineKeymap !== currentProfileId) {
    out.profileId = d.timelineKeymap;
    storage.writeStorage(KEYMAP_STORAGE_KEY, d.timelineKeymap);
  }
  if ("timelineKeyOverrides" in d) {
    out.overrides = parseKeyOverrides(d.timelineKeyOverrides);
    storage.writeStorageJson(KEY_OVERRIDES_STORAGE_KEY, out.overrides);
  }
  return out;
}

/**
 * GETs the account's preferences: the answer's data object ({} when a
 * successful answer has none), or null for any failure, silently.
 */
export async function fetchServedPreferences(fetch: PrefsFetch): Promise<Record<string, unknown> | null> {
  try {
    const response = await fetch(PREFERENCES_PATH, { method: "GET" });
    if (!response.ok) return null;
    const body = (await response.json()) as { data?: unknown } | null;
    const data = body && typeof body === "object" ? body.data : undefined;
    return data && typeof data === "object" && !Array.isArray(data) ? (data as Record<string, unknown>) : {};
  } catch {
    return null;
  }
}
