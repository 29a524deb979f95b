// The local snapshot: while no project is bound, the whole editor state goes
// to the browser database 800 ms after the last change, and at once when the
// window unloads; the next start restores it.
import { deserializeSequence, serializeSequence, type MediaPool, type SequenceDoc } from "../model";
import type { EditSession } from "../ops";
import { diagLog } from "../telemetry/diagLog";
import { reportError } from "../telemetry/reportError";
import type { BinState } from "../model/binState";
import { hasNoFrameCount } from "./footage";
import type { AssetRecord, DerivedStore, MediaResolver, PcmCache, TargetTracks } from "./ports";
import { clampPlayhead } from "./view";
import type { LocalProjectStoreLike, LocalSnapshot } from "./records";
import type { WaitingDerived } from "./waitingDerived";

export const LOCAL_SAVE_MS = 800;

export interface LocalSnapshotHost {
  session: EditSession;
  pool: MediaPool;
  resolver: MediaResolver;
  derived: DerivedStore;
  pcm: PcmCache;
  localProject: LocalProjectStoreLike;
  waiting: WaitingDerived;
  /** A bound project keeps the work; the last local snapshot then stays as it was. */
  bound(): boolean;
  playhead(): number;
  targetTracks(): TargetTracks;
  setTargetTracks(targets: TargetTracks): void;
  binFolders(): BinState;
  setBinFolders(state: BinState): void;
  syncBin(): void;
  /** After a restore: observable values follow the session; the monitor seeks to the restored playhead. */
  afterRestore(playhead: number): void;
  /** A restored asset's bytes became readable: the monitors that drew without them draw again. */
  mediaReadable(assetId: string): void;
  /** Whether a restore asks for derived media and sound of what it restored. */
  restoreLoads: { derived: boolean; sound: boolean };
  /** Counts a save as under way until it ends. */
  track<T>(work: Promise<T>): Promise<T>;
  eventTarget: Pick<EventTarget, "addEventListener" | "removeEventListener"> | null;
}

export interface LocalSnapshots {
  saveLocalNow(): Promise<void>;
  scheduleLocalSave(): void;
  /** `rescue` runs on every asset once the restored ones resolved (the import module's rescue of undecodable video). */
  restoreLocalProject(rescue?: (assetId: string) => Promise<void>): Promise<boolean>;
  /** Drops a pending save (a project was bound). */
  cancel(): void;
  /** Runs a pending save now and stops saving on unload. */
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
  if (r.reel !== undefined) out.reel = r.reel;
  return out;
}

function isFrame(v: unknown): v is number | null {
  return v === null || (typeof v === "number" && Number.isInteger(v) && v >= 0);
}

function restoreTarget(doc: SequenceDoc, saved: unknown, kind: "video" | "audio"): string | null {
  if (saved === null) return null;
  const track = typeof saved === "string" ? doc.trackById(saved) : null;
  if (track && track.kind === kind) return track.id;
  return doc.tracksOf(kind)[0]?.id ?? null;
}

export function createLocalSnapshots(host: LocalSnapshotHost): LocalSnapshots {
  const { session } = host;
  let timer: Timer | null = null;
  const clearTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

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

  async function saveOnce(): Promise<void> {
    clearTimer();
    if (host.bound()) return;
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

  const saveLocalNow = () => host.track(saveOnce());

  function scheduleLocalSave(): void {
    if (host.bound()) return;
    clearTimer();
    timer = setTimeout(() => {
      timer = null;
      void saveLocalNow();
    }, LOCAL_SAVE_MS);
  }

  async function restoreLocalProject(rescue?: (assetId: string) => Promise<void>): Promise<boolean> {
    if (host.bound()) return false;
    let snapshot: LocalSnapshot | null;
    try {
      snapshot = await host.localProject.load();
    } catch (error) {
      reportError(error, { operation: "useWrenlyNleStore.restoreLocalProject" });
      return false;
    }
    if (!snapshot || host.bound()) return false;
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
          host.waiting.leave(record.assetId);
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

  const onUnload = () => void saveLocalNow();
  host.eventTarget?.addEventListener("beforeunload", onUnload);

  return {
    saveLocalNow,
    scheduleLocalSave,
    restoreLocalProject,
    cancel: clearTimer,
    dispose() {
      // A pending save is flushed, not dropped.
      const pending = timer !== null;
      clearTimer();
      if (pending) void saveLocalNow();
      host.eventTarget?.removeEventListener("beforeunload", onUnload);
    },
  };
}
