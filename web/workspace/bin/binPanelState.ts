// The bin panel's signals and handlers: the multi-selection and its anchor,
// renames (a second click on a selected title starts one after a pause),
// cut and paste, hand and HTML drags, keys and the label menu.
import { createEffect, createMemo, createSignal, on, onCleanup, type Accessor } from "solid-js";
import type { PlatformStyle } from "../../commands/display";
import { isTextEntry } from "../../commands/keyEvents";
import { randomUuid } from "../../model/binLabels";
import {
  backupCandidates,
  binItemOrder,
  binKeyAction,
  clickSelection,
  draggedIds,
  dragGhostText,
  dragIdsOf,
  fileItems,
  labelChoice,
  visibleAssets,
} from "./binPanelModel";
import { createHandDrag, type DropTarget } from "./binHandDrag";
import { createBinListState } from "./binListState";
import { addBinFolder, binTreeRows, findBinFolder, isSequenceBinItem, sequenceIdOfBinItem } from "../../model/binState";
import type { BinPanelProps, BinRowContext } from "./binRowContext";
import { BIN_DRAG_TYPE, BIN_HAND_DROP_EVENT, type BinHandDropDetail } from "../../timeline/drops";

/** A second click on a selected title waits this long for a double click before renaming. */
const RENAME_DELAY_MS = 300;

