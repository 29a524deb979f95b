// A panel window's side: its store's edits go to the main window, and the
// main window's state, selection and playhead come back into it.
import { createEffect, on, onCleanup, untrack } from "solid-js";
import { commandById } from "../../commands/registry";
import type { LocalProjectStoreLike, LocalSnapshot, NleStore } from "../../store/types";
import type { EventMessage, Unlisten } from "../../platform/events";
import { DRAG_DROP_EVENT } from "../../platform/drop";
import {
  MAIN_WINDOW_LABEL,
  PANEL_EVENTS,
  SOURCE_MARK_COMMANDS,
  TRANSPORT_COMMANDS,
  panelWindowLabel,
  sameSelection,
  sourceMarkAction,
  type PanelAction,
  type PopoutPanel,
  type SelectionPayload,
  type StatePayload,
} from "./protocol";

export const PLAYHEAD_REPORT_MS = 80;

export type PanelStore = Pick<
  NleStore,
  | "runOps"
  | "toggleTargetTrack"
  | "matchClipToSource"
  | "restoreLocalProject"
  | "selection"
  | "applySelection"
  | "selectedBinId"
  | "selectBinAsset"
  | "playhead"
  | "scrubTo"
  | "dispatch"
  | "setFocusedPanel"
  | "source"
  | "pickAndImport"
  | "updateBinFolders"
  | "renameBinAsset"
  | "removeBinAssets"
  | "setBinLabelColor"
  | "importFiles"
  | "reconnectAsset"
  | "resolver"
  | "adoptMediaUrls"
>;

export interface PanelPlatform {
  listen<T>(event: string, handler: (msg: EventMessage<T>) => void): Promise<Unlisten>;
  emitTo(label: string, event: string, payload: unknown): Promise<void>;
}

/** The panel store's project: whatever the main window sent last; nothing is saved here. */
export function snapshotProject(): LocalProjectStoreLike & { set(snapshot: LocalSnapshot): void } {
  let last: LocalSnapshot | null = null;
  return {
    load: async () => last,
    save: async () => undefined,
    clear: async () => undefined,
    set: (snapshot) => (last = snapshot),
  };
}

export interface PanelLink {
  /** Runs a timeline command the way this window routes it. */
  run(command: string): void;
  /** Listeners registered and the hello sent. */
  ready: Promise<void>;
}

