// A bound project's bin on this machine: the service keeps its sequences and
// folders, but not the local files imported into it that no sequence uses yet,
// nor where any of them live here. This module keeps them (localMedia.ts) and,
// when the project is bound again, registers them as the resolver would: each
// read from this disk when the file is there and unchanged, else from its
// backup copy on the project.
import type { MediaPool, SequenceDoc } from "../model";
import { fileBinItem, findBinFolder, type BinState } from "../model/binState";
import { reportError } from "../telemetry/reportError";
import { PLACEHOLDER_MEDIA_INFO, hasNoFrameCount } from "./footage";
import { boundBinItems, rememberBoundBin } from "./localMedia";
import { usedMediaIds } from "./mediaUse";
import type { AssetInfo, AssetRecord, DerivedStore, MediaBytes, MediaResolver, PcmCache } from "./ports";
import type { WaitingDerived } from "./waitingDerived";

export interface BoundBinHost {
  resolver: MediaResolver;
  pool: MediaPool;
  derived: DerivedStore;
  pcm: PcmCache;
  waiting: WaitingDerived;
  doc(): SequenceDoc;
  binFolders(): BinState;
  setBinFolders(state: BinState): void;
  syncBin(): void;
  mediaReadable(assetId: string): void;
  restoreLoads: { derived: boolean; sound: boolean };
  /** Describes a file whose probe result was too large to keep. */
  probe(bytes: MediaBytes): Promise<AssetInfo>;
}

export interface BoundBin {
  /** A project was bound: its kept files join the resolver and are looked for at once. */
  restore(projectId: string): Promise<void>;
  /** The service's folders arrived: kept files it has not filed go back to their folder; true when any did. */
  fileKept(): boolean;
  /** New imports of this window belong to the bound project's bin. */
  noteImported(assetIds: readonly string[]): void;
  /** Writes the bound project's bin as it is now; nothing while unbound. */
  keep(): void;
  /** The project was left. */
  reset(): void;
}

const isLocal = (r: AssetRecord) => r.origin.kind === "native-path" || r.origin.kind === "local-file" || r.origin.kind === "local-handle";

export function createBoundBin(host: BoundBinHost): BoundBin {
  const { resolver, pool } = host;
  let projectId: string | null = null;
  // This project's bin: what was kept for it and what was imported while it was bound.
  const members = new Set<string>();
  let keptFolders = new Map<string, string>();

  function addToPool(record: AssetRecord): boolean {
    if (pool.has(record.assetId)) return true;
    if (hasNoFrameCount(record)) return false;
    try {
      pool.add({ id: record.assetId, info: record.asset.media, ptsTable: record.asset.ptsTable ?? null });
      return true;
    } catch (error) {
      reportError(error, { operation: "useWrenlyNleStore.restoreBoundBin" });
      return false;
    }
  }

  async function lookFor(assetId: string, probed: boolean): Promise<void> {
    const entry = await resolver.resolve(assetId, { interactive: false });
    if (!entry?.bytes) return;
    if (!probed) {
      try {
        const asset = await host.probe(entry.bytes);
        const current = resolver.get(assetId);
        if (!current) return;
        const record = { ...current.record, asset };
        if (resolver.replaceRecord) resolver.replaceRecord(assetId, record);
        else current.record = record;
        if (!addToPool(record)) return;
      } catch (error) {
        reportError(error, { operation: "useWrenlyNleStore.restoreBoundBin" });
        return;
      }
    }
    host.mediaReadable(assetId);
    const media = pool.get(assetId);
    if (!media) return;
    if (host.restoreLoads.derived) {
      host.derived.request(assetId, media.info);
      host.waiting.leave(assetId);
    }
    if (media.info.hasAudio && host.restoreLoads.sound) void host.pcm.load(assetId);
  }

  return {
    async restore(id) {
      projectId = id;
      members.clear();
      keptFolders = new Map();
      const looked: Promise<void>[] = [];
      for (const { record, folderId } of boundBinItems(id)) {
        members.add(record.assetId);
        if (folderId !== null) keptFolders.set(record.assetId, folderId);
        if (resolver.get(record.assetId)) continue;
        const probed = record.asset !== null;
        const full: AssetRecord = { ...record, asset: record.asset ?? { media: PLACEHOLDER_MEDIA_INFO, ptsTable: null, rotation: 0 } };
        resolver.registerRemote(full);
        if (probed) addToPool(full);
        looked.push(lookFor(record.assetId, probed));
      }
      host.syncBin();
      await Promise.allSettled(looked);
      host.syncBin();
    },
    fileKept() {
      let state = host.binFolders();
      for (const [assetId, folderId] of keptFolders) {
        if (state.assignments[assetId] === undefined && findBinFolder(state, folderId) && resolver.get(assetId)) {
          state = fileBinItem(state, assetId, folderId);
        }
      }
      keptFolders = new Map();
      if (state === host.binFolders()) return false;
      host.setBinFolders(state);
      return true;
    },
    noteImported(assetIds) {
      if (projectId === null) return;
      for (const id of assetIds) members.add(id);
    },
    keep() {
      if (projectId === null) return;
      const used = usedMediaIds(host.doc());
      const records = resolver
        .list()
        .map((e) => e.record)
        .filter((r) => isLocal(r) && (members.has(r.assetId) || used.has(r.assetId)));
      for (const r of records) members.add(r.assetId);
      rememberBoundBin(projectId, records, host.binFolders().assignments);
    },
    reset() {
      projectId = null;
      members.clear();
      keptFolders = new Map();
    },
  };
}
