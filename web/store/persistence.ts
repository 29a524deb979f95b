// Where the editor's work is kept. Unbound: a local snapshot in the browser
// database, 800 ms after the last change. Bound to a project: autosave of the
// active sequence, checkpoints of touched sequences, the bin folders on the
// service, and refreshes of signed media URLs and footage.
import { createSignal, type Accessor } from "solid-js";
import { deserializeSequence, serializeSequence, type MediaPool, type SequenceDoc } from "../model";
import type { EditSession } from "../ops";
import { apiFetch } from "../server/api-fetch";
import { apiRequest } from "../server/api-request";
import { diagLog } from "../telemetry/diag-log";
import { reportError } from "../telemetry/report-error";
import { autoFileTakes, pruneBinAssignments, type BinState } from "../model/binState";
import type { TakeSlate } from "../model/binLabels";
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
import type { AssetRecord, DerivedStore, MediaResolver, PcmCache, TargetTracks } from "./services";
import { readStorage } from "../storage/storage";
import { clampPlayhead } from "./view";
import { usedMediaIds } from "./mediaUse";
import type { BindingState } from "./projectBinding";
import type { LocalProjectStoreLike, LocalSnapshot, ProjectBinding, SaveStatus, SequenceSummary } from "./records";
import type { WaitingDerived } from "./waitingDerived";

export const LOCAL_SAVE_MS = 800;
export const AUTOSAVE_MS = 1_500;
export const CHECKPOINT_MS = 120_000;
export const BIN_SAVE_MS = 800;
export const REFRESH_MS = 5_400_000;
export const FOOTAGE_MIN_INTERVAL_MS = 120_000;

export const backupFolderKey = (projectId: string) => `tolvo-wrenly-backup-folder:${projectId}`;

/** What persistence reads and writes of the rest of the store. */
export interface PersistenceHost {
  session: EditSession;
  pool: MediaPool;
  resolver: MediaResolver;
  derived: DerivedStore;
  pcm: PcmCache;
  remoteUrls: Map<string, string>;
  localProject: LocalProjectStoreLike;
  playhead(): number;
  targetTracks(): TargetTracks;
  setTargetTracks(targets: TargetTracks): void;
  binFolders(): BinState;
  setBinFolders(state: BinState): void;
  syncBin(): void;
  binding: BindingState;
  /** The bound project's list of sequences. */
  sequenceList: { setSequences(list: SequenceSummary[]): void; refreshSequences(): Promise<void> };
  waiting: WaitingDerived;
  setBackupFolderId(id: string | null): void;
  setFootageTables(rank: Map<string, number>, slate: Map<string, TakeSlate>): void;
  sourceAssetId(): string | null;
  /** After a restore: observable values follow the session; the monitor seeks to the restored playhead. */
  afterRestore(playhead: number): void;
  /** A restored asset's bytes became readable: the monitors that drew without them draw again. */
  mediaReadable(assetId: string): void;
  /** Whether a restore asks for derived media and sound of what it restored. */
  restoreLoads: { derived: boolean; sound: boolean };
  eventTarget: Pick<EventTarget, "addEventListener" | "removeEventListener"> | null;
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
  /** Called when the sequence module opens a sequence of the bound project. */
  setActiveSequence(id: string | null, baseRevision: number): void;
  /** The service revision the open document was loaded or last saved at. */
  baseRevision(): number;
  setBaseRevision(revision: number): void;
  /** Runs one checkpoint pass now. */
  checkpointPass(): Promise<void>;
  dispose(): void;
}

type Timer = ReturnType<typeof setTimeout>;

function copyRecord(r: AssetRecord): AssetRecord {
  const out: AssetRecord = {
    assetId: r.assetId,
    origin: { ...r.origin },
    fingerprint: { ...r.fingerprint },
    asset: { ...r.asset },
    label: r.label,
  };
  if (r.labelColor !== undefined) out.labelColor = r.labelColor;
  if (r.projectMediaId !== undefined) out.projectMediaId = r.projectMediaId;
  return out;
}

