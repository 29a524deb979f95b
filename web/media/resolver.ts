// The registry of imported footage: one entry per asset with its persistent
// record and, while the page runs, an open byte source. Assets are known by
// content, so the same file imported twice is one asset, and a file is only
// reattached when its fingerprint matches.
import { apiFetch } from "../server/apiFetch";
import { redactedError } from "../server/redact";
import { deleteFileHandle, ensureHandleReadPermission, loadFileHandle, saveFileHandle, type HandlePermission } from "../storage/database";
import type { AssetOrigin, AssetRecord, MediaBytes } from "../model/assets";
import type { MediaInfo } from "../model/media";
import type { Availability, MediaResolver, RelinkMatch, RemoteUrlLookup, ResolverEntry } from "./ports";
import { baseName } from "../telemetry/entryPoints";
import { reportError } from "../telemetry/reportError";
import type { ByteSource } from "./byteSource";
import { assetIdOf, compareFingerprints, fingerprintFile, hasFingerprint, type Fingerprint } from "./fingerprint";
import type { ProbedAsset } from "./probeMedia";
import { probeDisagreement, withListedTimecode } from "./probeMatch";
import { probeOffThread } from "./probeOffThread";
import { openRangeUrl } from "./rangeReader";

export interface ResolverDeps {
  probe(source: ByteSource): Promise<ProbedAsset>;
  fingerprint(source: ByteSource): Promise<Fingerprint>;
  loadHandle(assetId: string): Promise<unknown>;
  saveHandle(assetId: string, handle: unknown): Promise<void>;
  deleteHandle?(assetId: string): Promise<void>;
  ensureReadPermission(handle: unknown, interactive: boolean): Promise<HandlePermission>;
  getRemoteUrl: RemoteUrlLookup;
  openUrl(url: string): Promise<ByteSource>;
  openNative?(path: string): Promise<ByteSource>;
}

export interface ImportResult {
  entry: ResolverEntry;
  duplicate: boolean;
}

interface PickedFile extends ByteSource {
  name: string;
}

interface FileHandleLike {
  getFile(): Promise<PickedFile>;
}

function isHandle(item: unknown): item is FileHandleLike {
  return typeof (item as FileHandleLike | null)?.getFile === "function";
}

async function fileOf(item: unknown): Promise<{ file: PickedFile; handle: FileHandleLike | null }> {
  if (isHandle(item)) return { file: await item.getFile(), handle: item };
  return { file: item as PickedFile, handle: null };
}

/** Bytes an attempt opened, and whether they are the backup copy. */
interface Opened {
  bytes: MediaBytes;
  fromBackup: boolean;
}
const own = (bytes: MediaBytes): Opened => ({ bytes, fromBackup: false });

export const NO_NATIVE_ACCESS = "native file access is not available on this platform";

const isLocalOrigin = (o: AssetOrigin) => o.kind === "native-path" || o.kind === "local-file" || o.kind === "local-handle";

/** A record without a fingerprint is taken as it comes. */
function fits(record: AssetRecord, fingerprint: Fingerprint): boolean {
  return !hasFingerprint(record.fingerprint) || compareFingerprints(record.fingerprint, fingerprint) === "exact";
}

export class AssetResolver implements MediaResolver {
  readonly entries = new Map<string, ResolverEntry>();
  readonly sessionFiles = new Map<string, PickedFile>();

  constructor(readonly deps: ResolverDeps) {}

  list(): ResolverEntry[] {
    return [...this.entries.values()];
  }

  get(assetId: string): ResolverEntry | null {
    return this.entries.get(assetId) ?? null;
  }

  remove(assetId: string): boolean {
    const removed = this.entries.delete(assetId);
    this.sessionFiles.delete(assetId);
    if (removed && this.deps.deleteHandle) {
      try {
        void this.deps.deleteHandle(assetId).catch(() => undefined);
      } catch {
        /* a handle that cannot be deleted stays behind harmlessly */
      }
    }
    return removed;
  }

