// The main window's side of the pop-out panels: opens their windows, pushes
// state, selection and playhead out, and applies what they send back.
import { createEffect, on, onCleanup, untrack } from "solid-js";
import { serializeSequence } from "../../model";
import { importableDroppedPaths } from "../pageRoot";
import type { NleStore } from "../../store/types";
import type { EventMessage, Unlisten } from "../../platform/events";
import {
  MAIN_WINDOW_LABEL,
  PANEL_EVENTS,
  PANEL_WINDOW_SIZES,
  TRANSPORT_COMMANDS,
  applySourceMarks,
  isTrustedSender,
  panelWindowLabel,
  panelWindowTitle,
  panelWindowUrl,
  type OpsPayload,
  type PanelAction,
  type PopoutPanel,
  type SelectionPayload,
  type StatePayload,
} from "./protocol";

export type HubStore = Pick<
  NleStore,
  | "session"
  | "docVersion"
  | "runOps"
  | "resolver"
  | "playhead"
  | "scrubTo"
  | "marks"
  | "targetTracks"
  | "binFolders"
  | "updateBinFolders"
  | "selection"
  | "applySelection"
  | "selectedBinId"
  | "selectBinAsset"
  | "focusedPanel"
  | "setFocusedPanel"
  | "dispatch"
  | "source"
  | "sequences"
  | "activeSequenceId"
  | "pickAndImport"
  | "importPaths"
  | "reconnectAsset"
  | "bin"
  | "mediaUrls"
  | "appendToTimeline"
  | "renameBinAsset"
  | "removeBinAssets"
  | "setBinLabelColor"
  | "toggleTargetTrack"
  | "matchClipToSource"
>;

export interface PanelWindowHandle {
  setFocus(): Promise<void>;
  close(): Promise<void>;
  setTitle(title: string): Promise<void>;
}

/** What the hub needs of the desktop framework; the real one is `desktopHubPlatform`. */
export interface HubPlatform {
  listen<T>(event: string, handler: (msg: EventMessage<T>) => void): Promise<Unlisten>;
  emitTo(label: string, event: string, payload: unknown): Promise<void>;
  /** Creates the window; `destroyed` and `failed` are called at most once between them. */
  openWindow(
    label: string,
    options: { url: string; title: string; width: number; height: number },
    events: { destroyed(): void; failed(error: string): void },
  ): PanelWindowHandle;
  toast(message: string, type: "error" | "info"): void;
  onUnload(handler: () => void): void;
}

export interface PanelHub {
  popout(panel: PopoutPanel, onClosed: () => void): void;
}

export interface HubOptions {
  /** Files dropped on a panel window, imported as the main window imports its own drops. */
  importDropped?: (paths: string[]) => void;
}

