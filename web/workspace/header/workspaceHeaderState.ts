// The header row's state: how far it is compacted to fit one row (refitted
// when it or either half changes size), and what its buttons read of the store.
import { createSignal, onCleanup, onMount, type Accessor, type JSX } from "solid-js";
import type { PlatformStyle } from "../../commands/display";
import type { NleStore } from "../../store";
import type { HostExport } from "../inspectors/DeliverablesPanel";
import type { ToolbarPrefsLike } from "./toolbarItems";
import { fitLevel, togglePrefs, toolPrefs } from "./workspaceHeaderModel";

/** What the header row is given. */
export interface WorkspaceHeaderProps {
  store: NleStore;
  prefs: Accessor<ToolbarPrefsLike>;
  platform: Accessor<PlatformStyle>;
  shortcut: (commandId: string) => string;
  assistant: boolean;
  hostExport?: HostExport;
  panelOpen: (id: "color" | "deliverables" | "assistant") => boolean;
  togglePanel: (id: "color" | "deliverables" | "assistant") => void;
  settingsOpen: Accessor<boolean>;
  openSettings: () => void;
  onExportMovie: () => void;
  leftExtra?: () => JSX.Element;
  toolbarExtra?: () => JSX.Element;
  exportMenu?: () => JSX.Element;
}

type HeaderStore = Pick<NleStore, "docVersion" | "session" | "exporting">;

export function createWorkspaceHeaderState(
  store: HeaderStore,
  prefs: Accessor<ToolbarPrefsLike>,
  hostExport: () => HostExport | undefined,
) {
  // A header too full for one row first drops its shortcut hints, then the
  // panel toggles' labels, and only then wraps.
  const [compact, setCompact] = createSignal(0);
  const observed: HTMLElement[] = [];
  let header: HTMLElement | undefined;
  const fit = () => {
    if (!header) return;
    const row = header;
    setCompact(
      fitLevel((level) => {
        setCompact(level);
        return row.scrollWidth > row.clientWidth + 1;
      }),
    );
  };
  onMount(() => {
    if (typeof ResizeObserver === "undefined") return;
    // Refit on the next frame: changing the observed sizes inside the
    // observer's callback makes the browser report a loop.
    let queued = 0;
    const observer = new ResizeObserver(() => {
      if (!queued) queued = requestAnimationFrame(() => ((queued = 0), fit()));
    });
    onCleanup(() => cancelAnimationFrame(queued));
    for (const el of observed) observer.observe(el);
    onCleanup(() => observer.disconnect());
  });
  return {
    compact,
    /** The row itself; it and `observe`d halves are watched from mount on. */
    headerRef(el: HTMLElement) {
      header = el;
      observed.push(el);
    },
    observe: (el: HTMLElement) => void observed.push(el),
    toolPrefs: () => toolPrefs(prefs(), compact()),
    togglePrefs: () => togglePrefs(prefs(), compact()),
    canUndo: () => (store.docVersion(), store.session.canUndo),
    canRedo: () => (store.docVersion(), store.session.canRedo),
    hasFrames: () => (store.docVersion(), store.session.doc.durationFrames() > 0),
    exporting: () => store.exporting(),
    hostBusy: () => hostExport()?.busy() ?? false,
  };
}

export type WorkspaceHeaderState = ReturnType<typeof createWorkspaceHeaderState>;
