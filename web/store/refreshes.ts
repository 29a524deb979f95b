// What the service changes under a bound project: signed media addresses
// expire, and the project's footage grows and shrinks. Both are read again
// every 90 minutes; the footage also at binding and on demand, at most once
// per 120 s unless forced, never twice at once.
import type { MediaPool, SequenceDoc } from "../model";
import { apiFetch } from "../server/apiFetch";
import { reportError } from "../telemetry/reportError";
import { autoFileTakes, pruneBinAssignments, type BinState } from "../model/binState";
import type { TakeSlate } from "../model/binLabels";
import type { BinSync } from "./binSync";
import {
  footageListing,
  hasNoFrameCount,
  isAnalysed,
  isProjectFootage,
  takeAsset,
  takePoolMedia,
  takeRecord,
  type ProjectFootage,
} from "./footage";
import { usedMediaIds } from "./mediaUse";
import type { MediaResolver } from "./ports";
import type { ProjectBinding } from "./records";
import type { WaitingDerived } from "./waitingDerived";

export const REFRESH_MS = 5_400_000;
export const FOOTAGE_MIN_INTERVAL_MS = 120_000;

export interface RefreshHost {
  doc(): SequenceDoc;
  pool: MediaPool;
  resolver: MediaResolver;
  remoteUrls: Map<string, string>;
  waiting: WaitingDerived;
  binSync: BinSync;
  bound(): ProjectBinding | null;
  activeSequenceId(): string | null;
  /** The source monitor's asset: a take it shows stays. */
  sourceAssetId(): string | null;
  setFootageTables(rank: Map<string, number>, slate: Map<string, TakeSlate>): void;
  syncBin(): void;
  binFolders(): BinState;
  setBinFolders(state: BinState): void;
}

export interface Refreshes {
  refreshMediaUrls(): Promise<void>;
  refreshProjectFootage(options?: { force?: boolean }): Promise<void>;
  /** A project was bound: its footage is unlisted, and both refreshes run every 90 minutes. */
  start(): void;
  stop(): void;
}

function pruneDroppedAssignments(state: BinState, dropped: string[]): BinState {
  const drop = new Set(dropped);
  return pruneBinAssignments(state, new Set(Object.keys(state.assignments).filter((id) => !drop.has(id))));
}

export function createRefreshes(host: RefreshHost): Refreshes {
  const { waiting } = host;
  let previousTakeIds = new Set<string>();
  let lastListing = 0;
  let footageRun: Promise<void> | null = null;
  let timer: ReturnType<typeof setInterval> | null = null;
  const stop = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };

  async function refreshMediaUrls(): Promise<void> {
    const active = host.activeSequenceId();
    if (!host.bound() || active === null) return;
    try {
      const res = await apiFetch(`/api/sequence?id=${encodeURIComponent(active)}`);
      if (!res.ok) return;
      const body = (await res.json()) as { data?: { media?: { mediaId?: string; refId?: string; url?: string }[] } };
      const media = body?.data?.media;
      if (!Array.isArray(media)) return;
      for (const m of media) {
        if (!m || typeof m.url !== "string" || m.url === "" || typeof m.mediaId !== "string") continue;
        host.remoteUrls.set(m.refId ? m.refId : m.mediaId, m.url);
        host.remoteUrls.set(m.mediaId, m.url);
      }
    } catch {
      /* silent: the old URLs stay */
    }
  }

  async function runFootageRefresh(projectId: string): Promise<void> {
    let footage: ProjectFootage;
    try {
      const res = await apiFetch(`/api/wrenly-footage?projectId=${encodeURIComponent(projectId)}`);
      if (!res.ok) return;
      const body = (await res.json()) as { data?: unknown } | null;
      if (!isProjectFootage(body?.data) || host.bound()?.projectId !== projectId) return;
      footage = footageListing(body.data);
    } catch {
      return;
    }
    lastListing = Date.now();
    const newIds = new Set(footage.takes.map((t) => t.id));
    const used = usedMediaIds(host.doc());
    const shown = host.sourceAssetId();
    const dropped = [...previousTakeIds].filter((id) => !newIds.has(id) && !used.has(id) && id !== shown);
    for (const id of dropped) {
      host.resolver.remove(id);
      host.pool.remove(id);
      waiting.leave(id);
    }
    previousTakeIds = newIds;
    const rank = new Map<string, number>();
    const slate = new Map<string, TakeSlate>();
    footage.takes.forEach((take, i) => {
      rank.set(take.id, i);
      if (take.slate) slate.set(take.id, take.slate);
      if (typeof take.url === "string" && take.url !== "") host.remoteUrls.set(take.id, take.url);
      const entry = host.resolver.get(take.id);
      if (entry) {
        if (entry.record.origin.kind === "take" && hasNoFrameCount(entry.record) && isAnalysed(take)) {
          entry.record.asset = takeAsset(take);
        }
      } else {
        host.resolver.registerRemote(takeRecord(take));
      }
      const media = takePoolMedia(take);
      if (media && !host.pool.has(take.id)) {
        try {
          host.pool.add(media);
          waiting.add(take.id);
        } catch (error) {
          reportError(error, { operation: "useWrenlyNleStore.refreshProjectFootage" });
        }
      }
    });
    host.setFootageTables(rank, slate);
    host.syncBin();
    waiting.requestUsed();
    if (!host.binSync.loaded()) await host.binSync.load(projectId);
    if (!host.binSync.loaded() || host.bound()?.projectId !== projectId) return;
    const before = host.binFolders();
    const pruned = dropped.length > 0 ? pruneDroppedAssignments(before, dropped) : before;
    const next = autoFileTakes(pruned, footage);
    if (next !== before) {
      host.setBinFolders(next);
      host.binSync.scheduleBinSave();
    }
  }

  function refreshProjectFootage(options: { force?: boolean } = {}): Promise<void> {
    const bound = host.bound();
    if (!bound) return Promise.resolve();
    if (footageRun) return footageRun;
    if (!options.force && Date.now() - lastListing < FOOTAGE_MIN_INTERVAL_MS) return Promise.resolve();
    footageRun = runFootageRefresh(bound.projectId)
      .catch((error) => reportError(error, { operation: "useWrenlyNleStore.refreshProjectFootage" }))
      .finally(() => {
        footageRun = null;
      });
    return footageRun;
  }

  return {
    refreshMediaUrls,
    refreshProjectFootage,
    start() {
      stop();
      timer = setInterval(() => {
        void refreshMediaUrls();
        void refreshProjectFootage({ force: true });
      }, REFRESH_MS);
      lastListing = 0;
    },
    stop,
  };
}
