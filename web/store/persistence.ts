// Where the editor's work is kept. Unbound: a local snapshot in the browser
// database (localSnapshot.ts). Bound to a project: autosave of the active
// sequence and checkpoints of touched sequences (autosave.ts), the bin folders
// on the service (binSync.ts), and refreshes of signed media URLs and footage
// (refreshes.ts). This module binds and unbinds a project across the four.
import type { Accessor } from "solid-js";
import type { TakeSlate } from "../model/binLabels";
import { readStorage } from "../storage/storage";
import { createAutosave } from "./autosave";
import { createBinSync } from "./binSync";
import { createBoundBin } from "./boundBin";
import { createLocalSnapshots, type LocalSnapshotHost } from "./localSnapshot";
import { createRefreshes } from "./refreshes";
import type { BindingState } from "./projectBinding";
import type { ProjectBinding, SaveStatus, SequenceSummary } from "./records";
import type { AssetInfo, MediaBytes } from "./ports";

export { LOCAL_SAVE_MS } from "./localSnapshot";
export { AUTOSAVE_MS, CHECKPOINT_MS } from "./autosave";
export { BIN_SAVE_MS } from "./binSync";
export { FOOTAGE_MIN_INTERVAL_MS, REFRESH_MS } from "./refreshes";

export const backupFolderKey = (projectId: string) => `tolvo-wrenly-backup-folder:${projectId}`;

/** What persistence reads and writes of the rest of the store: the local snapshot's and the bound project's. */
export interface PersistenceHost extends Omit<LocalSnapshotHost, "bound" | "track"> {
  remoteUrls: Map<string, string>;
  binding: BindingState;
  /** The bound project's list of sequences. */
  sequenceList: { setSequences(list: SequenceSummary[]): void; refreshSequences(): Promise<void> };
  setBackupFolderId(id: string | null): void;
  setFootageTables(rank: Map<string, number>, slate: Map<string, TakeSlate>): void;
  sourceAssetId(): string | null;
  /** Describes a kept file whose probe result was not kept. */
  probe(bytes: MediaBytes): Promise<AssetInfo>;
}

export interface Persistence {
  saveStatus: Accessor<SaveStatus>;
  activeSequenceId: Accessor<string | null>;
  binding(): ProjectBinding | null;
  saveLocalNow(): Promise<void>;
  /** `rescue` runs on every asset once the restored ones resolved (the import module's rescue of undecodable video). */
  restoreLocalProject(rescue?: (assetId: string) => Promise<void>): Promise<boolean>;
  bindPersistence(options: { projectId: string; initialSequences?: SequenceSummary[] }): void;
  /** Leaves the bound project: nothing more goes to it and its timers stop; the document stays open. */
  unbindPersistence(): void;
  saveNow(): Promise<void>;
  /** Runs a pending bin-state save now; answers once every local save, autosave and bin-state save under way has finished. */
  settleSaves(): Promise<void>;
  refreshMediaUrls(): Promise<void>;
  refreshProjectFootage(options?: { force?: boolean }): Promise<void>;
  scheduleLocalSave(): void;
  scheduleAutosave(): void;
  scheduleBinSave(): void;
  /** The bin changed (an import, a rename, a folder move…): while bound, this machine's record of it is written now. */
  keepBoundBin(): void;
  /** New imports of this window, which belong to the bound project's bin. */
  noteImported(assetIds: readonly string[]): void;
  /** Called when the sequence module opens a sequence of the bound project. */
  setActiveSequence(id: string | null, baseRevision: number): void;
  /** The service revision the open document was loaded or last saved at. */
  baseRevision(): number;
  setBaseRevision(revision: number): void;
  /** Runs one checkpoint pass now. */
  checkpointPass(): Promise<void>;
  dispose(): void;
}

export function createPersistence(host: PersistenceHost): Persistence {
  const { session, binding } = host;
  const bound = () => binding.current() !== null;
  // Saves under way, so a window about to close can wait for them.
  const underWay = new Set<Promise<unknown>>();
  const track = <T>(work: Promise<T>): Promise<T> => {
    underWay.add(work);
    void work.finally(() => underWay.delete(work)).catch(() => undefined);
    return work;
  };

  const local = createLocalSnapshots({ ...host, bound, track });
  const autosave = createAutosave({ session, resolver: host.resolver, bound, track, eventTarget: host.eventTarget });
  const binSync = createBinSync({
    bound: binding.current,
    editable: () => !session.readOnly,
    binFolders: host.binFolders,
    setBinFolders: host.setBinFolders,
    track,
  });
  const boundBin = createBoundBin({ ...host, doc: () => session.doc });
  const refreshes = createRefreshes({
    ...host,
    doc: () => session.doc,
    binSync,
    bound: binding.current,
    activeSequenceId: autosave.activeSequenceId,
  });

  function bindPersistence(options: { projectId: string; initialSequences?: SequenceSummary[] }): void {
    const { projectId } = options;
    binding.set({ projectId });
    // A bin save still pending belongs to the previous project.
    binSync.reset();
    local.cancel();
    host.setBackupFolderId(readStorage(backupFolderKey(projectId)));
    if (options.initialSequences) host.sequenceList.setSequences(options.initialSequences.slice());
    else void host.sequenceList.refreshSequences();
    autosave.start();
    refreshes.start();
    void boundBin.restore(projectId);
    void binSync.load(projectId).then(() => {
      if (binSync.loaded() && binding.current()?.projectId === projectId && boundBin.fileKept()) binSync.scheduleBinSave();
      return refreshes.refreshProjectFootage();
    });
  }

  function unbindPersistence(): void {
    if (!binding.current()) return;
    binding.set(null);
    autosave.stop();
    binSync.reset();
    refreshes.stop();
    boundBin.reset();
    host.sequenceList.setSequences([]);
    host.setBackupFolderId(null);
  }

  return {
    saveStatus: autosave.saveStatus,
    activeSequenceId: autosave.activeSequenceId,
    binding: binding.current,
    saveLocalNow: local.saveLocalNow,
    restoreLocalProject: local.restoreLocalProject,
    bindPersistence,
    unbindPersistence,
    saveNow: autosave.saveNow,
    async settleSaves() {
      binSync.flush();
      while (underWay.size > 0) await Promise.allSettled([...underWay]);
    },
    refreshMediaUrls: refreshes.refreshMediaUrls,
    refreshProjectFootage: refreshes.refreshProjectFootage,
    scheduleLocalSave: local.scheduleLocalSave,
    scheduleAutosave: autosave.scheduleAutosave,
    scheduleBinSave: binSync.scheduleBinSave,
    keepBoundBin: boundBin.keep,
    noteImported: boundBin.noteImported,
    setActiveSequence: autosave.setActiveSequence,
    baseRevision: autosave.baseRevision,
    setBaseRevision: autosave.setBaseRevision,
    checkpointPass: autosave.checkpointPass,
    dispose() {
      // Pending saves are flushed, not dropped.
      binSync.reset();
      refreshes.stop();
      local.dispose();
      autosave.dispose();
    },
  };
}
