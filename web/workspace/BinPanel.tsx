// The project's media list in nested bins: filing by drag or cut and paste,
// labels, renames, removal, the source monitor, sequences and backups.
import { For, Match, Show, Switch, createEffect, createMemo, createSignal, on, onCleanup, onMount } from "solid-js";
import { usePlatform } from "../commands/keyHooks";
import { markerDisplayName, sortMarkers } from "../model";
import type { NleStore, ResolverEntry } from "../store";
import { readStorage, writeStorage } from "../store/storage";
import { BIN_LABEL_COLORS, binLabelHex, mediaDurationLabel, randomUuid, toggledLabelColor } from "./binLabels";
import {
  assetRowTitle,
  backupCandidates,
  backupTitle,
  binItemOrder,
  clickSelection,
  cutTitle,
  dragIdsOf,
  fileItems,
  HAND_DRAG_THRESHOLD,
  tileTitle,
  visibleAssets,
} from "./binPanelModel";
import {
  addBinFolder,
  binTreeRows,
  findBinFolder,
  isSequenceBinItem,
  removeBinFolder,
  renameBinFolder,
  sequenceIdOfBinItem,
  type BinFolder,
  type BinState,
} from "./binState";
import { BinThumbnail } from "./BinThumbnail";
import { markerSwatchColor } from "./markerView";
import Clapperboard from "lucide-solid/icons/clapperboard";
import Folder from "lucide-solid/icons/folder";
import FolderOpen from "lucide-solid/icons/folder-open";
import Plus from "lucide-solid/icons/plus";
import { button, FIELD, IconGlyph } from "./panelUi";

export const BIN_DRAG_TYPE = "text/tolvo-assets";
export const BIN_HAND_DROP_EVENT = "tolvo-bin-hand-drop";
export const BIN_VIEW_KEY = "tolvo-wrenly-bin-view";

export interface BinSequence {
  id: string;
  name: string;
  durationFrames: number;
}

export interface BinPanelProps {
  store: NleStore;
  onImport: () => void;
  onSelect: (assetId: string | null) => void;
  onOpenSource: (assetId: string) => void;
  applyFolders: (state: BinState) => void;
  renameAsset: (assetId: string, label: string) => void;
  reconnectAsset?: (assetId: string) => void;
  setLabelColor: (assetIds: string[], labelId: string | null) => void;
  removeAssets: (assetIds: string[]) => void;
  onFileDrop?: (files: File[]) => void;
  sequences?: () => BinSequence[];
  activeSequenceId?: () => string | null;
  onOpenSequence?: (id: string) => void;
  onGoToFrame?: (frame: number) => void;
  onEditMarker?: (markerId: string) => void;
  onBackup?: (assetIds: string[]) => void;
}

type Target = string | null | "outside";
interface HandDrag {
  ids: string[];
  x0: number;
  y0: number;
  moves: number;
  started: boolean;
  x: number;
  y: number;
}

const UPLOAD_TEXT = { queued: "queued", uploading: "uploading…", done: "on project", error: "upload failed" } as const;
const isField = (el: EventTarget | null) =>
  el instanceof HTMLElement && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || el.isContentEditable);

