// The project's footage: takes (ranked as the bin shows them), scenes and timelines.
import { visibleProject } from "../access.ts";
import type { Db } from "../db.ts";
import { queryText, type Route } from "../http.ts";
import { newId } from "../ids.ts";
import { readUrl, type Storage } from "../storage.ts";

interface TakeRow {
  id: string;
  label: string;
  slate: string;
  media: string | null;
  pts_table: string | null;
  unprobed: number;
  scene_id: string | null;
  timeline_id: string | null;
  blob_id: string | null;
}

export interface NewTake {
  label: string;
  slate?: { shot?: string; take?: number | string; circled: boolean };
  media?: unknown;
  ptsTable?: number[] | null;
  sceneId?: string | null;
  timelineId?: string | null;
  bytes: Buffer;
  contentType: string;
}

/** Adds a take with its stored bytes (used by tests and development data). */
export function addTake(db: Db, storage: Storage, projectId: string, take: NewTake): string {
  const id = newId("take");
  const blobId = storage.putBlob(take.bytes, take.contentType);
  const rank = (db.prepare("SELECT count(*) AS n FROM takes WHERE project_id = ?").get(projectId) as { n: number }).n;
  db.prepare(
    "INSERT INTO takes (id, project_id, label, slate, media, pts_table, unprobed, scene_id, timeline_id, blob_id, rank) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
  ).run(
    id,
    projectId,
    take.label,
    JSON.stringify(take.slate ?? { circled: false }),
    take.media === undefined ? null : JSON.stringify(take.media),
    take.ptsTable ? JSON.stringify(take.ptsTable) : null,
    take.media === undefined || take.media === null ? 1 : 0,
    take.sceneId ?? null,
    take.timelineId ?? null,
    blobId,
    rank,
  );
  return id;
}

export const footageRoutes: Route[] = [
  {
    method: "GET",
    path: "/api/wrenly-footage",
    auth: "required",
    handle({ env, principal, url }) {
      const project = visibleProject(env.db, principal, queryText(url, "projectId"));
      const takes = (env.db.prepare("SELECT * FROM takes WHERE project_id = ? ORDER BY rank").all(project.id) as TakeRow[]).map((t) => ({
        id: t.id,
        label: t.label,
        slate: JSON.parse(t.slate),
        url: t.blob_id ? readUrl(env.storage, t.blob_id) : null,
        media: t.media ? JSON.parse(t.media) : null,
        ptsTable: t.pts_table ? JSON.parse(t.pts_table) : null,
        unprobed: t.unprobed !== 0,
        sceneId: t.scene_id ?? undefined,
        timelineId: t.timeline_id ?? undefined,
      }));
      const scenes = (
        env.db.prepare("SELECT id, scene_number, title FROM scenes WHERE project_id = ? ORDER BY rank").all(project.id) as {
          id: string;
          scene_number: string;
          title: string | null;
        }[]
      ).map((s) => ({ id: s.id, sceneNumber: s.scene_number, title: s.title ?? undefined }));
      const timelines = (
        env.db.prepare("SELECT id, scene_id, name, version FROM timelines WHERE project_id = ? ORDER BY rank").all(project.id) as {
          id: string;
          scene_id: string | null;
          name: string | null;
          version: number;
        }[]
      ).map((t) => ({ id: t.id, sceneId: t.scene_id ?? undefined, name: t.name ?? undefined, version: t.version }));
      return { takes, scenes, timelines };
    },
  },
];
