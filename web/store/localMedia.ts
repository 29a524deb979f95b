// Where this machine keeps the local media of a bound project's sequences.
// The service stores what a sequence is cut from, but not where those files
// live here (that is this machine's business); the page keeps it itself, so
// a restart reads the files again, and a file that moved or changed is told
// apart by its fingerprint.
import type { SequenceDoc } from "../model";
import { readStorageJson, writeStorageJson } from "../storage/storage";
import type { AssetFingerprint, AssetOrigin, AssetRecord, MediaResolver } from "./ports";

export const LOCAL_MEDIA_KEY = "tolvo-wrenly-local-media";
/** Records kept; the oldest go first. */
export const LOCAL_MEDIA_LIMIT = 500;

/** What is kept of one asset: the media itself travels in the sequence. */
export interface LocalMediaRecord {
  origin: AssetOrigin;
  fingerprint: AssetFingerprint;
  label: string;
  labelColor?: string;
  projectMediaId?: string;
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
  const r = readAll()[assetId] as Partial<LocalMediaRecord> | undefined;
  if (!r || !isOrigin(r.origin) || !isFingerprint(r.fingerprint) || typeof r.label !== "string") return null;
  const out: LocalMediaRecord = { origin: r.origin, fingerprint: r.fingerprint, label: r.label };
  if (typeof r.labelColor === "string") out.labelColor = r.labelColor;
  if (typeof r.projectMediaId === "string" && r.projectMediaId !== "") out.projectMediaId = r.projectMediaId;
  return out;
}

/** Keeps the records of the document's media that this machine reads from its own files. */
export function rememberLocalMedia(doc: SequenceDoc, resolver: Pick<MediaResolver, "get">): void {
  const fresh: Stored = {};
  for (const id of doc.mediaRefs.keys()) {
    const record: AssetRecord | undefined = resolver.get(id)?.record;
    if (!record || !isLocalOrigin(record.origin)) continue;
    const kept: LocalMediaRecord = { origin: { ...record.origin }, fingerprint: { ...record.fingerprint }, label: record.label };
    if (record.labelColor !== undefined) kept.labelColor = record.labelColor;
    if (record.projectMediaId !== undefined) kept.projectMediaId = record.projectMediaId;
    fresh[id] = kept;
  }
  const ids = Object.keys(fresh);
  if (ids.length === 0) return;
  const all = readAll();
  const before = JSON.stringify(ids.map((id) => all[id] ?? null));
  if (before === JSON.stringify(ids.map((id) => fresh[id]))) return;
  // The latest records go last, so the oldest are the first to be dropped.
  for (const id of ids) delete all[id];
  const kept = [...Object.entries(all), ...Object.entries(fresh)].slice(-LOCAL_MEDIA_LIMIT);
  writeStorageJson(LOCAL_MEDIA_KEY, Object.fromEntries(kept));
}
