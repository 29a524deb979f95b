// The bin's drags: the hand drag (pointer events, the desktop builds) and
// HTML drag and drop (browser builds) of its items into folders or out to the
// timeline, files dropped in from outside, and the folder the drag is over.
import { createSignal, onCleanup, type Accessor } from "solid-js";
import { draggedIds, dragGhostText, dragIdsOf } from "./binPanelModel";
import { createHandDrag, type DropTarget } from "./binHandDrag";
import { BIN_DRAG_TYPE, BIN_HAND_DROP_EVENT, type BinHandDropDetail } from "../../timeline/drops";

export interface BinDragDeps {
  root: () => HTMLElement;
  ro: () => boolean;
  multi: Accessor<ReadonlySet<string>>;
  hasNativePlatform: boolean;
  /** The name a dragged item shows on the ghost. */
  nameOf: (id: string) => string;
  /** A hand drag started (a pending rename stops). */
  started: () => void;
  /** Files items into a folder, or the top level with null. */
  file: (ids: string[], target: string | null) => void;
  takesFiles: () => boolean;
  onFileDrop: (files: File[]) => void;
}

export function createBinDragState(deps: BinDragDeps) {
  const [hover, setHover] = createSignal<DropTarget | undefined>(undefined);

  /** Where a drop at this element files: a folder id, the top level (null), or outside the panel. */
  const targetAt = (el: Element | null): DropTarget => {
    if (!el || !deps.root().contains(el)) return "outside";
    const row = el.closest("[data-bin-folder]");
    if (!row || !deps.root().contains(row)) return null;
    const v = row.getAttribute("data-bin-folder") ?? "";
    return v === "" ? null : v;
  };

  const drag = createHandDrag({
    targetAt,
    setHover: (t) => void setHover(t),
    started: deps.started,
    file: deps.file,
    handOut: (ids, el, e) =>
      el?.dispatchEvent(
        new CustomEvent<BinHandDropDetail>(BIN_HAND_DROP_EVENT, {
          bubbles: true,
          detail: { assetIds: ids, clientX: e.clientX, clientY: e.clientY },
        }),
      ),
  });
  const hand = drag.hand;
  const endHand = drag.end;
  const onItemPointerDown = (e: PointerEvent, id: string) => {
    if (e.button !== 0 || deps.ro()) return;
    const inner = (e.target as Element).closest("button, input, select, textarea");
    if (inner && e.currentTarget instanceof Element && e.currentTarget.contains(inner)) return;
    drag.start(dragIdsOf(id, deps.multi()), e);
  };
  onCleanup(endHand);

  const ghostText = () => dragGhostText(hand()?.ids ?? [], deps.nameOf);

  // ---- HTML drag (browser builds) ----
  const draggable = () => !deps.hasNativePlatform && !deps.ro();
  const onDragStart = (e: DragEvent, id: string) => {
    if (!e.dataTransfer) return;
    e.dataTransfer.setData(BIN_DRAG_TYPE, JSON.stringify(dragIdsOf(id, deps.multi())));
    e.dataTransfer.effectAllowed = "copyMove";
  };
  const carriesItems = (e: DragEvent) => [...(e.dataTransfer?.types ?? [])].includes(BIN_DRAG_TYPE);
  const onRowDragOver = (e: DragEvent) => {
    if (!carriesItems(e)) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "move";
    const t = targetAt(e.currentTarget as Element);
    setHover(t === "outside" ? undefined : t);
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setHover(undefined);
    const data = e.dataTransfer?.getData(BIN_DRAG_TYPE) ?? "";
    if (data !== "") {
      const ids = draggedIds(data);
      if (ids) {
        const t = targetAt(e.target as Element);
        deps.file(ids, t === "outside" ? null : t);
      }
      return;
    }
    const files = [...(e.dataTransfer?.files ?? [])];
    if (deps.takesFiles() && !deps.ro() && files.length > 0) deps.onFileDrop(files);
  };

  const onListDragOver = (e: DragEvent) => {
    e.preventDefault();
    if (carriesItems(e) && e.target === e.currentTarget) setHover(null);
  };
  const onListDragLeave = (e: DragEvent) => {
    if (e.target === e.currentTarget) setHover(undefined);
  };
  return {
    drag,
    hand,
    endHand,
    hover,
    setHover,
    ghostText,
    draggable,
    onDragStart,
    onRowDragOver,
    onItemPointerDown,
    onDrop,
    onListDragOver,
    onListDragLeave,
  };
}
