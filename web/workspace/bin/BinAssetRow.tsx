// A bin asset as a list row or a thumbnail tile, with its label button and
// rename field.
import { Match, Show, Switch } from "solid-js";
import type { ResolverEntry } from "../../store";
import { BIN_LABEL_COLORS, binLabelHex, mediaDurationLabel } from "../../model/binLabels";
import { assetRowTitle, dragIdsOf, tileTitle } from "./binPanelModel";
import { depthBorder, indent, type BinRowContext } from "./binRowContext";
import { BinThumbnail } from "./BinThumbnail";
import { FIELD } from "../layout/PanelUi";

/** A backed-up clip whose file on this disk is gone or changed plays the project's copy. */
export const FROM_BACKUP_TEXT = "project copy";
export const FROM_BACKUP_TITLE = "The file on this disk is missing or changed — this clip plays its backup copy on the project";
const UPLOAD_TEXT = { queued: "queued", uploading: "uploading…", done: "on project", error: "upload failed" } as const;

/** What a list row and a tile of the same asset do alike: select, open, drag. */
function assetItem(bin: BinRowContext, id: string) {
  return {
    "data-bin-asset": id,
    ...bin.itemHandlers(id),
    onClick: (e: MouseEvent) => bin.onAssetClick(e, id),
    onDblClick: () => {
      bin.cancelRenameTimer();
      bin.props.onOpenSource(id);
    },
  };
}

export function LabelButton(p: { bin: BinRowContext; entry: ResolverEntry; class?: string }) {
  const { ro, labelMenu, setLabelMenu } = p.bin;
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
}

export function RenameField(p: { bin: BinRowContext; assetId: string; label: string; class?: string }) {
  const { props, setEditingAsset } = p.bin;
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
}

export function AssetRow(p: { bin: BinRowContext; entry: ResolverEntry; depth: number }) {
  const { store, props, platform, ro, isSelected, isCut, onTitleClick, startAssetRename, editingAsset, multi } = p.bin;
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
      classList={{ "bg-accent-20": isSelected(id), "hover:bg-white/[0.04]": !isSelected(id), "opacity-40": isCut(id) }}
      style={indent(p.depth)}
      title={assetRowTitle(platform())}
      {...assetItem(p.bin, id)}
    >
      <LabelButton bin={p.bin} entry={p.entry} />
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
            <RenameField bin={p.bin} assetId={id} label={r().label} class="flex-1" />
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
              <Switch>
                <Match when={p.entry.fromBackup}>
                  <span class="rounded bg-amber-500/15 px-1 text-[10px] text-amber-300" title={FROM_BACKUP_TITLE}>
                    {FROM_BACKUP_TEXT}
                  </span>
                </Match>
                <Match when={r().projectMediaId}>
                  <span
                    class="rounded bg-accent-15 px-1 text-[10px] text-accent-soft"
                    title="Backed up to the project — this clip opens anywhere"
                  >
                    on project
                  </span>
                </Match>
              </Switch>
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
}

export function AssetTile(p: { bin: BinRowContext; entry: ResolverEntry }) {
  const { store, platform, isSelected, isCut, onTitleClick, editingAsset } = p.bin;
  const r = () => p.entry.record;
  const id = r().assetId;
  return (
    <div
      class="relative w-[104px] rounded p-1"
      classList={{ "bg-accent-20": isSelected(id), "hover:bg-white/[0.04]": !isSelected(id), "opacity-40": isCut(id) }}
      title={tileTitle(r().label, platform())}
      {...assetItem(p.bin, id)}
    >
      <BinThumbnail store={store} assetId={id} class="h-[54px] w-full rounded-sm bg-black" />
      <LabelButton bin={p.bin} entry={p.entry} class="absolute top-1.5 left-1.5" />
      <Show
        when={editingAsset() === id}
        fallback={
          <div class="mt-0.5 truncate text-[11px] text-zinc-300" onClick={(e) => onTitleClick(e, id)}>
            {r().label}
          </div>
        }
      >
        <RenameField bin={p.bin} assetId={id} label={r().label} class="mt-0.5 w-full text-[11px]" />
      </Show>
    </div>
  );
}
