// The workspace's keys: the personality (behaviour profile and keymap) and
// the user's key overrides, read from this machine at start, taken from the
// account when it has them, and kept on both when the user changes them.
import { createSignal, type Accessor } from "solid-js";
import { shortcutLabel } from "../commands/display";
import { adoptServedKeymapPrefs, loadKeymapPrefs, storeKeyOverrides, storeProfileChoice } from "../commands/keymapPrefs";
import { effectiveBindings, type KeyOverrides } from "../commands/overrides";
import { timelineCommands } from "../commands/registry";
import type { PlatformStyle } from "../commands/display";
import type { NleStore } from "../store/types";
import { readStorage, readStorageJson, writeStorage, writeStorageJson } from "../storage/storage";
import type { PrefsFetch } from "./settings/accountPrefs";

const PREFS_STORAGE = { readStorage, writeStorage, readStorageJson, writeStorageJson };

export interface WorkspaceKeys {
  overrides: Accessor<KeyOverrides>;
  /** The command handlers, by command id. */
  handlers: Record<string, () => void>;
  bindings(): ReturnType<typeof effectiveBindings>;
  shortcut(commandId: string): string;
  setProfile(id: string): void;
  setOverrides(next: KeyOverrides): void;
  /** The account's preferences, once read. */
  adoptAccount(data: Record<string, unknown>): void;
}

export function createWorkspaceKeys(store: NleStore, fetchPrefs: PrefsFetch, platform: Accessor<PlatformStyle>): WorkspaceKeys {
  const saved = loadKeymapPrefs(PREFS_STORAGE);
  store.setProfile(saved.profileId);
  const [overrides, setOverridesSignal] = createSignal<KeyOverrides>(saved.overrides);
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
      const served = adoptServedKeymapPrefs(PREFS_STORAGE, data, store.profile().id);
      if (served.profileId !== undefined) store.setProfile(served.profileId);
      if (served.overrides !== undefined) setOverridesSignal(served.overrides);
    },
  };
}
