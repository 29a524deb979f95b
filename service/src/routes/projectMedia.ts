// Media upload hand-shake: start (a pending record and a signed upload URL),
// one PUT of the bytes to storage, then confirm; or cancel after a failure.
import { visibleProject } from "../access.ts";
import type { Principal } from "../auth.ts";
import type { Db } from "../db.ts";
import { nowIso } from "../db.ts";
import { HttpError, integer, optionalText, text, type Route } from "../http.ts";
import { newId } from "../ids.ts";
import { UPLOAD_URL_TTL_MS, uploadPath } from "../storage.ts";
import { DISK_FULL } from "../httpError.ts";
import { statfsSync } from "node:fs";

/** The largest file the stand-in takes. */
export const MAX_UPLOAD_BYTES = 4 * 1024 * 1024 * 1024;
/** Started uploads a project may have waiting for their bytes at once. */
export const MAX_PENDING_UPLOADS = 20;
// Room left on the disk beyond an upload, for the database and the log.
const DISK_RESERVE_BYTES = 64 * 1024 * 1024;

export interface MediaRow {
  id: string;
  project_id: string;
  folder_id: string | null;
  state: "pending" | "receiving" | "uploaded" | "confirmed" | "cancelled";
  mime_type: string;
  size: number;
  blob_id: string | null;
}

function mediaOfProject(db: Db, principal: Principal, projectId: string, mediaId: string): MediaRow {
  const project = visibleProject(db, principal, projectId);
  const row = db.prepare("SELECT * FROM project_media WHERE id = ? AND project_id = ?").get(mediaId, project.id) as MediaRow | undefined;
  if (!row) throw new HttpError(404, "Media not found");
  return row;
}

/**
 * Started uploads whose URL has expired never get their bytes: they are
 * dropped. (Records from before expiry times were kept count from their start.)
 */
export function expireUploads(db: Db, now: number): number {
  const startedBefore = new Date(now - UPLOAD_URL_TTL_MS).toISOString();
  return db
    .prepare("DELETE FROM project_media WHERE state = 'pending' AND (expires_at <= ? OR (expires_at IS NULL AND created_at < ?))")
    .run(now, startedBefore).changes;
}

/** A body that was arriving when the service stopped did not arrive: its upload may be tried again. */
export function recoverUploads(db: Db): void {
  db.prepare("UPDATE project_media SET state = 'pending' WHERE state = 'receiving'").run();
}

function roomFor(dir: string, size: number): boolean {
  try {
    const fs = statfsSync(dir);
    return fs.bavail * fs.bsize >= size + DISK_RESERVE_BYTES;
  } catch {
    return true;
  }
}

export const projectMediaRoutes: Route[] = [
  {
    method: "POST",
    path: "/api/project-media",
    auth: "required",
    async handle({ env, principal, readJson }) {
      const body = await readJson();
      const project = visibleProject(env.db, principal, text(body, "projectId"));
      const mimeType = text(body, "mimeType");
      const mediaType = text(body, "mediaType");
      const size = integer(body, "size", 1);
      if (size > MAX_UPLOAD_BYTES) throw new HttpError(413, "This file is larger than the project store accepts");
      const folderId = optionalText(body, "folderId");
      if (folderId !== null && !env.db.prepare("SELECT 1 FROM media_folders WHERE id = ? AND project_id = ?").get(folderId, project.id)) {
        throw new HttpError(404, "Folder not found");
      }
      expireUploads(env.db, env.now());
      const waiting = env.db
        .prepare("SELECT count(*) AS n FROM project_media WHERE project_id = ? AND state IN ('pending', 'receiving')")
        .get(project.id) as { n: number };
      if (waiting.n >= MAX_PENDING_UPLOADS) {
        throw new HttpError(429, "Too many uploads are waiting on this project — let them finish, or try again in an hour", {
          "Retry-After": String(UPLOAD_URL_TTL_MS / 1000),
        });
      }
      if (!roomFor(env.storage.dir, size)) throw new HttpError(507, DISK_FULL);
      const info = {
        width: body.width ?? null,
        height: body.height ?? null,
        durationSec: body.durationSec ?? null,
        thumbImage: body.thumbImage ?? null,
        media: body.media ?? null,
        ptsTable: body.ptsTable ?? null,
        fingerprint: body.fingerprint ?? null,
      };
      const id = newId("pm");
      env.db
        .prepare(
          "INSERT INTO project_media (id, project_id, folder_id, state, media_type, mime_type, ext, size, original_name, info, created_at, expires_at) VALUES (?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?)",
        )
        .run(
          id,
          project.id,
          folderId,
          mediaType,
          mimeType,
          optionalText(body, "ext"),
          size,
          optionalText(body, "originalName"),
          JSON.stringify(info),
          nowIso(),
          env.now() + UPLOAD_URL_TTL_MS,
        );
      return { mediaId: id, uploadUrl: env.storage.signedUrl("PUT", uploadPath(id), UPLOAD_URL_TTL_MS) };
    },
  },
  {
    method: "PUT",
    path: "/api/project-media",
    auth: "required",
    async handle({ env, principal, readJson }) {
      const body = await readJson();
      const row = mediaOfProject(env.db, principal, text(body, "projectId"), text(body, "mediaId"));
      if (row.state === "confirmed") throw new HttpError(409, "This upload is already confirmed");
      env.db.prepare("UPDATE project_media SET state = 'cancelled', blob_id = NULL WHERE id = ?").run(row.id);
      if (row.blob_id) env.storage.deleteBlob(row.blob_id);
      return { cancelled: true };
    },
  },
  {
    method: "POST",
    path: "/api/project-media-confirm",
    auth: "required",
    async handle({ env, principal, readJson }) {
      const body = await readJson();
      const row = mediaOfProject(env.db, principal, text(body, "projectId"), text(body, "mediaId"));
      const size = integer(body, "size", 1);
      if (row.state === "confirmed") return { mediaId: row.id };
      if (row.state !== "uploaded" || !row.blob_id) throw new HttpError(409, "The upload has not arrived");
      if (env.storage.blobInfo(row.blob_id)?.size !== size) throw new HttpError(409, "The uploaded size does not match");
      env.db.prepare("UPDATE project_media SET state = 'confirmed' WHERE id = ?").run(row.id);
      return { mediaId: row.id };
    },
  },
];
