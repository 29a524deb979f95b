// The project's media list in nested bins: filing by drag or cut and paste,
// labels, renames, removal, the source monitor, sequences and backups.
import { For, Match, Show, Switch } from "solid-js";
import { usePlatform } from "../../commands/keyHooks";
import { isSequenceBinItem } from "../../model/binState";
import { AssetRow, AssetTile } from "./BinAssetRow";
import { FolderRow } from "./BinFolderRow";
import type { BinPanelProps } from "./binRowContext";
import { SequenceRow } from "./BinSequenceRow";
import { BinLabelMenu } from "./BinLabelMenu";
import { BinToolbar } from "./BinToolbar";
import { createBinPanelState } from "./binPanelState";
export { BIN_VIEW_KEY } from "./binListState";

export type { BinPanelProps, BinSequence } from "./binRowContext";

export function BinPanel(props: BinPanelProps) {
  const platform = usePlatform();
  let root!: HTMLDivElement;
  const s = createBinPanelState(props, platform, () => root);
  const { store, ro, view, setView, rows, entries, sequenceOf, hasRows, cut, backup, labelMenu, chooseLabel, hand, ghostText } = s;
  const rowContext = s.rowContext;

  return (
    <div
      ref={root}
      tabIndex={-1}
      class="flex h-full min-h-0 flex-col text-[12px] text-zinc-300 outline-none"
      classList={{ "select-none": hand()?.started === true }}
      data-panel="bin"
      onPointerDown={s.focusOnPress}
      onKeyDown={s.onKeyDown}
    >
      <BinToolbar
        readOnly={ro()}
        cutCount={cut().length}
        platform={platform()}
        backup={props.onBackup ? backup() : null}
        onBackup={(ids) => props.onBackup?.(ids)}
        view={view()}
        setView={setView}
        importing={store.importing()}
        onNewBin={s.newFolderHere}
        onImport={() => props.onImport()}
      />
      <div
        class="flex min-h-0 flex-1 flex-wrap content-start gap-y-0.5 overflow-y-auto p-1"
        data-bin-list
        onClick={s.onListClick}
        onDblClick={s.onListDblClick}
        onDragOver={s.onListDragOver}
        onDragLeave={s.onListDragLeave}
        onDrop={s.onDrop}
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
                  {(r) => <FolderRow bin={rowContext} folder={r().folder} depth={r().depth} collapsed={r().collapsed} />}
                </Match>
                <Match when={row.type === "asset" && isSequenceBinItem(row.assetId) && sequenceOf(row.assetId) && row}>
                  {(r) => <SequenceRow bin={rowContext} itemId={r().assetId} depth={r().depth} />}
                </Match>
                <Match when={row.type === "asset" && !isSequenceBinItem(row.assetId) && entries().get(row.assetId)}>
                  {(entry) => (
                    <Show when={view() === "list"} fallback={<AssetTile bin={rowContext} entry={entry()} />}>
                      <AssetRow bin={rowContext} entry={entry()} depth={row.type === "asset" ? row.depth : 0} />
                    </Show>
                  )}
                </Match>
              </Switch>
            )}
          </For>
        </Show>
      </div>
      <Show when={labelMenu()}>
        {(menu) => (
          <BinLabelMenu
            x={menu().x}
            y={menu().y}
            current={entries().get(menu().assetId)?.record.labelColor ?? null}
            onChoose={(colorId) => chooseLabel(menu().assetId, colorId)}
          />
        )}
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
