// Where this machine keeps the local media of a bound project's sequences.
// The service stores what a sequence is cut from, but not where those files
// live here (that is this machine's business); the page keeps it itself, so
// a restart reads the files again, and a file that moved or changed is told
// apart by its fingerprint.
import { mediaInfoSchema, type SequenceDoc } from "../model";
import { readStorageJson, writeStorageJson } from "../storage/storage";
import type { AssetFingerprint, AssetInfo, AssetOrigin, AssetRecord, MediaResolver } from "./ports";

export const LOCAL_MEDIA_KEY = "tolvo-wrenly-local-media";
/** Records kept; the oldest go first. */
export const LOCAL_MEDIA_LIMIT = 500;

/** What is kept of one asset. A sequence carries the media of what it uses; a bin's unused file keeps its own probe result. */
export interface LocalMediaRecord {
  origin: AssetOrigin;
  fingerprint: AssetFingerprint;
  label: string;
  labelColor?: string;
  projectMediaId?: string;
  reel?: string;
  asset?: AssetInfo;
}

type Stored = Record<string, LocalMediaRecord>;

const isLocalOrigin = (o: AssetOrigin) => o.kind === "native-path" || o.kind === "local-file" || o.kind === "local-handle";

function readAll(): Stored {
  const value = readStorageJson<unknown>(LOCAL_MEDIA_KEY, null);
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Stored) : {};
}

function isOrigin(v: unknown): v is AssetOrigin {
  if (typeof v !== "object" || v === null) return false;
  const o = v as Record<string, unknown>;
  if (o.kind === "native-path") return typeof o.path === "string" && o.path !== "";
  return (o.kind === "local-file" || o.kind === "local-handle") && typeof o.name === "string";
}

function isFingerprint(v: unknown): v is AssetFingerprint {
  if (typeof v !== "object" || v === null) return false;
  const f = v as Record<string, unknown>;
  return f.v === 1 && Number.isSafeInteger(f.bytes) && typeof f.headHash === "string" && typeof f.tailHash === "string";
}

/** This machine's record of an asset, or null when it has none (or a damaged one). */
export function knownLocalMedia(assetId: string): LocalMediaRecord | null {
  return recordIn(readAll(), assetId);
}

function recordIn(all: Stored, assetId: string): LocalMediaRecord | null {
  const r = (Object.hasOwn(all, assetId) ? all[assetId] : undefined) as Partial<LocalMediaRecord> | undefined;
  if (!r || !isOrigin(r.origin) || !isFingerprint(r.fingerprint) || typeof r.label !== "string") return null;
  const out: LocalMediaRecord = { origin: r.origin, fingerprint: r.fingerprint, label: r.label };
  if (typeof r.labelColor === "string") out.labelColor = r.labelColor;
  if (typeof r.projectMediaId === "string" && r.projectMediaId !== "") out.projectMediaId = r.projectMediaId;
  if (typeof r.reel === "string" && r.reel !== "") out.reel = r.reel;
  return out;
}

/** Keeps the records of the document's media that this machine reads from its own files. */
export function rememberLocalMedia(doc: SequenceDoc, resolver: Pick<MediaResolver, "get">): void {
  const all = readAll();
  const fresh: Stored = {};
  for (const id of doc.mediaRefs.keys()) {
    const record: AssetRecord | undefined = resolver.get(id)?.record;
    if (!record || !isLocalOrigin(record.origin)) continue;
    const kept = keptOf(record);
    // A probe result kept by the bin stays with the record.
    const asset = (all[id] as { asset?: unknown } | undefined)?.asset;
    if (asset !== undefined) kept.asset = asset as AssetInfo;
    fresh[id] = kept;
  }
  writeRecords(fresh);
}

/**
 * What this machine keeps of one bound project's bin: its local files in bin
 * order, each with the folder it was filed in. The records themselves (path,
 * fingerprint, label, probe result) stay under `LOCAL_MEDIA_KEY`.
 */
export const boundBinKey = (projectId: string) => `tolvo-wrenly-local-bin:${projectId}`;

/** A probe result larger than this (a long variable-rate table) is probed again from the file instead. */
export const KEPT_ASSET_MAX_CHARS = 256 * 1024;

interface StoredBin {
  v: 1;
  assets: { id: string; folderId?: string }[];
}

export interface BoundBinItem {
  /** As the resolver would register it; `asset` is null when it was too large to keep. */
  record: Omit<AssetRecord, "asset"> & { asset: AssetInfo | null };
  folderId: string | null;
}

