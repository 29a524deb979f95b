// The storage side of signed URLs: one PUT per upload URL, ranged GETs of stored media.
import type { ServerResponse } from "node:http";
import { pipeline } from "node:stream/promises";
import { HttpError, RAW, type Route, type ServiceEnv } from "../http.ts";
import type { MediaRow } from "./projectMedia.ts";

function tail(pathname: string, prefix: string): string {
  try {
    return decodeURIComponent(pathname.slice(prefix.length));
  } catch {
    throw new HttpError(404, "Not found");
  }
}

/** [start, end] inclusive for a single "bytes=" range, or "unsatisfiable". */
export function parseRange(header: string, size: number): [number, number] | "unsatisfiable" | null {
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!m || (m[1] === "" && m[2] === "")) return null;
  let start: number;
  let end: number;
  if (m[1] === "") {
    const suffix = Number(m[2]);
    if (suffix === 0) return "unsatisfiable";
    start = Math.max(0, size - suffix);
    end = size - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === "" ? size - 1 : Math.min(Number(m[2]), size - 1);
    if (m[2] !== "" && Number(m[2]) < start) return null;
  }
  if (start >= size) return "unsatisfiable";
  return [start, end];
}

// Media types served as they are; anything else goes out as plain bytes.
const SERVED_TYPES = new Set([
  "video/mp4",
  "video/quicktime",
  "video/webm",
  "audio/mp4",
  "audio/mpeg",
  "audio/wav",
  "audio/webm",
  "image/jpeg",
  "image/png",
]);

function servedType(contentType: string): string {
  const type = contentType.split(";")[0].trim().toLowerCase();
  return SERVED_TYPES.has(type) ? type : "application/octet-stream";
}

/**
 * Stored bytes come from whoever uploaded them and are served on the origin of
 * the sign-in pages: never as a page that could run (no sniffing, a download,
 * a policy that allows nothing).
 */
function storedBytesHeaders(contentType: string): Record<string, string> {
  return {
    "Content-Type": servedType(contentType),
    "X-Content-Type-Options": "nosniff",
    "Content-Disposition": "attachment",
    "Content-Security-Policy": "default-src 'none'; sandbox",
    "Accept-Ranges": "bytes",
  };
}

async function sendStored(
  env: ServiceEnv,
  res: ServerResponse,
  status: number,
  headers: Record<string, string>,
  blobId: string,
  range: [number, number] | null,
): Promise<void> {
  const length = range ? range[1] - range[0] + 1 : 0;
  res.writeHead(status, { ...headers, "Content-Length": length });
  if (!range) {
    res.end();
    return;
  }
  await pipeline(env.storage.readStream(blobId, range[0], range[1]), res);
}

export const storageRoutes: Route[] = [
  {
    method: "PUT",
    path: "/storage/upload/*",
    auth: "none",
    async handle({ env, url, req, res }) {
      env.storage.verify("PUT", url);
      const mediaId = tail(url.pathname, "/storage/upload/");
      const row = env.db.prepare("SELECT * FROM project_media WHERE id = ?").get(mediaId) as MediaRow | undefined;
      if (!row) throw new HttpError(404, "Not found");
      if (row.state === "receiving") throw new HttpError(409, "This upload is already arriving");
      if (row.state !== "pending") throw new HttpError(409, "This upload URL has already been used");
      const declared = req.headers["content-length"];
      if (declared !== undefined && Number(declared) !== row.size) {
        throw new HttpError(400, `The upload must be ${row.size} bytes`);
      }
      // One body at a time: a second PUT that raced this one finds the record taken.
      const taken = env.db.prepare("UPDATE project_media SET state = 'receiving' WHERE id = ? AND state = 'pending'").run(row.id);
      if (taken.changes === 0) throw new HttpError(409, "This upload URL has already been used");
      let blobId: string;
      try {
        blobId = await env.storage.receive(req, row.size, req.headers["content-type"] ?? row.mime_type);
      } catch (error) {
        // Nothing was kept: the same URL may be tried again.
        env.db.prepare("UPDATE project_media SET state = 'pending' WHERE id = ? AND state = 'receiving'").run(row.id);
        throw error;
      }
      const arrived = env.db
        .prepare("UPDATE project_media SET state = 'uploaded', blob_id = ? WHERE id = ? AND state = 'receiving'")
        .run(blobId, row.id);
      if (arrived.changes === 0) {
        env.storage.deleteBlob(blobId);
        throw new HttpError(409, "This upload was cancelled");
      }
      res.writeHead(200, { "Content-Length": 0 });
      res.end();
      return RAW;
    },
  },
  ...(["GET", "HEAD"] as const).map((method): Route => ({
    method,
    path: "/storage/blob/*",
    auth: "none",
    async handle({ env, url, req, res }) {
      env.storage.verify("GET", url);
      const blobId = tail(url.pathname, "/storage/blob/");
      const info = env.storage.blobInfo(blobId);
      if (!info) throw new HttpError(404, "Not found");
      const head = method === "HEAD";
      const rangeHeader = req.headers.range;
      // The access log of stored media: who reads the project's copies, and which bytes.
      env.log(`storage ${method} ${blobId} ${rangeHeader ?? "whole"}`);
      const range = rangeHeader ? parseRange(rangeHeader, info.size) : null;
      const headers = storedBytesHeaders(info.contentType);
      if (range === "unsatisfiable") {
        res.writeHead(416, { ...headers, "Content-Range": `bytes */${info.size}`, "Content-Length": 0 });
        res.end();
        return RAW;
      }
      if (range === null) {
        const whole: [number, number] | null = info.size === 0 || head ? null : [0, info.size - 1];
        if (head) {
          res.writeHead(200, { ...headers, "Content-Length": info.size });
          res.end();
        } else await sendStored(env, res, 200, headers, blobId, whole);
        return RAW;
      }
      const [start, end] = range;
      headers["Content-Range"] = `bytes ${start}-${end}/${info.size}`;
      if (head) {
        res.writeHead(206, { ...headers, "Content-Length": end - start + 1 });
        res.end();
      } else await sendStored(env, res, 206, headers, blobId, range);
      return RAW;
    },
  })),
];
