// The media of an imported FCP7 XML: each file is looked for where the list
// says it is (its pathurl), then by its file name beside the XML. A file
// that is there and whose probe agrees with the list joins as footage would
// (probe, fingerprint, native path) and its clips cut from it; the others
// stay offline under the list's path and name, for a relink. Reels and
// source timecodes stay with the media, so exports carry them.
import { newRecordId, type MediaInfo, type MediaRef, type PoolMedia } from "../model";
import type { XmemlImport, XmemlLocator } from "../interchange/xmeml/import";
import { EMPTY_FINGERPRINT } from "../media/fingerprint";
import { withListedTimecode } from "../media/probeMatch";
import { diagLog } from "../telemetry/diagLog";
import { baseName } from "../telemetry/entryPoints";
import type { AssetRecord, MediaResolver, NativeAdapter } from "./ports";

/** The folder of a native path ("/" for a file at the root, "" for a bare name). */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (cut < 0) return "";
  return cut === 0 ? "/" : path.slice(0, cut);
}

/** A path relative to a folder, with its "." and ".." steps taken. */
export function joinPath(folder: string, relative: string): string {
  const parts = `${folder}/${relative}`.split("/");
  const out: string[] = [];
  for (const p of parts) {
    if (p === "" || p === ".") continue;
    if (p === "..") out.pop();
    else out.push(p);
  }
  return `/${out.join("/")}`;
}

const decoded = (text: string) => {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
};

/**
 * Where a medium may be, in order: its path as the list gives it (a
 * relative one taken from the XML's folder), then its file name, and the
 * name the list gives it, in the XML's folder. `stated` marks the list's
 * own path: a file there is taken as it is, like a file at the path a
 * sequence names; one found by name must also agree with the list.
 */
export function candidatePaths(locator: XmemlLocator, xmlPath: string | null): { path: string; stated: boolean }[] {
  const xmlFolder = xmlPath ? folderOf(xmlPath) : null;
  const out: { path: string; stated: boolean }[] = [];
  const add = (p: string, stated: boolean) => {
    if (!out.some((c) => c.path === p)) out.push({ path: p, stated });
  };
  const path = locator.path;
  if (path) {
    if (path.startsWith("/")) add(path, true);
    else if (xmlFolder !== null) {
      add(joinPath(xmlFolder, path), true);
      // A relative path written without its URL escapes undone.
      if (decoded(path) !== path) add(joinPath(xmlFolder, decoded(path)), true);
    }
  }
  if (xmlFolder !== null) {
    for (const name of [path ? baseName(path) : "", locator.name]) {
      if (name && name !== "." && name !== "..") add(joinPath(xmlFolder, name), false);
    }
  }
  return out;
}

export interface XmemlMediaHost {
  resolver: MediaResolver;
  /** Pool, derived media and sound of an asset that came online. */
  addToEditor(record: AssetRecord): void;
  pool: { add(entry: PoolMedia): void };
}

export interface PlacedXmemlMedia {
  online: number;
  offline: number;
  /** Entries this import added to the resolver, to be dropped when the import goes no further. */
  added: string[];
}

/** The record of a medium nobody has found yet: the list's path and name, no fingerprint. */
function offlineRecord(id: string, locator: XmemlLocator, info: MediaInfo): AssetRecord {
  const record: AssetRecord = {
    assetId: id,
    origin: locator.path ? { kind: "native-path", path: locator.path } : { kind: "local-file", name: locator.name },
    fingerprint: { ...EMPTY_FINGERPRINT },
    asset: { media: info, ptsTable: null, rotation: 0 },
    label: locator.name,
  };
  if (locator.reel) record.reel = locator.reel;
  return record;
}

/**
 * Looks for every medium of the import and rewrites the document's media to
 * what was found. Media ids are made unique to this import: the list's own
 * ids ("xmeml:file-1") repeat from one XML to the next.
 */