function isFrame(v: unknown): v is number | null {
  return v === null || (typeof v === "number" && Number.isInteger(v) && v >= 0);
}

export function createPersistence(host: PersistenceHost): Persistence {
  const { session, waiting } = host;
  const bound = () => host.binding.current();
  const [saveStatus, setSaveStatus] = createSignal<SaveStatus>("");
  const [activeSequenceId, setActiveSequenceId] = createSignal<string | null>(null);
  let baseRevision = 0;
  const touched = new Set<string>();
  let previousTakeIds = new Set<string>();
  let lastListing = 0;
  let binLoaded = false;
  let footageRun: Promise<void> | null = null;
  let saveChain: Promise<void> = Promise.resolve();
  let checkpointRunning: Promise<void> | null = null;
  // Saves under way, so a window about to close can wait for them.
  const underWay = new Set<Promise<unknown>>();
  const track = <T,>(work: Promise<T>): Promise<T> => {
    underWay.add(work);
    void work.finally(() => underWay.delete(work)).catch(() => undefined);
    return work;
  };

  let localTimer: Timer | null = null;
  let autosaveTimer: Timer | null = null;
  let binTimer: Timer | null = null;
  let checkpointTimer: ReturnType<typeof setInterval> | null = null;
  let refreshTimer: ReturnType<typeof setInterval> | null = null;

  const editable = () => !session.readOnly;
  const clear = (t: Timer | null) => {
    if (t !== null) clearTimeout(t);
    return null;
  };

  // ---- Local snapshot ----

  function buildSnapshot(): LocalSnapshot {
    const doc = session.doc;
    return {
      v: 1,
      doc: serializeSequence(doc),
      media: host.resolver.list().map((e) => copyRecord(e.record)),
      playhead: host.playhead(),
      marks: { ...doc.marks },
      targets: { ...host.targetTracks() },
      binFolders: host.binFolders(),
    };
  }

  function saveLocalNow(): Promise<void> {
    return track(saveLocalOnce());
  }

  async function saveLocalOnce(): Promise<void> {
    localTimer = clear(localTimer);
    if (bound()) return;
    let snapshot: LocalSnapshot;
    try {
      snapshot = buildSnapshot();
    } catch (error) {
      reportError(error, { operation: "useWrenlyNleStore.saveLocalNow" });
      return;
    }
    try {
      await host.localProject.save(snapshot);
    } catch (error) {
      reportError(error, { operation: "useWrenlyNleStore.saveLocalNow" });
    }
  }

  function scheduleLocalSave(): void {
    if (bound()) return;
    localTimer = clear(localTimer);
    localTimer = setTimeout(() => {
      localTimer = null;
      void saveLocalNow();
    }, LOCAL_SAVE_MS);
  }

  function restoreTarget(doc: SequenceDoc, saved: unknown, kind: "video" | "audio"): string | null {
    if (saved === null) return null;
    const track = typeof saved === "string" ? doc.trackById(saved) : null;
    if (track && track.kind === kind) return track.id;
    return doc.tracksOf(kind)[0]?.id ?? null;
  }

  async function restoreLocalProject(rescue?: (assetId: string) => Promise<void>): Promise<boolean> {
    if (host.binding.current()) return false;
    let snapshot: LocalSnapshot | null;
    try {
      snapshot = await host.localProject.load();
    } catch (error) {
      reportError(error, { operation: "useWrenlyNleStore.restoreLocalProject" });
      return false;
    }
    if (!snapshot || host.binding.current()) return false;
    let doc: SequenceDoc;
    try {
      doc = deserializeSequence(snapshot.doc);
    } catch (error) {
      reportError(error, { operation: "useWrenlyNleStore.restoreLocalProject" });
      return false;
    }
    for (const record of snapshot.media) {
      const existing = host.resolver.get(record.assetId);
      if (existing) {
        existing.record.label = record.label;
        if (record.labelColor !== undefined) existing.record.labelColor = record.labelColor;
        else delete existing.record.labelColor;
        continue;
      }
      host.resolver.registerRemote(record);
      // An unanalysed take has no frame count; it waits in the bin instead of
      // failing the whole restore.
      if (hasNoFrameCount(record)) continue;
      try {
        host.pool.add({ id: record.assetId, info: record.asset.media, ptsTable: record.asset.ptsTable ?? null });
      } catch (error) {
        reportError(error, { operation: "useWrenlyNleStore.restoreLocalProject" });
      }
    }
    host.syncBin();
    const m = snapshot.marks as { inFrame?: unknown; outFrame?: unknown };
    if (doc.marks.inFrame === null && doc.marks.outFrame === null && isFrame(m.inFrame) && isFrame(m.outFrame)) {
      doc.marks = { inFrame: m.inFrame, outFrame: m.outFrame };
    }
    session.loadDoc(doc);
    const targets = snapshot.targets as { video?: unknown; audio?: unknown };
    host.setTargetTracks({
      video: restoreTarget(session.doc, targets.video, "video"),
      audio: restoreTarget(session.doc, targets.audio, "audio"),
    });
    if (snapshot.binFolders && typeof snapshot.binFolders === "object") host.setBinFolders(snapshot.binFolders);
    const playhead = Number.isFinite(snapshot.playhead) ? snapshot.playhead : 0;
    host.afterRestore(clampPlayhead(playhead, session.doc.durationFrames()));
    void resolveRestored(snapshot.media, rescue);
    return true;
  }

  async function resolveRestored(records: AssetRecord[], rescue?: (assetId: string) => Promise<void>): Promise<void> {
    await Promise.allSettled(
      records.map(async (record) => {
        const entry = await host.resolver.resolve(record.assetId, { interactive: false });
        if (!entry?.bytes) return;
        host.mediaReadable(record.assetId);
        const media = host.pool.get(record.assetId);
        if (!media) return;
        if (host.restoreLoads.derived) {
          host.derived.request(record.assetId, media.info);
          waiting.leave(record.assetId);
        }
        if (media.info.hasAudio && host.restoreLoads.sound) void host.pcm.load(record.assetId);
      }),
    );
    host.syncBin();
    if (!rescue) return;
    for (const entry of host.resolver.list()) {
      try {
        await rescue(entry.record.assetId);
      } catch (error) {
        reportError(error, { operation: "useWrenlyNleStore.restoreLocalProject-2" });
        diagLog("import", `restore-time rescue failed for ${entry.record.label}`);
      }
    }
  }

  // ---- Autosave ----

  function scheduleAutosave(): void {
    const active = activeSequenceId();
    if (!bound() || active === null || !editable()) return;
    touched.add(active);
    autosaveTimer = clear(autosaveTimer);
    autosaveTimer = setTimeout(() => {
      autosaveTimer = null;
      void saveNow();
    }, AUTOSAVE_MS);
  }

  async function saveOnce(): Promise<void> {
    const active = activeSequenceId();
    if (!bound() || active === null || !session.isDirty()) return;
    const sentVersion = session.docVersion;
    const sentDoc = session.doc;
    setSaveStatus("saving");
    const data = await apiRequest<{ docRevision?: number }>({
      url: "/api/sequence",
      method: "PUT",
      body: { id: active, baseRevision, doc: serializeSequence(sentDoc) },
      operation: "sequence:autosave",
      errorMessage: "",
    });
    // Another sequence was opened meanwhile: this answer is about the old one.
    if (activeSequenceId() !== active) return;
    if (data === null || data === undefined) {
      if (saveStatus() === "saving") setSaveStatus("conflict");
      return;
    }
    if (typeof data.docRevision === "number") baseRevision = data.docRevision;
    if (session.docVersion === sentVersion && session.doc === sentDoc) {
      session.markSaved();
      setSaveStatus("saved");
      return;
    }
    // Edits came while the request was out: they are not saved yet.
    setSaveStatus("saved");
    scheduleAutosave();
  }

  function saveNow(): Promise<void> {
    autosaveTimer = clear(autosaveTimer);
    // One save at a time: a later one starts after the running one answered,
    // with the revision that answer gave.
    const run = saveChain.then(saveOnce, saveOnce);
    saveChain = run.catch(() => {});
    return track(run.catch((error) => reportError(error, { operation: "sequence:autosave" })));
  }

  async function settleSaves(): Promise<void> {
    if (binTimer !== null) {
      binTimer = clear(binTimer);
      const b = bound();
      if (b) sendBinState(b.projectId);
    }
    while (underWay.size > 0) await Promise.allSettled([...underWay]);
  }

  function setActiveSequence(id: string | null, revision: number): void {
    setActiveSequenceId(id);
    baseRevision = revision;
    setSaveStatus("");
  }

  // ---- Checkpoints ----

  async function runCheckpointPass(): Promise<void> {
    if (!bound() || !editable()) return;
    for (const id of [...touched]) {
      if (id === activeSequenceId() && session.isDirty()) await saveNow();
      const data = await apiRequest({
        url: "/api/sequence-revision",
        method: "POST",
        body: { sequenceId: id },
        operation: "sequence-revision:transmit",
        errorMessage: "",
      });
      if (data !== null && data !== undefined) touched.delete(id);
    }
  }

  function checkpointPass(): Promise<void> {
    if (checkpointRunning) return checkpointRunning;
    checkpointRunning = runCheckpointPass()
      .catch((error) => reportError(error, { operation: "sequence-revision:transmit" }))
      .finally(() => {
        checkpointRunning = null;
      });
    return checkpointRunning;
  }

  // ---- Bin state on the service ----

  async function loadBinState(projectId: string): Promise<void> {
    try {
      const res = await apiFetch(`/api/wrenly-bin?projectId=${encodeURIComponent(projectId)}`);
      if (bound()?.projectId !== projectId || !res.ok) return;
      const body = (await res.json()) as { data?: { state?: BinState } } | null;
      if (bound()?.projectId !== projectId) return;
      const state = body?.data?.state;
      if (state && typeof state === "object" && Array.isArray(state.folders)) host.setBinFolders(state);
      binLoaded = true;
    } catch {
      /* a failed load changes nothing */
    }
  }

  function scheduleBinSave(): void {
    const b = bound();
    if (!b || !editable()) return;
    const projectId = b.projectId;
    binTimer = clear(binTimer);
    binTimer = setTimeout(() => {
      binTimer = null;
      sendBinState(projectId);
    }, BIN_SAVE_MS);
  }

  function sendBinState(projectId: string): void {
    void track(
      apiRequest({
        url: "/api/wrenly-bin",
        method: "PUT",
        body: { projectId, state: host.binFolders() },
        operation: "wrenly-bin:save",
        errorMessage: "",
      }),
    );
  }

  // ---- Media URLs and footage ----

  async function refreshMediaUrls(): Promise<void> {
    const active = activeSequenceId();
    if (!bound() || active === null) return;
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
      if (!isProjectFootage(body?.data) || bound()?.projectId !== projectId) return;
      footage = footageListing(body.data);
    } catch {
      return;
    }
    lastListing = Date.now();
    const newIds = new Set(footage.takes.map((t) => t.id));
    const used = usedMediaIds(session.doc);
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
    if (!binLoaded) await loadBinState(projectId);
    if (!binLoaded || bound()?.projectId !== projectId) return;
    const before = host.binFolders();
    const pruned = dropped.length > 0 ? pruneDroppedAssignments(before, dropped) : before;
    const next = autoFileTakes(pruned, footage);
    if (next !== before) {
      host.setBinFolders(next);
      scheduleBinSave();
    }
  }

  function pruneDroppedAssignments(state: BinState, dropped: string[]): BinState {
    const drop = new Set(dropped);
    return pruneBinAssignments(state, new Set(Object.keys(state.assignments).filter((id) => !drop.has(id))));
  }

  function refreshProjectFootage(options: { force?: boolean } = {}): Promise<void> {
    const b = bound();
    if (!b) return Promise.resolve();
    if (footageRun) return footageRun;
    if (!options.force && Date.now() - lastListing < FOOTAGE_MIN_INTERVAL_MS) return Promise.resolve();
    footageRun = runFootageRefresh(b.projectId)
      .catch((error) => reportError(error, { operation: "useWrenlyNleStore.refreshProjectFootage" }))
      .finally(() => {
        footageRun = null;
      });
    return footageRun;
  }

  // ---- Binding ----

  const onUnloadLocal = () => void saveLocalNow();
  const onUnloadAutosave = () => {
    if (bound() && activeSequenceId() !== null && session.isDirty()) void saveNow();
  };
  host.eventTarget?.addEventListener("beforeunload", onUnloadLocal);

  function bindPersistence(options: { projectId: string; initialSequences?: SequenceSummary[] }): void {
    const { projectId } = options;
    host.binding.set({ projectId });
    // A bin save still pending belongs to the previous project.
    binTimer = clear(binTimer);
    localTimer = clear(localTimer);
    host.setBackupFolderId(readStorage(backupFolderKey(projectId)));
    if (options.initialSequences) host.sequenceList.setSequences(options.initialSequences.slice());
    else void host.sequenceList.refreshSequences();
    if (checkpointTimer !== null) clearInterval(checkpointTimer);
    checkpointTimer = setInterval(() => void checkpointPass(), CHECKPOINT_MS);
    if (refreshTimer !== null) clearInterval(refreshTimer);
    refreshTimer = setInterval(() => {
      void refreshMediaUrls();
      void refreshProjectFootage({ force: true });
    }, REFRESH_MS);
    lastListing = 0;
    binLoaded = false;
    void loadBinState(projectId).then(() => refreshProjectFootage());
    // One autosave handler, however often a project is bound.
    host.eventTarget?.removeEventListener("beforeunload", onUnloadAutosave);
    host.eventTarget?.addEventListener("beforeunload", onUnloadAutosave);
  }

  function unbindPersistence(): void {
    if (!host.binding.current()) return;
    host.binding.set(null);
    autosaveTimer = clear(autosaveTimer);
    binTimer = clear(binTimer);
    if (checkpointTimer !== null) clearInterval(checkpointTimer);
    if (refreshTimer !== null) clearInterval(refreshTimer);
    checkpointTimer = refreshTimer = null;
    touched.clear();
    setActiveSequenceId(null);
    host.sequenceList.setSequences([]);
    host.setBackupFolderId(null);
    host.eventTarget?.removeEventListener("beforeunload", onUnloadAutosave);
  }

  function dispose(): void {
    // Pending saves are flushed, not dropped.
    const localPending = localTimer !== null;
    const autosavePending = autosaveTimer !== null;
    localTimer = clear(localTimer);
    autosaveTimer = clear(autosaveTimer);
    binTimer = clear(binTimer);
    if (refreshTimer !== null) clearInterval(refreshTimer);
    refreshTimer = null;
    if (localPending) void saveLocalNow();
    if (autosavePending) void saveNow();
    if (checkpointTimer !== null) {
      clearInterval(checkpointTimer);
      checkpointTimer = null;
      void checkpointPass();
    }
    host.eventTarget?.removeEventListener("beforeunload", onUnloadLocal);
    host.eventTarget?.removeEventListener("beforeunload", onUnloadAutosave);
  }

  return {
    saveStatus,
    activeSequenceId,
    binding: host.binding.current,
    saveLocalNow,
    restoreLocalProject,
    bindPersistence,
    unbindPersistence,
    saveNow,
    settleSaves,
    refreshMediaUrls,
    refreshProjectFootage,
    scheduleLocalSave,
    scheduleAutosave,
    scheduleBinSave,
    setActiveSequence,
    baseRevision: () => baseRevision,
    setBaseRevision: (revision) => void (baseRevision = revision),
    checkpointPass,
    dispose,
  };
}
