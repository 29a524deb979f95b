// Keeps the layout library: locally at once, on the account one second after
// the last change, and only once the account's own library has been read.
import { createSignal, type Accessor } from "solid-js";
import type { WorkspaceLayout } from "./layout";
import {
  activeLayoutEntry,
  addLayout,
  adoptAccountLibrary,
  DEFAULT_LAYOUT_ID,
  DEFAULT_LAYOUT_NAME,
  libraryForAccount,
  normalizeLibrary,
  removeLayout,
  renameLayout,
  saveIntoActive,
  switchLayout,
  type AccountLibrary,
  type LayoutLibrary,
  type StoredLibrary,
} from "./layoutLibrary";
import { DEFAULT_VIEW_STATE, withView } from "./layout";

export const LAYOUT_PUSH_MS = 1_000;

export interface LayoutManagerOptions {
  load: () => unknown;
  save: (record: StoredLibrary) => void;
  put: (library: AccountLibrary) => Promise<boolean>;
  apply: (layout: WorkspaceLayout) => void;
  newId: () => string;
}

export interface LayoutManager {
  library: Accessor<LayoutLibrary>;
  activeName: () => string;
  saveActive: (layout: WorkspaceLayout) => void;
  switchTo: (id: string) => void;
  create: (name: string, layout: WorkspaceLayout) => boolean;
  rename: (id: string, name: string) => void;
  remove: (id: string) => void;
  adoptAccount: (accountValue: unknown) => void;
  flush: () => void;
  /** Stops the push timer (the workspace went away). */
  dispose: () => void;
}

function readStored(value: unknown): { library: LayoutLibrary; unsynced: boolean } | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as { library?: unknown; unsynced?: unknown };
  const library = normalizeLibrary(v.library);
  return library ? { library, unsynced: v.unsynced === true } : null;
}

export function createLayoutManager(initialLayout: WorkspaceLayout, options: LayoutManagerOptions): LayoutManager {
  const stored = readStored(options.load());
  const fresh = (): LayoutLibrary => ({
    active: DEFAULT_LAYOUT_ID,
    layouts: [{ id: DEFAULT_LAYOUT_ID, name: DEFAULT_LAYOUT_NAME, layout: withView(initialLayout, DEFAULT_VIEW_STATE) }],
  });
  const [library, setLibrary] = createSignal<LayoutLibrary>(stored?.library ?? fresh());
  let unsynced = stored?.unsynced ?? false;
  let adopted = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const save = () => options.save({ library: libraryForAccount(library()), unsynced });
  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const flush = () => {
    stopTimer();
    if (!adopted || !unsynced) return;
    const sent = library();
    let answer: Promise<boolean>;
    try {
      answer = options.put(libraryForAccount(sent));
    } catch {
      return;
    }
    answer.then(
      (ok) => {
        // A newer library stays unsynced; its own timer sends it.
        if (ok && library() === sent) {
          unsynced = false;
          save();
        }
      },
      () => {},
    );
  };

  const commit = (next: LayoutLibrary) => {
    if (next === library()) return;
    setLibrary(next);
    unsynced = true;
    save();
    stopTimer();
    timer = setTimeout(flush, LAYOUT_PUSH_MS);
  };

  return {
    library,
    activeName: () => activeLayoutEntry(library()).name,
    saveActive: (layout) => commit(saveIntoActive(library(), layout)),
    switchTo(id) {
      const next = switchLayout(library(), id);
      if (next === library()) return;
      commit(next);
      options.apply(activeLayoutEntry(next).layout);
    },
    create(name, layout) {
      const next = addLayout(library(), name, layout, options.newId());
      if (!next) return false;
      commit(next);
      return true;
    },
    rename: (id, name) => commit(renameLayout(library(), id, name)),
    remove(id) {
      const wasActive = activeLayoutEntry(library()).id === id;
      const next = removeLayout(library(), id);
      if (next === library()) return;
      commit(next);
      if (wasActive) options.apply(activeLayoutEntry(next).layout);
    },
    adoptAccount(accountValue) {
      adopted = true;
      const result = adoptAccountLibrary({ library: library(), unsynced }, accountValue);
      if (result.adopt) {
        setLibrary(result.library);
        unsynced = false;
        save();
        options.apply(activeLayoutEntry(result.library).layout);
        return;
      }
      unsynced = true;
      save();
      flush();
    },
    flush,
    dispose: stopTimer,
  };
}
