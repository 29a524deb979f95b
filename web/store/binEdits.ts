// The bin's edits of its assets: names, label colours and removal. An asset a
// clip uses, or a take of the project, is not removed; the user is told why.
import type { MediaPool, SequenceDoc } from "../model";
import { pruneBinAssignments, type BinState } from "../model/binState";
import { showToast } from "../telemetry/toasts";
import { usedMediaIds } from "./mediaUse";
import type { AssetRecord, MediaResolver } from "./ports";

export interface BinEditHost {
  resolver: MediaResolver;
  pool: MediaPool;
  doc(): SequenceDoc;
  /** The source monitor, which closes when its asset goes. */
  source: { assetId(): string | null; close(): void };
  binFolders(): BinState;
  setBinFolders(state: BinState): void;
  selectedBinId(): string | null;
  selectBinAsset(id: string | null): void;
  isProjectTake(assetId: string): boolean;
  syncBin(): void;
  scheduleLocalSave(): void;
  scheduleBinSave(): void;
}

export interface BinEdits {
  renameBinAsset(assetId: string, label: string): void;
  setBinLabelColor(assetIds: string[], colorId: string | null): void;
  binLabelColorOf(assetId: string): string | null;
  removeBinAssets(assetIds: string[]): void;
}

export function createBinEdits(host: BinEditHost): BinEdits {
  const { resolver } = host;

  function replaceRecord(assetId: string, record: AssetRecord): void {
    const entry = resolver.get(assetId);
    if (!entry) return;
    if (resolver.replaceRecord) resolver.replaceRecord(assetId, record);
    else entry.record = record;
  }

  return {
    renameBinAsset(assetId, label) {
      const name = label.trim();
      const entry = resolver.get(assetId);
      if (name === "" || !entry) return;
      replaceRecord(assetId, { ...entry.record, label: name });
      host.syncBin();
      host.scheduleLocalSave();
    },

    setBinLabelColor(assetIds, colorId) {
      let changed = false;
      for (const id of assetIds) {
        const entry = resolver.get(id);
        if (!entry) continue;
        const { labelColor: _old, ...rest } = entry.record;
        replaceRecord(id, colorId === null ? rest : { ...rest, labelColor: colorId });
        changed = true;
      }
      if (!changed) return;
      host.syncBin();
      host.scheduleLocalSave();
    },

    binLabelColorOf: (assetId) => resolver.get(assetId)?.record.labelColor ?? null,

    removeBinAssets(assetIds) {
      const takes = assetIds.filter((id) => host.isProjectTake(id));
      if (takes.length === 1) showToast("That take belongs to the project — delete it on the Takes tab", "info");
      else if (takes.length > 1) showToast(`${takes.length} takes belong to the project — delete them on the Takes tab`, "info");
      const others = assetIds.filter((id) => !host.isProjectTake(id));
      const shown = host.source.assetId();
      if (shown !== null && others.includes(shown)) host.source.close();
      const used = usedMediaIds(host.doc());
      const kept = others.filter((id) => used.has(id));
      const removable = others.filter((id) => !used.has(id));
      let removed = false;
      for (const id of removable) {
        if (resolver.remove(id)) {
          host.pool.remove(id);
          removed = true;
        }
      }
      if (removed) {
        const held = new Set(resolver.list().map((e) => e.record.assetId));
        host.setBinFolders(pruneBinAssignments(host.binFolders(), held));
        const selected = host.selectedBinId();
        if (selected !== null && removable.includes(selected)) host.selectBinAsset(null);
        host.syncBin();
        host.scheduleLocalSave();
        host.scheduleBinSave();
      }
      if (kept.length === 1) showToast("1 asset is used on the timeline — remove its clips there first", "info");
      else if (kept.length > 1) showToast(`${kept.length} assets are used on the timeline — remove their clips there first`, "info");
    },
  };
}
