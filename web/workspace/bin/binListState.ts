// How the bin's list is shown: list or thumbnails (kept across starts),
// collapsed folders, sequences whose markers are open, and the label menu,
// which closes on a press outside it or a scroll.
import { createSignal, onCleanup, onMount, type Accessor } from "solid-js";
import { readStorage, writeStorage } from "../../storage/storage";

export const BIN_VIEW_KEY = "tolvo-wrenly-bin-view";

export type BinView = "list" | "thumbs";

export interface LabelMenu {
  assetId: string;
  x: number;
  y: number;
}

/** A set with one id added or taken out. */
export function toggled(set: ReadonlySet<string>, id: string): ReadonlySet<string> {
  const next = new Set(set);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

export function createBinListState() {
  const [view, setViewSignal] = createSignal<BinView>(readStorage(BIN_VIEW_KEY) === "thumbs" ? "thumbs" : "list");
  const [collapsed, setCollapsed] = createSignal<ReadonlySet<string>>(new Set());
  const [openMarkers, setOpenMarkers] = createSignal<ReadonlySet<string>>(new Set());
  const [labelMenu, setLabelMenu] = createSignal<LabelMenu | null>(null);

  const closeMenuOutside = (e: PointerEvent) => {
    if (!(e.target as Element | null)?.closest?.("[data-label-menu], [data-label-button]")) setLabelMenu(null);
  };
  const closeMenuOnScroll = () => setLabelMenu(null);
  onMount(() => {
    document.addEventListener("pointerdown", closeMenuOutside, true);
    window.addEventListener("scroll", closeMenuOnScroll, true);
  });
  onCleanup(() => {
    document.removeEventListener("pointerdown", closeMenuOutside, true);
    window.removeEventListener("scroll", closeMenuOnScroll, true);
  });

  return {
    view: view as Accessor<BinView>,
    setView(v: BinView) {
      setViewSignal(v);
      writeStorage(BIN_VIEW_KEY, v);
    },
    collapsed,
    toggleCollapsed: (folderId: string) => void setCollapsed(toggled(collapsed(), folderId)),
    /** A folder items were filed into opens. */
    expand(folderId: string) {
      if (collapsed().has(folderId)) setCollapsed(toggled(collapsed(), folderId));
    },
    openMarkers,
    toggleMarkers: (itemId: string) => void setOpenMarkers(toggled(openMarkers(), itemId)),
    labelMenu,
    setLabelMenu: (menu: LabelMenu | null) => void setLabelMenu(menu),
  };
}