export function connectPanelWindow(
  store: PanelStore,
  panel: PopoutPanel,
  project: { set(snapshot: LocalSnapshot): void },
  platform: PanelPlatform,
): PanelLink {
  const label = panelWindowLabel(panel);
  const toMain = (event: string, payload: unknown) => void platform.emitTo(MAIN_WINDOW_LABEL, event, payload).catch(() => undefined);
  const action = (a: PanelAction) => toMain(PANEL_EVENTS.action, a);

  // Edits are checked against this window's copy (the same document the main
  // window has) so a refused batch is reported as refused; the main window
  // applies the real one and its next state replaces the copy.
  const localDispatch = store.dispatch;
  const localRun = store.runOps;
  store.runOps = (ops, opts) => {
    const result = localRun.call(store, ops, opts);
    if (result.ok) toMain(PANEL_EVENTS.ops, opts ? { ops, opts } : { ops });
    return result;
  };
  store.toggleTargetTrack = (trackId) => action({ action: "toggle-target", trackId });
  store.matchClipToSource = (clipId) => action({ action: "match-source", clipId });

  let applyingSelection = false;
  if (panel === "bin") {
    // The bin works on its own copy and tells the main window what changed.
    const own = { ...store };
    store.pickAndImport = async () => action({ action: "pick-import" });
    store.selectBinAsset = (assetId) => {
      own.selectBinAsset(assetId);
      if (!applyingSelection) action({ action: "bin-select", assetId, origin: label });
    };
    store.updateBinFolders = (state) => {
      own.updateBinFolders(state);
      action({ action: "bin-folders", state });
    };
    store.renameBinAsset = (assetId, name) => {
      own.renameBinAsset(assetId, name);
      action({ action: "bin-rename", assetId, label: name });
    };
    store.removeBinAssets = (assetIds) => {
      own.removeBinAssets(assetIds);
      action({ action: "bin-remove", assetIds });
    };
    store.setBinLabelColor = (assetIds, labelId) => {
      own.setBinLabelColor(assetIds, labelId);
      action({ action: "bin-label", assetIds, labelId });
    };
    // A drop's files reach this page without paths; the window's native drop
    // event carries them (below) to the main window, which imports them.
    store.importFiles = async () => undefined;
    store.reconnectAsset = async (assetId) => action({ action: "bin-reconnect", assetId });
    // The bin window shows no monitor: opening an asset is the main window's business.
    store.source.open = (assetId) => {
      action({ action: "source-open", assetId });
      return true;
    };
  }

  // ---- selection ----
  let pending: SelectionPayload | null = null;
  let lastSent = untrack(() => ({ clipIds: [...store.selection().clipIds], editPoints: [...store.selection().editPoints] }));

  const applyReceived = (sel: { clipIds: string[]; editPoints: SelectionPayload["editPoints"]; binSelectedId: string | null }) => {
    applyingSelection = true;
    try {
      store.applySelection(sel.clipIds, sel.editPoints);
      if (untrack(store.selectedBinId) !== sel.binSelectedId) store.selectBinAsset(sel.binSelectedId);
    } finally {
      applyingSelection = false;
    }
    const now = untrack(store.selection);
    lastSent = { clipIds: [...now.clipIds], editPoints: [...now.editPoints] };
    return now.clipIds.length >= sel.clipIds.length;
  };

  createEffect(
    on(store.selection, (sel) => {
      const current = { clipIds: [...sel.clipIds], editPoints: [...sel.editPoints] };
      if (applyingSelection || sameSelection(current, lastSent)) return;
      lastSent = current;
      action({ action: "apply-selection", ...current, origin: label });
    }),
  );

  // ---- playhead ----
  const reportsPlayhead = panel === "program" || panel === "timeline";
  let lastFrame = untrack(store.playhead);
  let timer: ReturnType<typeof setTimeout> | null = null;
  if (reportsPlayhead) {
    createEffect(
      on(store.playhead, (frame) => {
        if (frame === lastFrame || timer !== null) return;
        timer = setTimeout(() => {
          timer = null;
          const now = untrack(store.playhead);
          if (now === lastFrame) return;
          lastFrame = now;
          toMain(PANEL_EVENTS.playhead, { panel, frame: now });
        }, PLAYHEAD_REPORT_MS);
      }),
    );
  }

  // ---- commands ----
  function run(command: string): void {
    if (TRANSPORT_COMMANDS.has(command) && (panel === "bin" || panel === "color" || panel === "timeline")) {
      return toMain(PANEL_EVENTS.command, { panel, command });
    }
    if (commandById(command)?.kind === "navigate") return localDispatch(command);
    if (panel === "source" && SOURCE_MARK_COMMANDS.has(command)) {
      const marks = sourceMarkAction({ source: store.source, setFocusedPanel: store.setFocusedPanel, dispatch: localDispatch }, command);
      if (marks) return action(marks);
    }
    toMain(PANEL_EVENTS.command, { panel, command });
  }

  // ---- from the main window ----
  let stateChain: Promise<void> = Promise.resolve();
  const onState = (payload: StatePayload) => {
    project.set(payload.snapshot);
    // Service media resolve through the main window's addresses.
    if (payload.mediaUrls && typeof payload.mediaUrls === "object") store.adoptMediaUrls(payload.mediaUrls);
    const noted = pending ?? {
      ...untrack(() => ({ clipIds: [...store.selection().clipIds], editPoints: [...store.selection().editPoints] })),
      binSelectedId: untrack(store.selectedBinId),
    };
    stateChain = stateChain.then(async () => {
      // The restore clears the selection for a moment; that is not the user's doing.
      applyingSelection = true;
      try {
        // Assets the main window no longer has leave this copy too; the restore only adds and updates.
        const kept = new Set(payload.snapshot.media.map((r) => r.assetId));
        for (const entry of store.resolver.list()) if (!kept.has(entry.record.assetId)) store.resolver.remove(entry.record.assetId);
        await store.restoreLocalProject();
      } finally {
        applyingSelection = false;
      }
      if (applyReceived(noted)) pending = null;
      else pending = { ...noted, origin: MAIN_WINDOW_LABEL };
      if (panel === "source") followSource(payload.source);
    });
  };
  function followSource(source: StatePayload["source"]): void {
    const monitor = store.source;
    let opened = false;
    if (source.assetId !== null && source.assetId !== monitor.assetId()) {
      opened = monitor.open(source.assetId);
      store.setFocusedPanel("source");
    } else if (source.assetId === null && monitor.assetId() !== null) {
      monitor.close();
    }
    if (source.assetId !== null && monitor.assetId() === source.assetId) {
      monitor.applyMarks(source.marks);
      if (opened && source.marks.inFrame !== null) monitor.scrubTo(source.marks.inFrame);
    }
  }

  const stops = [
    platform.listen<StatePayload>(PANEL_EVENTS.state, (m) => onState(m.payload)),
    platform.listen<SelectionPayload>(PANEL_EVENTS.selection, (m) => {
      if (m.payload.origin === label) return;
      pending = applyReceived(m.payload) ? null : m.payload;
    }),
    platform.listen<{ frame: number }>(PANEL_EVENTS.seek, (m) => {
      if (!reportsPlayhead) return;
      lastFrame = m.payload.frame;
      store.scrubTo(m.payload.frame);
    }),
    platform.listen<{ command: string }>(PANEL_EVENTS.transportCmd, (m) => localDispatch(m.payload.command)),
  ];
  if (panel === "bin") {
    stops.push(
      platform.listen<{ paths: unknown }>(DRAG_DROP_EVENT, (m) => {
        const paths = Array.isArray(m.payload?.paths) ? m.payload.paths.filter((p): p is string => typeof p === "string") : [];
        if (paths.length > 0) action({ action: "import-paths", paths });
      }),
    );
  }
  // Buttons and keys of this window's panels route like its key bindings.
  store.dispatch = run;
  onCleanup(() => {
    if (timer !== null) clearTimeout(timer);
    for (const stop of stops) void stop.then((f) => f()).catch(() => undefined);
  });

  const ready = Promise.all(stops).then(() => toMain(PANEL_EVENTS.hello, { panel }));
  return { run, ready };
}
