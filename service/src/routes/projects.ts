// Routes of projects (/api/project) and their creation.
import type { Db } from "../db.ts";
import { nowIso } from "../db.ts";
import { ensureAccount } from "../auth.ts";
import type { Route } from "../http.ts";
import { newId } from "../ids.ts";

export function createProject(db: Db, accountId: string, title: string): string {
  ensureAccount(db, accountId);
  const id = newId("prj");
  db.prepare("INSERT INTO projects (id, account_id, title, name, created_at) VALUES (?, ?, ?, ?, ?)").run(
    id,
    accountId,
    title,
    title,
    nowIso(),
  );
  return id;
}

export const projectRoutes: Route[] = [
  {
    method: "GET",
    path: "/api/project",
    auth: "required",
    handle({ env, principal }) {
      const rows = env.db
        .prepare("SELECT id, title, name FROM projects WHERE account_id = ? AND (? IS NULL OR id = ?) ORDER BY created_at, rowid")
        .all(principal.accountId, principal.projectId, principal.projectId);
      return rows;
    },
  },
];
