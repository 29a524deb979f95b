// The bin panel's signals and handlers: the multi-selection and its anchor,
// renames (a second click on a selected title starts one after a pause),
// cut and paste, keys and the label menu; its drags are binDragState.ts.
import { createEffect, createMemo, createSignal, on, onCleanup, type Accessor } from "solid-js";
import type { PlatformStyle } from "../../commands/display";
import { isTextEntry } from "../../commands/keyEvents";
import { randomUuid } from "../../model/binLabels";
import { backupCandidates, binItemOrder, binKeyAction, clickSelection, fileItems, labelChoice, visibleAssets } from "./binPanelModel";
import { createBinListState } from "./binListState";
import { createBinDragState } from "./binDragState";
import { addBinFolder, binTreeRows, findBinFolder, isSequenceBinItem, sequenceIdOfBinItem } from "../../model/binState";
import type { BinPanelProps, BinRowContext } from "./binRowContext";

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

  const newFolder = (parentId: string | null) => {
    const id = randomUuid();
    const parent = parentId !== null && findBinFolder(store.binFolders(), parentId) ? parentId : null;
    props.applyFolders(addBinFolder(store.binFolders(), id, "New Bin", parent));
    setEditingFolder(id);
  };

  const dnd = createBinDragState({
    root,
    ro,
    multi,
    hasNativePlatform: store.hasNativePlatform,
    nameOf: (id) => (isSequenceBinItem(id) ? (sequenceOf(id)?.name ?? "") : (entries().get(id)?.record.label ?? "")),
    started: cancelRenameTimer,
    file: applyFiling,
    onFileDrop: (files) => props.onFileDrop?.(files),
    takesFiles: () => props.onFileDrop !== undefined,
  });
  const { drag, hand, endHand, hover, setHover } = dnd;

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
    draggable: dnd.draggable(),
    onDragStart: (e: DragEvent) => dnd.onDragStart(e, id),
    onDragEnd: endHand,
    onDragOver: dnd.onRowDragOver,
    onPointerDown: (e: PointerEvent) => dnd.onItemPointerDown(e, id),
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
    onRowDragOver: dnd.onRowDragOver,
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
    ghostText: dnd.ghostText,
    rowContext,
    newFolderHere: () => newFolder(targetted()),
    onKeyDown,
    onDrop: dnd.onDrop,
    onListClick,
    onListDblClick,
    onListDragOver: dnd.onListDragOver,
    onListDragLeave: dnd.onListDragLeave,
    focusOnPress,
  };
}
