// A folder ("bin") row: open and close, target, rename, add and delete.
import { Show } from "solid-js";
import { removeBinFolder, renameBinFolder, type BinFolder } from "../../model/binState";
import { depthBorder, indent, type BinRowContext } from "./binRowContext";
import Folder from "lucide-solid/icons/folder";
import FolderOpen from "lucide-solid/icons/folder-open";
import Plus from "lucide-solid/icons/plus";
import { FIELD, IconGlyph } from "../layout/PanelUi";

export function FolderRow(p: { bin: BinRowContext; folder: BinFolder; depth: number; collapsed: boolean }) {
  const {
    store,
    props,
    ro,
    highlightOf,
    onRowDragOver,
    clearHover,
    targeted,
    setTargeted,
    toggleCollapsed,
    editingFolder,
    setEditingFolder,
    newFolder,
  } = p.bin;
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
      onDragLeave={clearHover}
    >
      <button
        type="button"
        class="w-4 text-[10px] text-zinc-400"
        aria-expanded={!p.collapsed}
        title={p.collapsed ? "Open this bin" : "Close this bin"}
        onClick={(e) => {
          e.stopPropagation();
          toggleCollapsed(id);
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
}