function keptOf(record: AssetRecord): LocalMediaRecord {
  const kept: LocalMediaRecord = { origin: { ...record.origin }, fingerprint: { ...record.fingerprint }, label: record.label };
  if (record.labelColor !== undefined) kept.labelColor = record.labelColor;
  if (record.projectMediaId !== undefined) kept.projectMediaId = record.projectMediaId;
  if (record.reel !== undefined) kept.reel = record.reel;
  return kept;
}

function keptAsset(asset: AssetInfo): AssetInfo | undefined {
  // A stand-in (a file not probed yet) is not kept: the file is probed when it is found again.
  if (asset.media.hasVideo && asset.media.nbFrames == null) return undefined;
  const kept: AssetInfo = { media: asset.media, ptsTable: asset.ptsTable ?? null, rotation: asset.rotation };
  return JSON.stringify(kept).length <= KEPT_ASSET_MAX_CHARS ? kept : undefined;
}

function readAsset(v: unknown): AssetInfo | null {
  if (typeof v !== "object" || v === null) return null;
  const a = v as Record<string, unknown>;
  const media = mediaInfoSchema.safeParse(a.media);
  if (!media.success) return null;
  const pts = a.ptsTable;
  if (pts !== null && pts !== undefined && !(Array.isArray(pts) && pts.every((t) => typeof t === "number" && Number.isFinite(t))))
    return null;
  const rotation = typeof a.rotation === "number" && Number.isFinite(a.rotation) ? a.rotation : 0;
  return { media: media.data, ptsTable: (pts as number[] | null | undefined) ?? null, rotation };
}

/** Writes the records of `fresh` last (the latest are the last to be dropped); nothing when they are stored as they are. */
function writeRecords(fresh: Stored): void {
  const ids = Object.keys(fresh);
  if (ids.length === 0) return;
  const all = readAll();
  if (JSON.stringify(ids.map((id) => all[id] ?? null)) === JSON.stringify(ids.map((id) => fresh[id]))) return;
  for (const id of ids) delete all[id];
  const kept = [...Object.entries(all), ...Object.entries(fresh)].slice(-LOCAL_MEDIA_LIMIT);
  writeStorageJson(LOCAL_MEDIA_KEY, Object.fromEntries(kept));
}

/**
 * Keeps a bound project's local files as its bin has them now: every file,
 * used or not, with its label, colour, backup and folder. Written at once: a
 * close right after a change keeps it.
 */
export function rememberBoundBin(projectId: string, records: readonly AssetRecord[], assignments: Readonly<Record<string, string>>): void {
  const fresh: Stored = {};
  const list: StoredBin["assets"] = [];
  for (const record of records) {
    if (!isLocalOrigin(record.origin)) continue;
    const kept = keptOf(record);
    const asset = keptAsset(record.asset);
    if (asset) kept.asset = asset;
    fresh[record.assetId] = kept;
    const folderId = assignments[record.assetId];
    list.push(typeof folderId === "string" && folderId !== "" ? { id: record.assetId, folderId } : { id: record.assetId });
  }
  writeRecords(fresh);
  const key = boundBinKey(projectId);
  const next: StoredBin = { v: 1, assets: list };
  if (JSON.stringify(readStorageJson<unknown>(key, null)) !== JSON.stringify(next)) writeStorageJson(key, next);
}

/** The bound project's local files as this machine last kept them, in bin order; damaged entries are skipped. */
export function boundBinItems(projectId: string): BoundBinItem[] {
  const stored = readStorageJson<unknown>(boundBinKey(projectId), null) as Partial<StoredBin> | null;
  if (typeof stored !== "object" || stored === null || !Array.isArray(stored.assets)) return [];
  const all = readAll();
  const out: BoundBinItem[] = [];
  const seen = new Set<string>();
  for (const item of stored.assets as unknown[]) {
    const id = (item as { id?: unknown } | null)?.id;
    if (typeof id !== "string" || id === "" || seen.has(id)) continue;
    const known = recordIn(all, id);
    if (!known) continue;
    seen.add(id);
    const folderId = (item as { folderId?: unknown }).folderId;
    const { asset: _kept, ...rest } = known;
    out.push({
      record: { assetId: id, ...rest, asset: readAsset((all[id] as { asset?: unknown }).asset) },
      folderId: typeof folderId === "string" && folderId !== "" ? folderId : null,
    });
  }
  return out;
}