export function createBinPanelState(props: BinPanelProps, platform: Accessor<PlatformStyle>, root: () => HTMLElement) {
  const store = props.store;
  const list = createBinListState();
  const { view, setView, collapsed, labelMenu, setLabelMenu } = list;
  const [editingFolder, setEditingFolder] = createSignal<string | null>(null);
  const [editingAsset, setEditingAsset] = createSignal<string | null>(null);
  const [multi, setMulti] = createSignal<ReadonlySet<string>>(new Set());
  const [anchor, setAnchor] = createSignal<string | null>(null);
  const [targeted, setTargeted] = createSignal<string | null>(null);
  const [cut, setCut] = createSignal<string[]>([]);
  const [hover, setHover] = createSignal<DropTarget | undefined>(undefined);
  let renameTimer: ReturnType<typeof setTimeout> | undefined;

  const ro = () => store.readOnly();
  const sequences = () => props.sequences?.() ?? [];
  const entries = createMemo(() => new Map(store.bin().map((e) => [e.record.assetId, e])));
  const order = () =>
    binItemOrder(
      store.bin(),
      (id) => store.footageRank(id),
      sequences().map((s) => s.id),
    );
  const rows = createMemo(() => binTreeRows(store.binFolders(), order(), collapsed()));
  const visible = () => visibleAssets(rows());
  const sequenceOf = (itemId: string) => sequences().find((s) => s.id === sequenceIdOfBinItem(itemId)) ?? null;
  const folderOfItem = (itemId: string) => {
    const f = store.binFolders().assignments[itemId];
    return f !== undefined && findBinFolder(store.binFolders(), f) ? f : null;
  };
  const isSelected = (id: string) => store.selectedBinId() === id || multi().has(id);

  // Ids that left the bin leave the multi-selection.
  createEffect(
    on(store.bin, () => {
      const known = entries();
      const kept = [...multi()].filter((id) => known.has(id));
      if (kept.length !== multi().size) setMulti(new Set(kept));
    }),
  );

  const cancelRenameTimer = () => {
    clearTimeout(renameTimer);
    renameTimer = undefined;
  };
  onCleanup(cancelRenameTimer);

  const deselect = () => {
    setMulti(new Set<string>());
    setAnchor(null);
    props.onSelect(null);
  };

  const onAssetClick = (e: MouseEvent, id: string) => {
    if (drag.swallowsClick()) return;
    const result = clickSelection(
      { multi: multi(), anchor: anchor() },
      {
        id,
        shift: e.shiftKey,
        mod: e.metaKey || e.ctrlKey,
        detail: e.detail,
        selectedBinId: store.selectedBinId(),
        renamePending: renameTimer !== undefined,
        visible: visible(),
      },
    );
    setMulti(result.multi);
    setAnchor(result.anchor);
    props.onSelect(result.select);
  };

  const onTitleClick = (e: MouseEvent, id: string) => {
    const plain = !e.shiftKey && !e.metaKey && !e.ctrlKey && e.detail <= 1;
    if (!plain || ro() || store.selectedBinId() !== id || multi().size > 1) return;
    cancelRenameTimer();
    renameTimer = setTimeout(() => {
      renameTimer = undefined;
      if (store.selectedBinId() === id) setEditingAsset(id);
    }, RENAME_DELAY_MS);
  };

  const startAssetRename = (id: string) => {
    cancelRenameTimer();
    setEditingAsset(id);
  };

  const applyFiling = (ids: string[], target: string | null) => {
    if (ro() || ids.length === 0) return;
    props.applyFolders(fileItems(store.binFolders(), ids, target));
    if (target !== null) list.expand(target);
  };

  /** Where a drop at this element files: a folder id, the top level (null), or outside the panel. */
  const targetAt = (el: Element | null): DropTarget => {
    if (!el || !root().contains(el)) return "outside";
    const row = el.closest("[data-bin-folder]");
    if (!row || !root().contains(row)) return null;
    const v = row.getAttribute("data-bin-folder") ?? "";
    return v === "" ? null : v;
  };

  const newFolder = (parentId: string | null) => {
    const id = randomUuid();
    const parent = parentId !== null && findBinFolder(store.binFolders(), parentId) ? parentId : null;
    props.applyFolders(addBinFolder(store.binFolders(), id, "New Bin", parent));
    setEditingFolder(id);
  };

  // ---- Hand drag ----
  const drag = createHandDrag({
    targetAt,
    setHover: (t) => void setHover(t),
    started: cancelRenameTimer,
    file: applyFiling,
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
    if (e.button !== 0 || ro()) return;
    const inner = (e.target as Element).closest("button, input, select, textarea");
    if (inner && e.currentTarget instanceof Element && e.currentTarget.contains(inner)) return;
    drag.start(dragIdsOf(id, multi()), e);
  };
  onCleanup(endHand);

  const ghostText = () =>
    dragGhostText(hand()?.ids ?? [], (id) =>
      isSequenceBinItem(id) ? (sequenceOf(id)?.name ?? "") : (entries().get(id)?.record.label ?? ""),
    );

  // ---- HTML drag (browser builds) ----
  const draggable = () => !store.hasNativePlatform && !ro();
  const onDragStart = (e: DragEvent, id: string) => {
    if (!e.dataTransfer) return;
    e.dataTransfer.setData(BIN_DRAG_TYPE, JSON.stringify(dragIdsOf(id, multi())));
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
        applyFiling(ids, t === "outside" ? null : t);
      }
      return;
    }
    const files = [...(e.dataTransfer?.files ?? [])];
    if (props.onFileDrop && !ro() && files.length > 0) props.onFileDrop(files);
  };

  // ---- Keyboard scope ----
  const onKeyDown = (e: KeyboardEvent) => {
    if (isTextEntry(e.target) || ro()) return;
    const action = binKeyAction(
      { key: e.key, mod: e.metaKey || e.ctrlKey },
      { selected: store.selectedBinId(), multi: multi(), cutCount: cut().length },
    );
    if (!action) return;
    if (action.kind === "cut") setCut(action.ids);
    else if (action.kind === "paste") {
      if (cut().length > 0) {
        applyFiling(cut(), targetted());
        setCut([]);
      }
    } else if (action.kind === "remove") {
      if (action.ids.length > 0) props.removeAssets(action.ids);
    } else if (action.kind === "drop-cut") setCut([]);
    else startAssetRename(action.id);
    e.preventDefault();
    e.stopPropagation();
  };
  const targetted = () => {
    const t = targeted();
    return t !== null && findBinFolder(store.binFolders(), t) ? t : null;
  };

  // ---- Label menu ----
  const chooseLabel = (assetId: string, colorId: string | null) => {
    const choice = labelChoice(assetId, multi(), (id) => entries().get(id)?.record.labelColor ?? null, colorId);
    props.setLabelColor(choice.targets, choice.color);
    setLabelMenu(null);
  };

  const backup = createMemo(() => backupCandidates(store.bin(), multi(), store.selectedBinId()));

  // ---- Rows ----
  const highlightOf = (folderId: string) =>
    hover() === folderId ? "bg-accent-35" : targeted() === folderId ? "bg-accent-15" : "hover:bg-white/[0.04]";

  const itemHandlers = (id: string) => ({
    "data-bin-folder": folderOfItem(id) ?? "",
    draggable: draggable(),
    onDragStart: (e: DragEvent) => onDragStart(e, id),
    onDragEnd: endHand,
    onDragOver: onRowDragOver,
    onPointerDown: (e: PointerEvent) => onItemPointerDown(e, id),
  });

  const rowContext: BinRowContext = {
    store,
    props,
    platform,
    ro,
    multi,
    isSelected,
    isCut: (id) => cut().includes(id),
    itemHandlers,
    onAssetClick,
    onTitleClick,
    cancelRenameTimer,
    startAssetRename,
    editingAsset,
    setEditingAsset,
    editingFolder,
    setEditingFolder,
    labelMenu,
    setLabelMenu,
    sequenceOf,
    openMarkers: list.openMarkers,
    toggleMarkers: list.toggleMarkers,
    highlightOf,
    onRowDragOver,
    clearHover: () => setHover(undefined),
    targeted,
    setTargeted,
    toggleCollapsed: list.toggleCollapsed,
    newFolder,
  };

  const hasRows = () =>
    rows().some((r) => r.type === "folder" || (isSequenceBinItem(r.assetId) ? sequenceOf(r.assetId) : entries().has(r.assetId)));

  // ---- The list's own gestures ----
  const onListClick = (e: MouseEvent) => {
    if (e.target !== e.currentTarget) return;
    setTargeted(null);
    deselect();
  };
  const onListDblClick = (e: MouseEvent) => {
    if (e.target !== e.currentTarget || store.importing() || ro()) return;
    props.onImport();
  };
  const onListDragOver = (e: DragEvent) => {
    e.preventDefault();
    if (carriesItems(e) && e.target === e.currentTarget) setHover(null);
  };
  const onListDragLeave = (e: DragEvent) => {
    if (e.target === e.currentTarget) setHover(undefined);
  };
  const focusOnPress = (e: PointerEvent) => {
    if (!isTextEntry(e.target)) root().focus();
  };

  return {
    store,
    ro,
    view,
    setView,
    rows,
    entries,
    sequenceOf,
    hasRows,
    cut,
    backup,
    labelMenu,
    chooseLabel,
    hand,
    ghostText,
    rowContext,
    newFolderHere: () => newFolder(targetted()),
    onKeyDown,
    onDrop,
    onListClick,
    onListDblClick,
    onListDragOver,
    onListDragLeave,
    focusOnPress,
  };
}