export function createPanelHub(store: HubStore, platform: HubPlatform, options: HubOptions = {}): PanelHub {
  const importDropped = options.importDropped ?? ((paths: string[]) => void store.importPaths(paths));
  const windows = new Map<PopoutPanel, PanelWindowHandle>();
  const closing = new Map<PopoutPanel, () => void>();
  let applyingPanelPlayhead = false;
  let selectionOrigin = MAIN_WINDOW_LABEL;

  const send = (panel: PopoutPanel, event: string, payload: unknown) =>
    void platform.emitTo(panelWindowLabel(panel), event, payload).catch(() => undefined);
  const sendAll = (event: string, payload: () => unknown) => {
    if (windows.size === 0) return;
    const built = payload();
    for (const panel of windows.keys()) send(panel, event, built);
  };

  const statePayload = (): StatePayload =>
    untrack(() => ({
      snapshot: {
        v: 1,
        doc: serializeSequence(store.session.doc),
        media: store.resolver.list().map((e) => e.record),
        playhead: store.playhead(),
        marks: { ...store.marks() },
        targets: { ...store.targetTracks() },
        binFolders: store.binFolders(),
      },
      source: { assetId: store.source.assetId(), marks: { ...store.source.marks() } },
      mediaUrls: store.mediaUrls(),
    }));
  const selectionPayload = (origin: string): SelectionPayload =>
    untrack(() => {
      const s = store.selection();
      return { clipIds: [...s.clipIds], editPoints: [...s.editPoints], binSelectedId: store.selectedBinId(), origin };
    });
  const timelineTitle = () => {
    const active = store.activeSequenceId();
    const name = active ? store.sequences().find((s) => s.id === active)?.name : null;
    return panelWindowTitle("timeline", name);
  };

  // The bin's list (imports, renames, labels, removals) and the media addresses
  // are part of what a panel window shows, as much as the document is.
  createEffect(
    on(
      [
        store.docVersion,
        store.source.assetId,
        store.source.marks,
        store.binFolders,
        store.bin,
        store.marks,
        store.targetTracks,
        store.mediaUrls,
      ],
      () => sendAll(PANEL_EVENTS.state, statePayload),
    ),
  );
  createEffect(on([store.selection, store.selectedBinId], () => sendAll(PANEL_EVENTS.selection, () => selectionPayload(selectionOrigin))));
  createEffect(
    on(store.playhead, (frame) => {
      if (!applyingPanelPlayhead) sendAll(PANEL_EVENTS.seek, () => ({ frame }));
    }),
  );
  createEffect(
    on(timelineTitle, (title) => {
      void windows
        .get("timeline")
        ?.setTitle(title)
        .catch(() => undefined);
    }),
  );

  // Transport keys play in the program window while it is open, unless the source monitor has the focus.
  const ownDispatch = store.dispatch;
  const dispatch = (command: string) => {
    if (TRANSPORT_COMMANDS.has(command) && windows.has("program") && store.focusedPanel() !== "source") {
      send("program", PANEL_EVENTS.transportCmd, { command });
      return;
    }
    ownDispatch(command);
  };
  store.dispatch = dispatch;

  const withOrigin = (origin: unknown, apply: () => void) => {
    selectionOrigin = typeof origin === "string" ? origin : MAIN_WINDOW_LABEL;
    try {
      apply();
    } finally {
      selectionOrigin = MAIN_WINDOW_LABEL;
    }
  };

  function applyAction(a: PanelAction): void {
    switch (a.action) {
      case "pick-import":
        return void store.pickAndImport();
      case "bin-select":
        return withOrigin(a.origin, () => store.selectBinAsset(a.assetId ?? null));
      case "source-open":
        return void store.source.open(a.assetId);
      case "append":
        return store.appendToTimeline(a.assetId);
      case "bin-folders":
        return store.updateBinFolders(a.state);
      case "bin-rename":
        return store.renameBinAsset(a.assetId, a.label);
      case "bin-remove":
        return store.removeBinAssets(a.assetIds);
      case "bin-label":
        return store.setBinLabelColor(a.assetIds, a.labelId);
      case "toggle-target":
        return store.toggleTargetTrack(a.trackId);
      case "match-source":
        return store.matchClipToSource(a.clipId);
      case "apply-selection":
        return withOrigin(a.origin, () => store.applySelection(a.clipIds, a.editPoints));
      case "source-marks":
        applySourceMarks(store.source, a);
        return;
      case "import-paths": {
        const paths = Array.isArray(a.paths) ? importableDroppedPaths(a.paths.filter((p): p is string => typeof p === "string")) : [];
        if (paths.length > 0) importDropped(paths);
        return;
      }
      case "bin-reconnect":
        if (typeof a.assetId === "string") void store.reconnectAsset(a.assetId);
        return;
      default:
        return;
    }
  }

  const panelOf = (value: unknown): PopoutPanel | null =>
    typeof value === "string" && (Object.keys(PANEL_WINDOW_SIZES) as string[]).includes(value) ? (value as PopoutPanel) : null;

  const stops: Promise<Unlisten>[] = [
    platform.listen<{ panel: unknown }>(PANEL_EVENTS.hello, (m) => {
      const panel = panelOf(m.payload?.panel);
      if (!panel) return;
      send(panel, PANEL_EVENTS.state, statePayload());
      send(panel, PANEL_EVENTS.selection, selectionPayload(MAIN_WINDOW_LABEL));
    }),
    platform.listen<{ frame: unknown }>(PANEL_EVENTS.playhead, (m) => {
      const frame = m.payload?.frame;
      if (typeof frame !== "number" || !Number.isFinite(frame)) return;
      applyingPanelPlayhead = true;
      try {
        store.scrubTo(frame);
      } finally {
        queueMicrotask(() => (applyingPanelPlayhead = false));
      }
    }),
    platform.listen<{ panel: unknown; command: unknown }>(PANEL_EVENTS.command, (m) => {
      const command = m.payload?.command;
      if (typeof command !== "string") return;
      const fromSource = m.payload.panel === "source";
      const before = store.focusedPanel();
      const focus = fromSource ? "source" : "timeline";
      store.setFocusedPanel(focus);
      try {
        (fromSource ? ownDispatch : dispatch)(command);
      } finally {
        if (store.focusedPanel() === focus) store.setFocusedPanel(before);
      }
    }),
    platform.listen<OpsPayload>(PANEL_EVENTS.ops, (m) => {
      if (!isTrustedSender(m.source) || !Array.isArray(m.payload?.ops)) return;
      const result = store.runOps(m.payload.ops, m.payload.opts ?? undefined);
      if (result.ok) return;
      platform.toast(result.message, "error");
      // The sender may already show the batch; give it the document as it stands.
      const sender = panelOf(m.source?.slice("panel-".length));
      if (sender && windows.has(sender)) send(sender, PANEL_EVENTS.state, statePayload());
    }),
    platform.listen<PanelAction>(PANEL_EVENTS.action, (m) => {
      if (!isTrustedSender(m.source) || typeof m.payload?.action !== "string") return;
      applyAction(m.payload);
    }),
  ];

  // The main page is going away: its panel windows close with it, but their
  // panels are not docked, so the layout keeps them out and they come back floating.
  const closeAll = () => {
    closing.clear();
    for (const win of windows.values()) void win.close().catch(() => undefined);
  };
  platform.onUnload(closeAll);
  onCleanup(() => {
    store.dispatch = ownDispatch;
    for (const stop of stops) void stop.then((f) => f()).catch(() => undefined);
  });

  function popout(panel: PopoutPanel, onClosed: () => void): void {
    const open = windows.get(panel);
    if (open) {
      void open.setFocus().catch(() => undefined);
      return;
    }
    let ended = false;
    let handle: PanelWindowHandle | null = null;
    const end = (error?: string) => {
      if (ended) return;
      ended = true;
      if (handle === null || windows.get(panel) !== handle) return;
      windows.delete(panel);
      const callback = closing.get(panel);
      closing.delete(panel);
      if (error !== undefined) platform.toast(`Could not open the ${panel} window: ${error}`, "error");
      callback?.();
    };
    handle = platform.openWindow(
      panelWindowLabel(panel),
      {
        url: panelWindowUrl(panel),
        title: panel === "timeline" ? untrack(timelineTitle) : panelWindowTitle(panel),
        ...PANEL_WINDOW_SIZES[panel],
      },
      { destroyed: () => end(), failed: (error) => end(error) },
    );
    windows.set(panel, handle);
    closing.set(panel, onClosed);
  }

  return { popout };
}
