// Routes of a project's media folders (/api/media-folder).
import { visibleProject } from "../access.ts";
import { nowIso } from "../db.ts";
import { HttpError, queryText, text, type Route } from "../http.ts";
import { newId } from "../ids.ts";

export const mediaFolderRoutes: Route[] = [
  {
    method: "GET",
    path: "/api/media-folder",
    auth: "required",
    handle({ env, principal, url }) {
      const project = visibleProject(env.db, principal, queryText(url, "projectId"));
      const rows = env.db
        .prepare(
          `SELECT f.id, f.name, f.kind, f.department,
             (SELECT count(*) FROM project_media m WHERE m.folder_id = f.id AND m.state = 'confirmed') AS mediaCount
           FROM media_folders f WHERE f.project_id = ? ORDER BY f.created_at, f.rowid`,
        )
        .all(project.id) as { id: string; name: string; kind: string; department: string | null; mediaCount: number }[];
      return rows.map((r) => ({
        id: r.id,
        name: r.name,
        kind: r.kind,
        ...(r.department ? { department: r.department } : {}),
        mediaCount: r.mediaCount,
      }));
    },
  },
  {
    method: "POST",
    path: "/api/media-folder",
    auth: "required",
    async handle({ env, principal, readJson }) {
      const body = await readJson();
      const project = visibleProject(env.db, principal, text(body, "projectId"));
      const name = typeof body.name === "string" ? body.name.trim() : "";
      if (name === "") throw new HttpError(400, "Give the folder a name");
      const taken = env.db.prepare("SELECT 1 FROM media_folders WHERE project_id = ? AND lower(name) = lower(?)").get(project.id, name);
      if (taken) throw new HttpError(409, `A folder named “${name}” already exists`);
      const id = newId("fld");
      env.db
        .prepare("INSERT INTO media_folders (id, project_id, name, kind, department, created_at) VALUES (?, ?, ?, 'custom', NULL, ?)")
        .run(id, project.id, name, nowIso());
      return { id, name, kind: "custom", mediaCount: 0 };
    },
  },
];
