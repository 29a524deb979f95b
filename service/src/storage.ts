// Stored media and the signed storage URLs that hand it out: an upload URL
// takes one PUT, a read URL serves ranged GETs; both expire. The signing key
// is drawn once per database and kept in it.
import { createHmac, timingSafeEqual } from "node:crypto";
import type { Db } from "./db.ts";
import { HttpError } from "./httpError.ts";
import { newId, newSecret } from "./ids.ts";

export const UPLOAD_URL_TTL_MS = 60 * 60 * 1000;
// Longer than the page's 90-minute refresh of media URLs.
export const READ_URL_TTL_MS = 6 * 60 * 60 * 1000;

export interface Storage {
  setBaseUrl(url: string): void;
  signedUrl(method: "GET" | "PUT", path: string, ttlMs: number): string;
  /** Throws 403 unless the query of `url` signs `method` on its path and has not expired. */
  verify(method: "GET" | "PUT", url: URL): void;
  putBlob(data: Buffer, contentType: string): string;
  blobInfo(id: string): { size: number; contentType: string } | null;
  readBlob(id: string, start: number, endInclusive: number): Buffer;
  deleteBlob(id: string): void;
}

function signingKey(db: Db): string {
  const row = db.prepare("SELECT value FROM settings WHERE key = 'storage_signing_key'").get() as { value: string } | undefined;
  if (row) return row.value;
  const key = newSecret(32);
  db.prepare("INSERT INTO settings (key, value) VALUES ('storage_signing_key', ?)").run(key);
  return key;
}

export function createStorage(db: Db, now: () => number): Storage {
  const key = signingKey(db);
  let baseUrl = "";
  const sign = (method: string, path: string, exp: number) =>
    createHmac("sha256", key).update(`${method}\n${path}\n${exp}`).digest("base64url");

  return {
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
      db.prepare("INSERT INTO blobs (id, content_type, size, data) VALUES (?, ?, ?, ?)").run(id, contentType, data.length, data);
      return id;
    },
    blobInfo(id) {
      const row = db.prepare("SELECT size, content_type FROM blobs WHERE id = ?").get(id) as
        { size: number; content_type: string } | undefined;
      return row ? { size: row.size, contentType: row.content_type } : null;
    },
    readBlob(id, start, endInclusive) {
      const row = db.prepare("SELECT substr(data, ?, ?) AS part FROM blobs WHERE id = ?").get(start + 1, endInclusive - start + 1, id) as
        { part: Buffer } | undefined;
      return row ? Buffer.from(row.part) : Buffer.alloc(0);
    },
    deleteBlob(id) {
      db.prepare("DELETE FROM blobs WHERE id = ?").run(id);
    },
  };
}

export const blobPath = (blobId: string) => `/storage/blob/${encodeURIComponent(blobId)}`;
export const uploadPath = (mediaId: string) => `/storage/upload/${encodeURIComponent(mediaId)}`;
export const readUrl = (storage: Storage, blobId: string) => storage.signedUrl("GET", blobPath(blobId), READ_URL_TTL_MS);
