// The workspace's keys: the personality (behaviour profile and keymap) and
// the user's key overrides, read from this machine at start, taken from the
// account when it has them, and kept on both when the user changes them.
import { createSignal, type Accessor } from "solid-js";
import { DEFAULT_PROFILE_ID } from "../commands/behavior";
import { shortcutLabel } from "../commands/display";
import { KEY_OVERRIDES_STORAGE_KEY, KEYMAP_STORAGE_KEY, storeKeyOverrides, storeProfileChoice } from "../commands/keymapPrefs";
import { effectiveBindings, parseKeyOverrides, type KeyOverrides } from "../commands/overrides";
import { timelineCommands } from "../commands/registry";
import type { PlatformStyle } from "../commands/display";
import type { NleStore } from "../store/types";
import { readStorage, readStorageJson, writeStorage, writeStorageJson } from "../storage/storage";
import type { PrefsFetch } from "./settings/accountPrefs";

const PREFS_STORAGE = { readStorage, writeStorage, readStorageJson, writeStorageJson };

/** What the account's preferences change of the keys: a personality other than the current one, and overrides when it has any. */
export function accountKeyChanges(
  data: { timelineKeymap?: unknown; timelineKeyOverrides?: unknown },
  currentProfileId: string,
): { profile?: string; overrides?: KeyOverrides } {
  const changes: { profile?: string; overrides?: KeyOverrides } = {};
  if (typeof data.timelineKeymap === "string" && data.timelineKeymap !== currentProfileId) changes.profile = data.timelineKeymap;
  if ("timelineKeyOverrides" in data) changes.overrides = parseKeyOverrides(data.timelineKeyOverrides);
  return changes;
}

export interface WorkspaceKeys {
  overrides: Accessor<KeyOverrides>;
  /** The command handlers, by command id. */
  handlers: Record<string, () => void>;
  bindings(): ReturnType<typeof effectiveBindings>;
  shortcut(commandId: string): string;
  setProfile(id: string): void;
  setOverrides(next: KeyOverrides): void;
  /** The account's preferences, once read. */
  adoptAccount(data: { timelineKeymap?: unknown; timelineKeyOverrides?: unknown }): void;
}

export function createWorkspaceKeys(store: NleStore, fetchPrefs: PrefsFetch, platform: Accessor<PlatformStyle>): WorkspaceKeys {
  store.setProfile(readStorage(KEYMAP_STORAGE_KEY, null) ?? DEFAULT_PROFILE_ID);
  const [overrides, setOverridesSignal] = createSignal<KeyOverrides>(
    parseKeyOverrides(readStorageJson<unknown>(KEY_OVERRIDES_STORAGE_KEY, {})),
  );
  const handlers: Record<string, () => void> = {};
  for (const command of timelineCommands) handlers[command.id] = () => store.dispatch(command.id);

  return {
    overrides,
    handlers,
    bindings: () => effectiveBindings(store.profile().id, overrides()),
    shortcut: (commandId) => shortcutLabel(store.profile().id, commandId, platform(), overrides()),
    setProfile(id) {
      store.setProfile(id);
      storeProfileChoice(PREFS_STORAGE, fetchPrefs, id);
    },
    setOverrides(next) {
      setOverridesSignal(next);
      storeKeyOverrides(PREFS_STORAGE, fetchPrefs, next);
    },
    adoptAccount(data) {
      const changes = accountKeyChanges(data, store.profile().id);
      if (changes.profile !== undefined) {
        store.setProfile(changes.profile);
        writeStorage(KEYMAP_STORAGE_KEY, changes.profile);
      }
      if (changes.overrides !== undefined) {
        setOverridesSignal(changes.overrides);
        writeStorageJson(KEY_OVERRIDES_STORAGE_KEY, changes.overrides);
      }
    },
  };
}
