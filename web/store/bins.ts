// The bin's observable state: the resolver's entries as of their last copy,
// whether an import runs, the selected asset, the folders, the project's
// footage order and slates, and the folder new footage is backed up to.
import { createSignal, type Accessor } from "solid-js";
import { emptyBinState, type BinState } from "../model/binState";
import type { TakeSlate } from "../model/binLabels";
import type { MediaResolver, ResolverEntry } from "./ports";

export interface Bins {
  bin: Accessor<ResolverEntry[]>;
  /** The bin takes a copy of the resolver's list. */
  syncBin(): void;
  importing: Accessor<boolean>;
  setImporting(on: boolean): void;
  selectedBinId: Accessor<string | null>;
  selectBinAsset(id: string | null): void;
  binFolders: Accessor<BinState>;
  setBinFolders(state: BinState): void;
  footageRank(takeId: string): number | undefined;
  footageSlate(takeId: string): TakeSlate | undefined;
  setFootageTables(rank: Map<string, number>, slate: Map<string, TakeSlate>): void;
  backupFolderId: Accessor<string | null>;
  setBackupFolderId(id: string | null): void;
}

export function createBins(resolver: MediaResolver): Bins {
  const [bin, setBin] = createSignal<ResolverEntry[]>([]);
  const [importing, setImporting] = createSignal(false);
  const [selectedBinId, setSelectedBinId] = createSignal<string | null>(null);
  const [binFolders, setBinFolders] = createSignal<BinState>(emptyBinState());
  const [backupFolderId, setBackupFolderId] = createSignal<string | null>(null);
  const [footageTables, setFootageTables] = createSignal({
    rank: new Map<string, number>(),
    slate: new Map<string, TakeSlate>(),
  });

  return {
    bin,
    syncBin: () => void setBin(resolver.list().slice()),
    importing,
    setImporting: (on) => void setImporting(on),
    selectedBinId,
    selectBinAsset: (id) => void setSelectedBinId(id),
    binFolders,
    setBinFolders: (state) => void setBinFolders(state),
    footageRank: (takeId) => footageTables().rank.get(takeId),
    footageSlate: (takeId) => footageTables().slate.get(takeId),
    setFootageTables: (rank, slate) => void setFootageTables({ rank, slate }),
    backupFolderId,
    setBackupFolderId: (id) => void setBackupFolderId(id),
  };
}