  /** Entries are replaced on every change, so views see a new object. */
  private put(
    assetId: string,
    record: AssetRecord,
    availability: Availability,
    bytes: MediaBytes | null,
    fromBackup = false,
  ): ResolverEntry {
    const entry: ResolverEntry = { record, availability, bytes };
    if (fromBackup && bytes) entry.fromBackup = true;
    this.entries.set(assetId, entry);
    return entry;
  }

  /** The entry with a new record or availability and the same bytes. */
  private keep(entry: ResolverEntry, record: AssetRecord, availability: Availability): ResolverEntry {
    return this.put(record.assetId, record, availability, entry.bytes, entry.fromBackup === true);
  }

  /**
   * The asset these bytes belong to, or the id a new asset gets. Two files
   * can share a size and a first MiB: only the whole fingerprint makes them
   * one asset; another file gets an id extended by its tail digest.
   */
  private place(fingerprint: Fingerprint): { existing: ResolverEntry } | { id: string } {
    const base = assetIdOf(fingerprint);
    const candidates = [base, `${base}-${fingerprint.tailHash.slice(0, 16)}`];
    for (let n = 2; ; n++) {
      const id = candidates.shift() ?? `${base}-${fingerprint.tailHash.slice(0, 16)}-${n}`;
      const entry = this.entries.get(id);
      if (!entry) return { id };
      if (fits(entry.record, fingerprint)) return { existing: entry };
    }
  }

  async importLocal(item: unknown): Promise<ImportResult> {
    const { file, handle } = await fileOf(item);
    const fingerprint = await this.deps.fingerprint(file);
    const place = this.place(fingerprint);
    if ("existing" in place) {
      const id = place.existing.record.assetId;
      await this.keepFile(id, file, handle);
      return { entry: this.put(id, place.existing.record, "ready", file), duplicate: true };
    }
    const asset = await this.deps.probe(file);
    await this.keepFile(place.id, file, handle);
    const origin: AssetOrigin = handle ? { kind: "local-handle", name: file.name } : { kind: "local-file", name: file.name };
    const record: AssetRecord = { assetId: place.id, origin, fingerprint, asset, label: file.name };
    return { entry: this.put(place.id, record, "ready", file), duplicate: false };
  }

  private async keepFile(assetId: string, file: PickedFile, handle: FileHandleLike | null): Promise<void> {
    if (handle) {
      this.sessionFiles.delete(assetId);
      await this.deps.saveHandle(assetId, handle);
    } else {
      this.sessionFiles.set(assetId, file);
    }
  }

  async importNative(path: string): Promise<ImportResult> {
    return (await this.importNativeIf(path, () => true))!;
  }

  /**
   * The file at a path as footage, when its probe agrees with what an edit
   * list states of it; null (nothing registered) when it does not.
   */
  importNativeMatching(path: string, stated: MediaInfo): Promise<ImportResult | null> {
    return this.importNativeIf(path, (media) => probeDisagreement(stated, media) === null);
  }

  private async importNativeIf(path: string, accept: (media: MediaInfo) => boolean): Promise<ImportResult | null> {
    const openNative = this.deps.openNative;
    if (!openNative) throw new Error(NO_NATIVE_ACCESS);
    const source = await openNative(path);
    const fingerprint = await this.deps.fingerprint(source);
    const origin: AssetOrigin = { kind: "native-path", path };
    const place = this.place(fingerprint);
    if ("existing" in place) {
      if (!accept(place.existing.record.asset.media)) return null;
      const record = { ...place.existing.record, origin };
      return { entry: this.put(record.assetId, record, "ready", source), duplicate: true };
    }
    const asset = await this.deps.probe(source);
    if (!accept(asset.media)) return null;
    const label = baseName(path) || path;
    const record: AssetRecord = { assetId: place.id, origin, fingerprint, asset, label };
    return { entry: this.put(place.id, record, "ready", source), duplicate: false };
  }