export async function placeXmemlMedia(parsed: XmemlImport, xmlPath: string | null, host: XmemlMediaHost): Promise<PlacedXmemlMedia> {
  const { resolver } = host;
  const ids = new Map<string, string>();
  const refs = new Map<string, MediaRef>();
  const placed: PlacedXmemlMedia = { online: 0, offline: 0, added: [] };
  const tag = newRecordId();
  const offline: string[] = [];
  for (const m of parsed.media) {
    const locator = parsed.locators.get(m.id) ?? { path: null, name: m.id, reel: null, sourceTcFrames: 0 };
    const stated: MediaInfo = { ...m.info, sourceTcFrames: locator.sourceTcFrames };
    const found = resolver.importNativeMatching ? await findFile(resolver, locator, stated, xmlPath) : null;
    const record = found && joined(found, locator, host);
    if (record) {
      if (!found.duplicate) placed.added.push(record.assetId);
      ids.set(m.id, record.assetId);
      refs.set(record.assetId, { kind: "local", id: record.assetId, info: record.asset.media, ptsTable: record.asset.ptsTable });
      placed.online++;
      continue;
    }
    const id = `${m.id}-${tag}`;
    resolver.registerRemote(offlineRecord(id, locator, stated));
    placed.added.push(id);
    host.pool.add({ id, info: stated, ptsTable: null });
    ids.set(m.id, id);
    refs.set(id, { kind: "local", id, info: stated, ptsTable: null });
    placed.offline++;
    offline.push(id);
  }
  // Tried where the list says: the bin shows them offline at once.
  await Promise.allSettled(offline.map((id) => resolver.resolve(id, { interactive: false })));
  const doc = parsed.doc;
  for (const c of doc.clips) c.mediaId = ids.get(c.mediaId) ?? c.mediaId;
  doc.mediaRefs = refs;
  return placed;
}

/** A found file in the editor, with the list's reel and timecode; null (and nothing kept) when the pool refuses its probe. */
function joined(
  found: { entry: { record: AssetRecord }; duplicate: boolean },
  locator: XmemlLocator,
  host: XmemlMediaHost,
): AssetRecord | null {
  const { entry, duplicate } = found;
  const record: AssetRecord = {
    ...entry.record,
    asset: { ...entry.record.asset, media: withListedTimecode(entry.record.asset.media, locator.sourceTcFrames) },
  };
  if (locator.reel) record.reel = locator.reel;
  host.resolver.replaceRecord?.(record.assetId, record);
  try {
    host.addToEditor(record);
    return record;
  } catch (error) {
    diagLog("import", `${locator.name}: ${error instanceof Error ? error.message : String(error)}`);
    if (!duplicate) host.resolver.remove(record.assetId);
    return null;
  }
}

async function findFile(resolver: MediaResolver, locator: XmemlLocator, stated: MediaInfo, xmlPath: string | null) {
  for (const c of candidatePaths(locator, xmlPath)) {
    try {
      const found = c.stated ? await resolver.importNative(c.path) : await resolver.importNativeMatching!(c.path, stated);
      if (found) return found;
      diagLog("import", `${c.path} is not the ${locator.name} the XML names`);
    } catch {
      // Not there, or not readable: the next place, else offline.
    }
  }
  return null;
}

/** Larger files are refused before anything is read. */
export const XMEML_MAX_BYTES = 256 * 1024 * 1024;
const READ_CHUNK = 16 * 1024 * 1024;

export const XMEML_DIALOG = { title: "Import Premiere XML", filters: [{ name: "FCP7 XML", extensions: ["xml"] }] };

/** An XML file's text, read through the shell in pieces. */
export async function readXmemlText(native: NativeAdapter, path: string): Promise<string> {
  const file = await native.openPath(path);
  if (!(file.size <= XMEML_MAX_BYTES)) throw new Error(`the file is larger than ${XMEML_MAX_BYTES / 1024 / 1024} MiB`);
  const bytes = new Uint8Array(file.size);
  for (let at = 0; at < file.size; at += READ_CHUNK) {
    const end = Math.min(file.size, at + READ_CHUNK);
    const piece = new Uint8Array(await file.slice(at, end).arrayBuffer());
    bytes.set(piece.subarray(0, end - at), at);
  }
  return new TextDecoder("utf-8").decode(bytes);
}
