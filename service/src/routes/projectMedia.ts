// Media upload hand-shake: start (a pending record and a signed upload URL),
// one PUT of the bytes to storage, then confirm; or cancel after a failure.
import { visibleProject } from "../access.ts";
import type { Principal } from "../auth.ts";
import type { Db } from "../db.ts";
import { nowIso } from "../db.ts";
import { HttpError, integer, optionalText, text, type Route } from "../http.ts";
import { newId } from "../ids.ts";
import { UPLOAD_URL_TTL_MS, uploadPath } from "../storage.ts";

/** The largest file the stand-in takes (it holds uploads in memory while they arrive). */
export const MAX_UPLOAD_BYTES = 4 * 1024 * 1024 * 1024;

export interface MediaRow {
  id: string;
  project_id: string;
  folder_id: string | null;
  state: "pending" | "uploaded" | "confirmed" | "cancelled";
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
          "INSERT INTO project_media (id, project_id, folder_id, state, media_type, mime_type, ext, size, original_name, info, created_at) VALUES (?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?)",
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
