// The storage side of signed URLs: one PUT per upload URL, ranged GETs of stored media.
import type { ServerResponse } from "node:http";
import { HttpError, RAW, type Route } from "../http.ts";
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

function sendBytes(res: ServerResponse, status: number, headers: Record<string, string | number>, body: Buffer, head: boolean) {
  res.writeHead(status, { ...headers, "Content-Length": body.length, "Accept-Ranges": "bytes" });
  res.end(head ? undefined : body);
}

export const storageRoutes: Route[] = [
  {
    method: "PUT",
    path: "/storage/upload/*",
    auth: "none",
    async handle({ env, url, req, res, readBody }) {
      env.storage.verify("PUT", url);
      const mediaId = tail(url.pathname, "/storage/upload/");
      const row = env.db.prepare("SELECT * FROM project_media WHERE id = ?").get(mediaId) as MediaRow | undefined;
      if (!row) throw new HttpError(404, "Not found");
      if (row.state !== "pending") throw new HttpError(409, "This upload URL has already been used");
      const declared = req.headers["content-length"];
      if (declared !== undefined && Number(declared) !== row.size) {
        throw new HttpError(400, `The upload must be ${row.size} bytes`);
      }
      const bytes = await readBody(row.size);
      if (bytes.length !== row.size) throw new HttpError(400, `The upload must be ${row.size} bytes`);
      // A second PUT that raced this one finds the record no longer pending.
      const contentType = req.headers["content-type"] ?? row.mime_type;
      const taken = env.db.prepare("UPDATE project_media SET state = 'uploaded' WHERE id = ? AND state = 'pending'").run(row.id);
      if (taken.changes === 0) throw new HttpError(409, "This upload URL has already been used");
      const blobId = env.storage.putBlob(bytes, contentType);
      env.db.prepare("UPDATE project_media SET blob_id = ? WHERE id = ?").run(blobId, row.id);
      res.writeHead(200, { "Content-Length": 0 });
      res.end();
      return RAW;
    },
  },
  ...(["GET", "HEAD"] as const).map((method): Route => ({
    method,
    path: "/storage/blob/*",
    auth: "none",
    handle({ env, url, req, res }) {
      env.storage.verify("GET", url);
      const blobId = tail(url.pathname, "/storage/blob/");
      const info = env.storage.blobInfo(blobId);
      if (!info) throw new HttpError(404, "Not found");
      const head = method === "HEAD";
      const rangeHeader = req.headers.range;
      // The access log of stored media: who reads the project's copies, and which bytes.
      env.log(`storage ${method} ${blobId} ${rangeHeader ?? "whole"}`);
      const range = rangeHeader ? parseRange(rangeHeader, info.size) : null;
      if (range === "unsatisfiable") {
        res.writeHead(416, { "Content-Range": `bytes */${info.size}`, "Content-Length": 0 });
        res.end();
        return RAW;
      }
      if (range === null) {
        sendBytes(
          res,
          200,
          { "Content-Type": info.contentType },
          info.size === 0 ? Buffer.alloc(0) : env.storage.readBlob(blobId, 0, info.size - 1),
          head,
        );
        return RAW;
      }
      const [start, end] = range;
      sendBytes(
        res,
        206,
        { "Content-Type": info.contentType, "Content-Range": `bytes ${start}-${end}/${info.size}` },
        env.storage.readBlob(blobId, start, end),
        head,
      );
      return RAW;
    },
  })),
];