export function BinPanel(props: BinPanelProps) {
  const store = props.store;
  const platform = usePlatform();
  const [view, setViewSignal] = createSignal<"list" | "thumbs">(readStorage(BIN_VIEW_KEY) === "thumbs" ? "thumbs" : "list");
  const setView = (v: "list" | "thumbs") => {
    setViewSignal(v);
    writeStorage(BIN_VIEW_KEY, v);
  };
  const [collapsed, setCollapsed] = createSignal<ReadonlySet<string>>(new Set());
  const [editingFolder, setEditingFolder] = createSignal<string | null>(null);
  const [editingAsset, setEditingAsset] = createSignal<string | null>(null);
  const [multi, setMulti] = createSignal<ReadonlySet<string>>(new Set());
  const [anchor, setAnchor] = createSignal<string | null>(null);
  const [targeted, setTargeted] = createSignal<string | null>(null);
  const [cut, setCut] = createSignal<string[]>([]);
  const [hover, setHover] = createSignal<Target | undefined>(undefined);
  const [openMarkers, setOpenMarkers] = createSignal<ReadonlySet<string>>(new Set());
  const [labelMenu, setLabelMenu] = createSignal<{ assetId: string; x: number; y: number } | null>(null);
  const [hand, setHand] = createSignal<HandDrag | null>(null);
  let renameTimer: ReturnType<typeof setTimeout> | undefined;
  let root!: HTMLDivElement;
  let suppressClick = false;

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
  const toggle = (set: ReadonlySet<string>, id: string) => {
    const next = new Set(set);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  };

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
    if (suppressClick) return;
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
    }, 300);
  };

  const startAssetRename = (id: string) => {
    cancelRenameTimer();
    setEditingAsset(id);
  };

  const applyFiling = (ids: string[], target: string | null) => {
    if (ro() || ids.length === 0) return;
    props.applyFolders(fileItems(store.binFolders(), ids, target));
    if (target !== null && collapsed().has(target)) setCollapsed(toggle(collapsed(), target));
  };

  /** Where a drop at this element files: a folder id, the top level (null), or outside the panel. */
  const targetAt = (el: Element | null): Target => {
    if (!el || !root.contains(el)) return "outside";
    const row = el.closest("[data-bin-folder]");
    if (!row || !root.contains(row)) return null;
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
  const endHand = () => {
    window.removeEventListener("pointermove", onHandMove);
    window.removeEventListener("pointerup", onHandUp);
    window.removeEventListener("pointercancel", endHand);
    setHand(null);
    setHover(undefined);
  };
  const onHandMove = (e: PointerEvent) => {
    const h = hand();
    if (!h) return;
    if (Math.abs(e.clientX - h.x0) < HAND_DRAG_THRESHOLD && Math.abs(e.clientY - h.y0) < HAND_DRAG_THRESHOLD) return;
    const moves = h.moves + 1;
    // The first move past the threshold is still a click's wobble.
    if (moves === 2) cancelRenameTimer();
    setHand({ ...h, moves, started: moves >= 2, x: e.clientX, y: e.clientY });
    if (moves >= 2) {
      const t = targetAt(document.elementFromPoint?.(e.clientX, e.clientY) ?? null);
      setHover(t === "outside" ? undefined : t);
    }
  };
  const onHandUp = (e: PointerEvent) => {
    const h = hand();
    endHand();
    if (!h?.started) return;
    suppressClick = true;
    setTimeout(() => (suppressClick = false), 0);
    const el = document.elementFromPoint?.(e.clientX, e.clientY) ?? null;
    const t = targetAt(el);
    if (t === "outside") {
      el?.dispatchEvent(
        new CustomEvent(BIN_HAND_DROP_EVENT, { bubbles: true, detail: { assetIds: h.ids, clientX: e.clientX, clientY: e.clientY } }),
      );
    } else applyFiling(h.ids, t);
  };
  const onItemPointerDown = (e: PointerEvent, id: string) => {
    if (e.button !== 0 || ro()) return;
    const inner = (e.target as Element).closest("button, input, select, textarea");
    if (inner && e.currentTarget instanceof Element && e.currentTarget.contains(inner)) return;
    endHand();
    setHand({ ids: dragIdsOf(id, multi()), x0: e.clientX, y0: e.clientY, moves: 0, started: false, x: e.clientX, y: e.clientY });
    window.addEventListener("pointermove", onHandMove);
    window.addEventListener("pointerup", onHandUp);
    window.addEventListener("pointercancel", endHand);
  };
  onCleanup(endHand);

  const ghostText = () => {
    const h = hand();
    if (!h) return "";
    if (h.ids.length > 1) return `${h.ids.length} clips`;
    const id = h.ids[0];
    return isSequenceBinItem(id) ? (sequenceOf(id)?.name ?? "") : (entries().get(id)?.record.label ?? "");
  };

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
      let ids: unknown;
      try {
        ids = JSON.parse(data);
      } catch {
        return;
      }
      if (Array.isArray(ids) && ids.every((x) => typeof x === "string")) {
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
    if (isField(e.target) || ro()) return;
    const mod = e.metaKey || e.ctrlKey;
    const selected = store.selectedBinId();
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    let handled = true;
    if (mod && key === "x") {
      setCut(multi().size > 0 ? [...multi()] : selected ? [selected] : []);
    } else if (mod && key === "v" && cut().length > 0) {
      const t = targetted();
      applyFiling(cut(), t);
      setCut([]);
    } else if (!mod && (e.key === "Backspace" || e.key === "Delete")) {
      const ids = multi().size > 0 ? [...multi()] : selected ? [selected] : [];
      if (ids.length > 0) props.removeAssets(ids);
      else handled = false;
    } else if (e.key === "Escape" && cut().length > 0) {
      setCut([]);
    } else if (!mod && (e.key === "F2" || e.key === "Enter") && selected && !isSequenceBinItem(selected)) {
      startAssetRename(selected);
    } else handled = false;
    if (!handled) return;
    e.preventDefault();
    e.stopPropagation();
  };
  const targetted = () => {
    const t = targeted();
    return t !== null && findBinFolder(store.binFolders(), t) ? t : null;
  };

  // ---- Label menu ----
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
  const labelTargets = (assetId: string) => (multi().has(assetId) && multi().size > 0 ? [...multi()] : [assetId]);
  const chooseLabel = (assetId: string, colorId: string | null) => {
    const targets = labelTargets(assetId);
    const current = targets.map((id) => entries().get(id)?.record.labelColor ?? null);
    props.setLabelColor(targets, colorId === null ? null : toggledLabelColor(current, colorId));
    setLabelMenu(null);
  };

  const backup = createMemo(() => backupCandidates(store.bin(), multi(), store.selectedBinId()));

  // ---- Rows ----
  const highlightOf = (folderId: string) =>
    hover() === folderId ? "bg-accent-35" : targeted() === folderId ? "bg-accent-15" : "hover:bg-white/[0.04]";
  const indent = (depth: number) => ({ "padding-left": `${4 + depth * 18}px` });
  const depthBorder = (depth: number) => (depth > 0 ? "border-l-2 border-l-accent-40" : "");

  const LabelButton = (p: { entry: ResolverEntry; class?: string }) => {
    const hex = () => binLabelHex(p.entry.record.labelColor);
    const name = () => BIN_LABEL_COLORS.find((c) => c.id === p.entry.record.labelColor)?.name;
    return (
      <button
        type="button"
        data-label-button
        class={`flex size-3.5 shrink-0 items-center justify-center rounded-sm border border-white/20 text-[9px] leading-none text-zinc-500 disabled:cursor-default ${p.class ?? ""}`}
        style={hex() ? { "background-color": hex()! } : undefined}
        title={name() ? `Label: ${name()} — click to change or clear` : "Set a label color (tints this clip on the timeline)"}
        disabled={ro()}
        onClick={(e) => {
          e.stopPropagation();
          const id = p.entry.record.assetId;
          if (labelMenu()?.assetId === id) {
            setLabelMenu(null);
            return;
          }
          const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
          setLabelMenu({ assetId: id, x: r.left, y: r.bottom + 4 });
        }}
      >
        {hex() ? "" : "◇"}
      </button>
    );
  };

  const RenameField = (p: { assetId: string; label: string; class?: string }) => {
    let done = false;
    return (
      <input
        type="text"
        aria-label="Clip name"
        class={`${FIELD} min-w-0 ${p.class ?? ""}`}
        value={p.label}
        ref={(el) =>
          queueMicrotask(() => {
            el.focus();
            el.select();
          })
        }
        onClick={(e) => e.stopPropagation()}
        onDblClick={(e) => e.stopPropagation()}
        onPointerDown={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === "Enter") e.currentTarget.blur();
          else if (e.key === "Escape") {
            done = true;
            setEditingAsset(null);
          }
        }}
        onBlur={(e) => {
          if (done) return;
          done = true;
          props.renameAsset(p.assetId, e.currentTarget.value);
          setEditingAsset(null);
        }}
      />
    );
  };

  const itemHandlers = (id: string) => ({
    "data-bin-folder": folderOfItem(id) ?? "",
    draggable: draggable(),
    onDragStart: (e: DragEvent) => onDragStart(e, id),
    onDragEnd: endHand,
    onDragOver: onRowDragOver,
    onPointerDown: (e: PointerEvent) => onItemPointerDown(e, id),
  });

  const AssetRow = (p: { entry: ResolverEntry; depth: number }) => {
    const r = () => p.entry.record;
    const id = r().assetId;
    const take = () => store.footageRank(id) !== undefined;
    const media = () => r().asset.media;
    const upload = () => store.uploads?.().find((u) => u.assetId === id);
    const availabilityBadge = () => {
      const a = p.entry.availability;
      if (a === "ready") return null;
      if (a === "fetching" && (r().origin.kind === "take" || r().origin.kind === "project-media")) return null;
      return a;
    };
    return (
      <div
        class={`group flex w-full items-center gap-1.5 rounded py-0.5 pr-1 ${depthBorder(p.depth)}`}
        classList={{ "bg-accent-20": isSelected(id), "hover:bg-white/[0.04]": !isSelected(id), "opacity-40": cut().includes(id) }}
        style={indent(p.depth)}
        title={assetRowTitle(platform())}
        data-bin-asset={id}
        {...itemHandlers(id)}
        onClick={(e) => onAssetClick(e, id)}
        onDblClick={() => {
          cancelRenameTimer();
          props.onOpenSource(id);
        }}
      >
        <LabelButton entry={p.entry} />
        <BinThumbnail store={store} assetId={id} class="h-[27px] w-[48px] shrink-0 rounded-sm bg-black" />
        <div class="min-w-0 flex-1">
          <div class="flex items-center gap-1">
            <Show
              when={editingAsset() === id}
              fallback={
                <span class="truncate text-[12px] text-zinc-200" title={r().label} onClick={(e) => onTitleClick(e, id)}>
                  {r().label}
                </span>
              }
            >
              <RenameField assetId={id} label={r().label} class="flex-1" />
            </Show>
            <Switch>
              <Match when={take() && media().hasVideo && media().nbFrames == null}>
                <span
                  class="rounded bg-amber-500/15 px-1 text-[10px] text-amber-300"
                  title="This take hasn't been measured yet, so it can't be cut. It becomes cuttable once the media worker has measured it."
                >
                  not measured
                </span>
              </Match>
              <Match when={availabilityBadge()}>
                {(a) => (
                  <button
                    type="button"
                    class="rounded bg-red-500/15 px-1 text-[10px] text-red-300"
                    title={a() === "needs-permission" ? "Click to let the browser reopen this file" : "Click to find this file again"}
                    onClick={(e) => {
                      e.stopPropagation();
                      props.reconnectAsset?.(id);
                    }}
                  >
                    {a() === "needs-permission" ? "reconnect" : a()}
                  </button>
                )}
              </Match>
            </Switch>
            <Show when={!ro()}>
              <button
                type="button"
                class="px-0.5 text-[11px] text-zinc-500 opacity-0 group-hover:opacity-100 hover:text-zinc-200"
                title="Rename this clip (the file on disk is untouched)"
                onClick={(e) => {
                  e.stopPropagation();
                  startAssetRename(id);
                }}
              >
                ✎
              </button>
            </Show>
          </div>
          <div class="flex items-center gap-1 text-[11px] text-zinc-500">
            <span title={`${media().nbFrames ?? "?"} frames`}>{`${media().width}×${media().height} · ${mediaDurationLabel(media())}`}</span>
            <Show
              when={upload()}
              fallback={
                <Show when={r().projectMediaId}>
                  <span class="rounded bg-accent-15 px-1 text-[10px] text-accent-soft" title="Backed up to the project — this clip opens anywhere">
                    on project
                  </span>
                </Show>
              }
            >
              {(u) => (
                <span class="rounded bg-white/10 px-1 text-[10px] text-zinc-300" title={u().message}>
                  {UPLOAD_TEXT[u().state]}
                </span>
              )}
            </Show>
          </div>
        </div>
        <Show when={!ro() && !take()}>
          <button
            type="button"
            class="px-1 text-[11px] text-zinc-500 opacity-0 group-hover:opacity-100 hover:text-red-300"
            title="Remove from the bin (the file on disk is untouched)"
            onClick={(e) => {
              e.stopPropagation();
              props.removeAssets(dragIdsOf(id, multi()));
            }}
          >
            ✕
          </button>
        </Show>
      </div>
    );
  };

  const AssetTile = (p: { entry: ResolverEntry }) => {
    const r = () => p.entry.record;
    const id = r().assetId;
    return (
      <div
        class="relative w-[104px] rounded p-1"
        classList={{ "bg-accent-20": isSelected(id), "hover:bg-white/[0.04]": !isSelected(id), "opacity-40": cut().includes(id) }}
        title={tileTitle(r().label, platform())}
        data-bin-asset={id}
        {...itemHandlers(id)}
        onClick={(e) => onAssetClick(e, id)}
        onDblClick={() => {
          cancelRenameTimer();
          props.onOpenSource(id);
        }}
      >
        <BinThumbnail store={store} assetId={id} class="h-[54px] w-full rounded-sm bg-black" />
        <LabelButton entry={p.entry} class="absolute top-1.5 left-1.5" />
        <Show
          when={editingAsset() === id}
          fallback={
            <div class="mt-0.5 truncate text-[11px] text-zinc-300" onClick={(e) => onTitleClick(e, id)}>
              {r().label}
            </div>
          }
        >
          <RenameField assetId={id} label={r().label} class="mt-0.5 w-full text-[11px]" />
        </Show>
      </div>
    );
  };

  const SequenceRow = (p: { itemId: string; depth: number }) => {
    const seq = () => sequenceOf(p.itemId)!;
    const active = () => props.activeSequenceId?.() === seq().id;
    const markers = createMemo(() => {
      store.docVersion();
      return active() ? sortMarkers(store.session.doc.markers) : [];
    });
    const open = () => openMarkers().has(p.itemId);
    return (
      <>
        <div
          class={`flex w-full items-center gap-1.5 rounded py-0.5 pr-1 hover:bg-white/[0.04] ${depthBorder(p.depth)}`}
          classList={{ "opacity-40": cut().includes(p.itemId) }}
          style={indent(p.depth)}
          title="Double-click to open this sequence · drag onto a bin to file it"
          data-bin-sequence={seq().id}
          {...itemHandlers(p.itemId)}
          onDblClick={() => props.onOpenSequence?.(seq().id)}
        >
          <span
            class="flex h-[27px] w-[48px] shrink-0 items-center justify-center rounded-sm text-[14px]"
            classList={{ "bg-accent-25": active(), "bg-white/5": !active() }}
          >
            <IconGlyph text="🎬" icon={Clapperboard} size={14} class={active() ? "text-accent-soft" : "text-zinc-400"} />
          </span>
          <div class="min-w-0 flex-1">
            <div class="flex items-center gap-1">
              <span class="truncate text-[12px]" classList={{ "text-accent-soft": active(), "text-zinc-200": !active() }} title={seq().name}>
                {seq().name}
              </span>
              <Show when={active()}>
                <span class="rounded bg-accent-25 px-1 text-[10px] text-zinc-100">open</span>
              </Show>
            </div>
            <div class="flex items-center gap-1.5 text-[11px] text-zinc-500">
              {`Sequence · ${seq().durationFrames} frames`}
              <Show when={markers().length > 0}>
                <button
                  type="button"
                  class="text-zinc-400 hover:text-zinc-100"
                  title={open() ? "Hide this sequence's markers" : "Show this sequence's markers"}
                  onClick={(e) => {
                    e.stopPropagation();
                    setOpenMarkers(toggle(openMarkers(), p.itemId));
                  }}
                >
                  {`${open() ? "▾" : "▸"} ${markers().length} ${markers().length === 1 ? "marker" : "markers"}`}
                </button>
              </Show>
            </div>
          </div>
        </div>
        <Show when={open()}>
          <For each={markers()}>
            {(m) => (
              <div
                class="flex w-full cursor-pointer items-center gap-1.5 rounded py-0.5 text-[11px] hover:bg-white/[0.04]"
                style={indent(p.depth + 1)}
                title="Click to move the playhead here · double-click to rename"
                data-bin-marker={m.id}
                onClick={() => props.onGoToFrame?.(m.frame)}
                onDblClick={() => props.onEditMarker?.(m.id)}
              >
                <span class="inline-block size-2.5 rounded-sm" style={{ "background-color": markerSwatchColor(m.color) }} />
                <span
                  class="truncate"
                  classList={{ "text-zinc-200": m.label.trim() !== "", "italic text-zinc-500": m.label.trim() === "" }}
                >
                  {markerDisplayName(store.session.doc.markers, m)}
                </span>
                <span class="ml-auto pr-1 font-mono text-zinc-500">{m.frame}</span>
              </div>
            )}
          </For>
        </Show>
      </>
    );
  };

  const FolderRow = (p: { folder: BinFolder; depth: number; collapsed: boolean }) => {
    const id = p.folder.id;
    const count = () => Object.values(store.binFolders().assignments).filter((f) => f === id).length;
    return (
      <div
        class={`group flex w-full cursor-pointer items-center gap-1 rounded py-0.5 pr-1 ${depthBorder(p.depth)} ${highlightOf(id)}`}
        style={indent(p.depth)}
        title="Click to target this bin (paste + new clips land here) · drop clips to file them · click the triangle to open and close it"
        data-bin-folder={id}
        data-folder-row
        onClick={() => setTargeted(targeted() === id ? null : id)}
        onDragOver={onRowDragOver}
        onDragLeave={() => setHover(undefined)}
      >
        <button
          type="button"
          class="w-4 text-[10px] text-zinc-400"
          aria-expanded={!p.collapsed}
          title={p.collapsed ? "Open this bin" : "Close this bin"}
          onClick={(e) => {
            e.stopPropagation();
            setCollapsed(toggle(collapsed(), id));
          }}
        >
          {p.collapsed ? "▶" : "▼"}
        </button>
        <IconGlyph text={p.collapsed ? "📁" : "📂"} icon={p.collapsed ? Folder : FolderOpen} size={13} class="text-zinc-400" />
        <Show
          when={editingFolder() === id}
          fallback={
            <span
              class="min-w-0 truncate text-[12px] text-zinc-200"
              title={ro() ? undefined : "Double-click to rename"}
              onDblClick={(e) => {
                e.stopPropagation();
                if (!ro()) setEditingFolder(id);
              }}
            >
              {p.folder.name}
            </span>
          }
        >
          <input
            type="text"
            aria-label="Bin name"
            class={`${FIELD} min-w-0 flex-1`}
            value={p.folder.name}
            ref={(el) =>
              queueMicrotask(() => {
                el.focus();
                el.select();
              })
            }
            onClick={(e) => e.stopPropagation()}
            onPointerDown={(e) => e.stopPropagation()}
            onKeyDown={(e) => {
              e.stopPropagation();
              if (e.key === "Enter") e.currentTarget.blur();
            }}
            onBlur={(e) => {
              if (editingFolder() !== id) return;
              setEditingFolder(null);
              const next = renameBinFolder(store.binFolders(), id, e.currentTarget.value);
              if (next !== store.binFolders()) props.applyFolders(next);
            }}
          />
        </Show>
        <span class="rounded bg-white/10 px-1 text-[10px] text-zinc-400" title="Clips filed directly in this bin">
          {count()}
        </span>
        <Show when={!ro()}>
          <span class="ml-auto flex gap-0.5 opacity-0 group-hover:opacity-100">
            <button
              type="button"
              class="px-1 text-[11px] text-zinc-400 hover:text-zinc-100"
              title="New sub-bin inside"
              onClick={(e) => {
                e.stopPropagation();
                newFolder(id);
              }}
            >
              <IconGlyph text="＋" icon={Plus} />
            </button>
            <button
              type="button"
              class="px-1 text-[11px] text-zinc-400 hover:text-red-300"
              title="Delete bin (contents move up)"
              onClick={(e) => {
                e.stopPropagation();
                props.applyFolders(removeBinFolder(store.binFolders(), id));
                if (targeted() === id) setTargeted(null);
              }}
            >
              ✕
            </button>
          </span>
        </Show>
      </div>
    );
  };

  const hasRows = () =>
    rows().some((r) => r.type === "folder" || (isSequenceBinItem(r.assetId) ? sequenceOf(r.assetId) : entries().has(r.assetId)));

  return (
    <div
      ref={root}
      tabIndex={-1}
      class="flex h-full min-h-0 flex-col text-[12px] text-zinc-300 outline-none"
      classList={{ "select-none": hand()?.started === true }}
      data-panel="bin"
      onPointerDown={(e) => {
        if (!isField(e.target)) root.focus();
      }}
      onKeyDown={onKeyDown}
    >
      <div class="flex items-center gap-1 border-b border-white/5 px-2 py-1">
        <Show when={!ro()}>
          <button
            type="button"
            class={button()}
            title="New sub-bin (inside the targeted bin when one is selected)"
            onClick={() => newFolder(targetted())}
          >
            <span class="flex items-center gap-1">
              <IconGlyph text="＋" icon={Plus} />
              {" Bin"}
            </span>
          </button>
        </Show>
        <Show when={cut().length > 0}>
          <span class="rounded bg-accent-15 px-1.5 text-[11px] text-accent-soft" title={cutTitle(platform())}>
            {`${cut().length} cut`}
          </span>
        </Show>
        <Show when={props.onBackup && !ro() && backup().ids.length > 0}>
          <button
            type="button"
            class={button()}
            title={backupTitle(backup().ids.length, backup().fromSelection)}
            onClick={() => props.onBackup?.(backup().ids)}
          >
            {`☁ Back up ${backup().ids.length}`}
          </button>
        </Show>
        <span class="ml-auto flex gap-0.5">
          <button type="button" class={button(view() === "list")} title="List view" onClick={() => setView("list")}>
            ☰
          </button>
          <button type="button" class={button(view() === "thumbs")} title="Thumbnail view" onClick={() => setView("thumbs")}>
            ▦
          </button>
        </span>
        <Show when={!ro()}>
          <button type="button" class={button(true)} disabled={store.importing()} onClick={() => props.onImport()}>
            {store.importing() ? "Importing…" : "Import"}
          </button>
        </Show>
      </div>
      <div
        class="flex min-h-0 flex-1 flex-wrap content-start gap-y-0.5 overflow-y-auto p-1"
        data-bin-list
        onClick={(e) => {
          if (e.target !== e.currentTarget) return;
          setTargeted(null);
          deselect();
        }}
        onDblClick={(e) => {
          if (e.target !== e.currentTarget || store.importing() || ro()) return;
          props.onImport();
        }}
        onDragOver={(e) => {
          e.preventDefault();
          if (carriesItems(e) && e.target === e.currentTarget) setHover(null);
        }}
        onDragLeave={(e) => {
          if (e.target === e.currentTarget) setHover(undefined);
        }}
        onDrop={onDrop}
      >
        <Show
          when={hasRows()}
          fallback={
            <p class="pointer-events-none w-full p-4 text-center text-[12px] text-zinc-500">
              {ro() ? "Nothing in this bin." : "Drop footage here, or hit Import."}
            </p>
          }
        >
          <For each={rows()}>
            {(row) => (
              <Switch>
                <Match when={row.type === "folder" && row}>
                  {(r) => <FolderRow folder={r().folder} depth={r().depth} collapsed={r().collapsed} />}
                </Match>
                <Match when={row.type === "asset" && isSequenceBinItem(row.assetId) && sequenceOf(row.assetId) && row}>
                  {(r) => <SequenceRow itemId={r().assetId} depth={r().depth} />}
                </Match>
                <Match when={row.type === "asset" && !isSequenceBinItem(row.assetId) && entries().get(row.assetId)}>
                  {(entry) => (
                    <Show when={view() === "list"} fallback={<AssetTile entry={entry()} />}>
                      <AssetRow entry={entry()} depth={row.type === "asset" ? row.depth : 0} />
                    </Show>
                  )}
                </Match>
              </Switch>
            )}
          </For>
        </Show>
      </div>
      <Show when={labelMenu()}>
        {(menu) => {
          const current = () => entries().get(menu().assetId)?.record.labelColor ?? null;
          return (
            <div
              class="fixed z-[850] rounded-md border border-white/10 bg-[#1b1b21] p-1.5 shadow-xl"
              style={{ left: `${menu().x}px`, top: `${menu().y}px` }}
              data-label-menu
            >
              <div class="grid grid-cols-4 gap-1">
                <For each={BIN_LABEL_COLORS}>
                  {(c) => (
                    <button
                      type="button"
                      class="size-5 rounded-sm border-2"
                      classList={{ "border-white": current() === c.id, "border-transparent": current() !== c.id }}
                      style={{ "background-color": c.color }}
                      title={c.name}
                      aria-label={c.name}
                      onClick={() => chooseLabel(menu().assetId, c.id)}
                    />
                  )}
                </For>
              </div>
              <button type="button" class={`${button()} mt-1 w-full`} onClick={() => chooseLabel(menu().assetId, null)}>
                No label
              </button>
            </div>
          );
        }}
      </Show>
      <Show when={hand()?.started && hand()}>
        {(h) => (
          <div
            class="pointer-events-none fixed z-[990] rounded bg-accent px-1.5 py-0.5 text-[11px] text-accent-any-contrast shadow-lg"
            style={{ left: `${h().x + 14}px`, top: `${h().y + 14}px` }}
            data-testid="bin-ghost"
          >
            {ghostText()}
          </div>
        )}
      </Show>
    </div>
  );
}