  registerRemote(record: AssetRecord): ResolverEntry {
    const found = this.entries.get(record.assetId);
    if (found) return found;
    return this.put(record.assetId, record, "fetching", null);
  }

  replaceRecord(assetId: string, record: AssetRecord): void {
    const entry = this.entries.get(assetId);
    if (entry) this.keep(entry, record, entry.availability);
  }

  markBackedUp(assetId: string, projectMediaId: string): ResolverEntry | null {
    const entry = this.entries.get(assetId);
    if (!entry) return null;
    return this.keep(entry, { ...entry.record, projectMediaId }, entry.availability);
  }

  async resolve(assetId: string, options: { interactive?: boolean } = {}): Promise<ResolverEntry | null> {
    const entry = this.entries.get(assetId);
    if (!entry) return null;
    if (entry.bytes) return entry.availability === "ready" ? entry : this.keep(entry, entry.record, "ready");
    const outcome = await this.open(entry.record, options.interactive === true);
    return this.settle(assetId, outcome);
  }

  /** What an attempt found; the entry may have changed while it ran. */
  private settle(assetId: string, outcome: Opened | "needs-permission" | "offline"): ResolverEntry | null {
    const current = this.entries.get(assetId);
    if (!current) return null;
    if (typeof outcome === "object") return this.put(assetId, current.record, "ready", outcome.bytes, outcome.fromBackup);
    // Bytes that arrived meanwhile (a duplicate import) win over a failed attempt.
    if (current.bytes) return current;
    return this.put(assetId, current.record, outcome, null);
  }

  private async open(record: AssetRecord, interactive: boolean): Promise<Opened | "needs-permission" | "offline"> {
    const { origin, assetId } = record;
    switch (origin.kind) {
      case "local-file":
      case "local-handle": {
        const file = this.sessionFiles.get(assetId);
        if (file) return own(file);
        try {
          const handle = await this.deps.loadHandle(assetId);
          if (!isHandle(handle)) return this.backup(record);
          const permission = await this.deps.ensureReadPermission(handle, interactive);
          if (permission === "prompt") return "needs-permission";
          if (permission === "denied") return this.backup(record);
          const picked = await handle.getFile();
          if (!fits(record, await this.deps.fingerprint(picked))) return this.backup(record);
          return own(picked);
        } catch (error) {
          reportError(error, { operation: "resolver:resolve" });
          return this.backup(record);
        }
      }
      case "take":
      case "project-media": {
        const url = this.deps.getRemoteUrl(origin);
        if (!url) return "offline";
        try {
          return own(await this.deps.openUrl(url));
        } catch (error) {
          reportError(redactedError(error), { operation: "resolver:resolve-2" });
          return "offline";
        }
      }
      case "native-path": {
        const openNative = this.deps.openNative;
        if (!openNative) return this.backup(record);
        try {
          const source = await openNative(origin.path);
          if (hasFingerprint(record.fingerprint) && !fits(record, await this.deps.fingerprint(source))) {
            return this.backup(record);
          }
          return own(source);
        } catch (error) {
          reportError(error, { operation: "resolver:resolve-3" });
          return this.backup(record);
        }
      }
    }
  }

  /** The asset's backup copy on the service, when it has one. */
  private async backup(record: AssetRecord): Promise<Opened | "offline"> {
    if (!record.projectMediaId) return "offline";
    const url = this.deps.getRemoteUrl({ kind: "project-media", mediaId: record.projectMediaId });
    if (!url) return "offline";
    try {
      return { bytes: await this.deps.openUrl(url), fromBackup: true };
    } catch {
      return "offline";
    }
  }

  /**
   * A file at this path was rewritten (a new transcode of the same source):
   * views made before hold a stale size, so they are dropped and the path is
   * opened and checked again.
   */
  async reopenPath(path: string): Promise<void> {
    const stale = this.list().filter((e) => e.bytes && e.record.origin.kind === "native-path" && e.record.origin.path === path);
    for (const e of stale) this.put(e.record.assetId, e.record, "fetching", null);
    await Promise.all(stale.map((e) => this.resolve(e.record.assetId)));
  }

