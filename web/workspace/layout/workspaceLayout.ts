// The workspace's current layout: commits to the page's storage and the
// layout library, the live view kept with it, splitter drags, and the layout
// file and factory reset. No DOM here, so it tests in Node.
import { createSignal, type Accessor } from "solid-js";
import { accentOrDefault } from "../../model/accents";
import {
  clampPanelSizes,
  defaultLayout,
  LAYOUT_STORAGE_KEY,
  LAYOUTS_STORAGE_KEY,
  layoutToText,
  parseLayout,
  withView,
  type PanelId,
  type PanelSizes,
  type PanelState,
  type WorkspaceLayout,
} from "./layout";
import { createLayoutManager, type LayoutManager } from "./layoutManager";
import type { AccountLibrary } from "./layoutLibrary";
import { captureViewState, createViewRestorer, type ViewTarget } from "./viewRestorer";
import type { TimelinePrefs } from "../../store/ports";
import { reportError } from "../../telemetry/reportError";
import { readStorageJson, writeStorageJson } from "../../storage/storage";

export interface LayoutStorage {
  /** May throw: a failing read of the layout is reported by the caller. */
  getItem(key: string): string | null;
  setItem(key: string, text: string): void;
}

export interface WorkspaceLayoutDeps {
  target: ViewTarget;
  storage: LayoutStorage | null;
  put: (library: AccountLibrary) => Promise<boolean>;
  newId?: () => string;
}

export type LayoutFileLoad = { ok: true; name: string } | { ok: false; reason: "not-a-layout" | "full" };

export function newLayoutId(now = Date.now(), random: () => number = Math.random): string {
  let tail = "";
  for (let i = 0; i < 6; i++) tail += Math.floor(random() * 36).toString(36);
  return now.toString(36) + tail;
}

export function loadStoredLayout(storage: LayoutStorage | null): WorkspaceLayout {
  try {
    const text = storage?.getItem(LAYOUT_STORAGE_KEY) ?? null;
    return (text !== null ? parseLayout(text) : null) ?? defaultLayout();
  } catch (error) {
    reportError(error, { operation: "WrenlyWorkspace.loadStoredLayout" });
    return defaultLayout();
  }
}

/** The file's name less a final ".json" in any case. */
export function layoutNameFromFile(fileName: string): string {
  return fileName.replace(/\.json$/i, "");
}

export interface WorkspaceLayoutState {
  layout: Accessor<WorkspaceLayout>;
  manager: LayoutManager;
  restorer: ReturnType<typeof createViewRestorer>;
  /** The layout with the live view. */
  liveLayout: () => WorkspaceLayout;
  commit: (layout: WorkspaceLayout) => void;
  setPanel: (id: PanelId, patch: Partial<PanelState>) => void;
  togglePanel: (id: PanelId) => void;
  /** A splitter move: sizes change in memory only. */
  resize: (change: Partial<PanelSizes>) => void;
  /** A splitter release: the layout is committed once. */
  endResize: () => void;
  setAccent: (value: unknown) => void;
  setTimelinePrefs: (prefs: TimelinePrefs) => void;
  writeLocal: () => void;
  loadFile: (fileName: string, text: string) => LayoutFileLoad;
  reset: () => void;
}

export function createWorkspaceLayout(deps: WorkspaceLayoutDeps): WorkspaceLayoutState {
  const { target, storage } = deps;
  const initial = loadStoredLayout(storage);
  const [layout, setLayout] = createSignal<WorkspaceLayout>(initial);

  const writeText = (l: WorkspaceLayout) => {
    try {
      storage?.setItem(LAYOUT_STORAGE_KEY, layoutToText(l));
    } catch {
      // A full or missing storage only loses the local copy.
    }
  };
  const liveLayout = () => withView(layout(), captureViewState(target));
  const writeLocal = () => writeText(liveLayout());

  const manager = createLayoutManager(initial, {
    load: () => readStorageJson<unknown>(LAYOUTS_STORAGE_KEY, null),
    save: (record) => writeStorageJson(LAYOUTS_STORAGE_KEY, record),
    put: deps.put,
    apply: (next) => {
      setLayout(withView(next, layout().view));
      writeLocal();
    },
    newId: deps.newId ?? (() => newLayoutId()),
  });
  const restorer = createViewRestorer(target);

  const commit = (next: WorkspaceLayout) => {
    setLayout(next);
    writeLocal();
    manager.saveActive(next);
  };
  const setPanel = (id: PanelId, patch: Partial<PanelState>) => {
    const l = layout();
    commit({ ...l, panels: { ...l.panels, [id]: { ...l.panels[id], ...patch } } });
  };

  return {
    layout,
    manager,
    restorer,
    liveLayout,
    commit,
    setPanel,
    togglePanel: (id) => setPanel(id, { open: !layout().panels[id].open }),
    resize(change) {
      const l = layout();
      setLayout({ ...l, sizes: clampPanelSizes({ ...l.sizes, ...change }) });
    },
    endResize: () => commit(layout()),
    setAccent(value) {
      const accent = accentOrDefault(value);
      commit({ ...layout(), accent });
    },
    setTimelinePrefs: (prefs) => commit({ ...layout(), timeline: { ...prefs, trackHeights: { ...prefs.trackHeights } } }),
    writeLocal,
    loadFile(fileName, text) {
      const file = parseLayout(text);
      if (!file) return { ok: false, reason: "not-a-layout" };
      if (!manager.create(layoutNameFromFile(fileName), file)) return { ok: false, reason: "full" };
      restorer.restore(file.view);
      commit(file);
      return { ok: true, name: manager.activeName() };
    },
    reset() {
      commit(withView(defaultLayout(), layout().view));
    },
  };
}
