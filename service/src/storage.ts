// Stored media and the signed storage URLs that hand it out: an upload URL
// takes one PUT, a read URL serves ranged GETs; both expire. The signing key
// is drawn once per database and kept in it. The bytes live as files in a
// folder beside the database, written as they arrive and never held whole.
import { createHmac, timingSafeEqual } from "node:crypto";
import { createReadStream, createWriteStream, mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { rename, rm } from "node:fs/promises";
import { basename, dirname, join } from "node:path";
import { Readable, Transform, type Writable } from "node:stream";
import { pipeline } from "node:stream/promises";
import type { Db } from "./db.ts";
import { HttpError } from "./httpError.ts";
import { newId, newSecret } from "./ids.ts";

export const UPLOAD_URL_TTL_MS = 60 * 60 * 1000;
// Longer than the page's 90-minute refresh of media URLs.
export const READ_URL_TTL_MS = 6 * 60 * 60 * 1000;

export interface Storage {
  /** The folder that holds the bodies. */
  readonly dir: string;
  setBaseUrl(url: string): void;
  signedUrl(method: "GET" | "PUT", path: string, ttlMs: number): string;
  /** Throws 403 unless the query of `url` signs `method` on its path and has not expired. */
  verify(method: "GET" | "PUT", url: URL): void;
  /** Stores small bytes at once (footage added by tools and tests). */
  putBlob(data: Buffer, contentType: string): string;
  /**
   * Streams exactly `size` bytes from `body` into a new blob and answers its id
   * once they are on disk; on any failure nothing is left behind.
   */
  receive(body: Readable, size: number, contentType: string): Promise<string>;
  blobInfo(id: string): { size: number; contentType: string } | null;
  /** The bytes [start, endInclusive] of a blob, read as they are sent. */
  readStream(id: string, start: number, endInclusive: number): Readable;
  deleteBlob(id: string): void;
  /** Where a blob's bytes are written while they arrive (replaced in tests to fail a write). */
  openPart(path: string): Writable;
}

/** The folder of stored bodies beside a database file. */
export function blobDirOf(dbPath: string): string {
  return dbPath === ":memory:" ? "" : join(dirname(dbPath), `${basename(dbPath)}.blobs`);
}

function signingKey(db: Db): string {
  const row = db.prepare("SELECT value FROM settings WHERE key = 'storage_signing_key'").get() as { value: string } | undefined;
  if (row) return row.value;
  const key = newSecret(32);
  db.prepare("INSERT INTO settings (key, value) VALUES ('storage_signing_key', ?)").run(key);
  return key;
}

const PART = ".part";

export function createStorage(db: Db, now: () => number, dir: string): Storage {
  const key = signingKey(db);
  let baseUrl = "";
  const sign = (method: string, path: string, exp: number) =>
    createHmac("sha256", key).update(`${method}\n${path}\n${exp}`).digest("base64url");
  if (dir === "") throw new Error("the service's storage needs a database file");
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  // Bodies cut off when the service last stopped are of no use.
  for (const name of readdirSync(dir)) if (name.endsWith(PART)) rmSync(join(dir, name), { force: true });
  const fileOf = (id: string) => join(dir, id);
  const record = (id: string, contentType: string, size: number) =>
    db.prepare("INSERT INTO blobs (id, content_type, size, data, in_file) VALUES (?, ?, ?, X'', 1)").run(id, contentType, size);

  const storage: Storage = {
    dir,
    setBaseUrl(url) {
      baseUrl = url.replace(/\/+$/, "");
    },
    signedUrl(method, path, ttlMs) {
      const exp = now() + ttlMs;
      return `${baseUrl}${path}?exp=${exp}&sig=${sign(method, path, exp)}`;
    },
    verify(method, url) {
      const exp = Number(url.searchParams.get("exp"));
      const sig = url.searchParams.get("sig") ?? "";
      const expected = Buffer.from(sign(method, url.pathname, exp));
      const given = Buffer.from(sig);
      if (!Number.isSafeInteger(exp) || given.length !== expected.length || !timingSafeEqual(given, expected)) {
        throw new HttpError(403, "This storage URL is not valid");
      }
      if (now() >= exp) throw new HttpError(403, "This storage URL has expired");
    },
    putBlob(data, contentType) {
      const id = newId("blob");
      writeFileSync(fileOf(id), data, { mode: 0o600 });
      record(id, contentType, data.length);
      return id;
    },
    async receive(body, size, contentType) {
      const id = newId("blob");
      const part = fileOf(id) + PART;
      let count = 0;
      const counted = new Transform({
        transform(chunk: Buffer, _encoding, done) {
          count += chunk.length;
          done(count > size ? new HttpError(400, `The upload must be ${size} bytes`) : null, chunk);
        },
      });
      // The request is piped by hand: a failed write must leave its connection
      // open for the answer (a full disk says so), and a cut-off body must fail the write.
      const cutOff = () => {
        if (!(body as { complete?: boolean }).complete) counted.destroy(new Error("the upload was cut off"));
      };
      const failed = (error: Error) => counted.destroy(error);
      body.once("error", failed).once("close", cutOff);
      body.pipe(counted);
      try {
        await pipeline(counted, storage.openPart(part));
        // A body that ends early is as wrong as one that runs over.
        if (count !== size) throw new HttpError(400, `The upload must be ${size} bytes`);
        await rename(part, fileOf(id));
      } catch (error) {
        body.unpipe(counted);
        // The rest of a refused body is read and dropped, so the answer reaches the sender.
        if (!body.destroyed) body.resume();
        await rm(part, { force: true });
        throw error;
      } finally {
        body.off("error", failed).off("close", cutOff);
      }
      record(id, contentType, size);
      return id;
    },
    blobInfo(id) {
      const row = db.prepare("SELECT size, content_type FROM blobs WHERE id = ?").get(id) as
        { size: number; content_type: string } | undefined;
      return row ? { size: row.size, contentType: row.content_type } : null;
    },
    readStream(id, start, endInclusive) {
      const row = db.prepare("SELECT in_file FROM blobs WHERE id = ?").get(id) as { in_file: number } | undefined;
      if (!row) return Readable.from([]);
      if (row.in_file) return createReadStream(fileOf(id), { start, end: endInclusive });
      // Bodies stored in the database by earlier versions are read from their cell.
      const cell = db.prepare("SELECT substr(data, ?, ?) AS part FROM blobs WHERE id = ?").get(start + 1, endInclusive - start + 1, id) as
        { part: Buffer } | undefined;
      return Readable.from(cell ? [Buffer.from(cell.part)] : []);
    },
    deleteBlob(id) {
      db.prepare("DELETE FROM blobs WHERE id = ?").run(id);
      rmSync(fileOf(id), { force: true });
    },
    openPart(path) {
      // flush: the record says "received" only once the bytes are on the disk.
      return createWriteStream(path, { flags: "wx", mode: 0o600, flush: true });
    },
  };
  return storage;
}

export const blobPath = (blobId: string) => `/storage/blob/${encodeURIComponent(blobId)}`;
export const uploadPath = (mediaId: string) => `/storage/upload/${encodeURIComponent(mediaId)}`;
export const readUrl = (storage: Storage, blobId: string) => storage.signedUrl("GET", blobPath(blobId), READ_URL_TTL_MS);