  async relink(assetId: string, item: unknown, options: { acceptSimilar?: boolean } = {}): Promise<{ ok: boolean; match: RelinkMatch }> {
    const entry = this.entries.get(assetId);
    if (!entry) return { ok: false, match: "different" };
    const { file, handle } = await fileOf(item);
    const checked = await this.check(entry.record, file, options.acceptSimilar === true);
    if (!checked.ok) return { ok: false, match: checked.match };
    await this.keepFile(assetId, file, handle);
    const origin: AssetOrigin = handle ? { kind: "local-handle", name: file.name } : { kind: "local-file", name: file.name };
    const current = this.entries.get(assetId) ?? entry;
    this.put(assetId, { ...checked.update(current.record), origin }, "ready", file);
    return { ok: true, match: checked.match };
  }

  /** Relinks to a native file: the same checks as `relink`, and the asset then reads from that path. */
  async relinkPath(assetId: string, path: string): Promise<{ ok: boolean; match: RelinkMatch }> {
    const entry = this.entries.get(assetId);
    if (!entry) return { ok: false, match: "different" };
    const openNative = this.deps.openNative;
    if (!openNative) throw new Error(NO_NATIVE_ACCESS);
    const source = await openNative(path);
    const checked = await this.check(entry.record, source, false);
    if (!checked.ok) return { ok: false, match: checked.match };
    this.sessionFiles.delete(assetId);
    const current = this.entries.get(assetId) ?? entry;
    this.put(assetId, { ...checked.update(current.record), origin: { kind: "native-path", path } }, "ready", source);
    return { ok: true, match: checked.match };
  }

  /**
   * A file against a record: a fingerprinted record wants the same
   * fingerprint; a local record that never had one (media an edit list
   * named) wants a probe that agrees with what the list said, and then takes
   * the file's fingerprint and probe, keeping the list's source timecode.
   */
  private async check(
    record: AssetRecord,
    file: ByteSource,
    acceptSimilar: boolean,
  ): Promise<{ ok: false; match: RelinkMatch } | { ok: true; match: RelinkMatch; update: (r: AssetRecord) => AssetRecord }> {
    const fingerprint = await this.deps.fingerprint(file);
    if (hasFingerprint(record.fingerprint)) {
      const match = compareFingerprints(record.fingerprint, fingerprint);
      if (!(match === "exact" || (match === "similar" && acceptSimilar))) return { ok: false, match };
      return { ok: true, match, update: (r) => r };
    }
    if (!isLocalOrigin(record.origin)) return { ok: false, match: "similar" };
    const probed = await this.deps.probe(file);
    if (probeDisagreement(record.asset.media, probed.media) !== null) return { ok: false, match: "different" };
    return {
      ok: true,
      match: "probe",
      update: (r) => {
        const media = withListedTimecode(probed.media, r.asset.media.sourceTcFrames);
        return { ...r, fingerprint, asset: { ...probed, media } };
      },
    };
  }
}

/** The page's resolver over the probe, the browser database and the service's storage. */
export function createResolver(getRemoteUrl: RemoteUrlLookup, openNative?: (path: string) => Promise<ByteSource>): AssetResolver {
  const deps: ResolverDeps = {
    probe: (source) => probeOffThread(source),
    fingerprint: fingerprintFile,
    loadHandle: loadFileHandle,
    saveHandle: saveFileHandle,
    deleteHandle: deleteFileHandle,
    ensureReadPermission: ensureHandleReadPermission,
    getRemoteUrl,
    openUrl: (url) => openRangeUrl(url, { fetchFn: (input, init) => apiFetch(input, init) }),
  };
  if (openNative) deps.openNative = openNative;
  return new AssetResolver(deps);
}
