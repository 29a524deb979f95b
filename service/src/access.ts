// What a token's account may see: its own projects, or only the one project
// a pinned token names. Anything else answers 404, as if it did not exist.
import type { Principal } from "./auth.ts";
import type { Db } from "./db.ts";
import { HttpError } from "./http.ts";

export interface ProjectRow {
  id: string;
  account_id: string;
  title: string | null;
  name: string | null;
}

export function visibleProject(db: Db, principal: Principal, projectId: string): ProjectRow {
  const row = db.prepare("SELECT id, account_id, title, name FROM projects WHERE id = ?").get(projectId) as ProjectRow | undefined;
  if (!row || row.account_id !== principal.accountId || (principal.projectId !== null && principal.projectId !== row.id)) {
    throw new HttpError(404, "Project not found");
  }
  return row;
}

export interface SequenceRow {
  id: string;
  project_id: string;
  name: string;
  doc: string;
  doc_revision: number;
  created_at: string;
  updated_at: string;
}

export function visibleSequence(db: Db, principal: Principal, sequenceId: string): SequenceRow {
  const row = db.prepare("SELECT * FROM sequences WHERE id = ?").get(sequenceId) as SequenceRow | undefined;
  if (!row) throw new HttpError(404, "Sequence not found");
  try {
    visibleProject(db, principal, row.project_id);
  } catch {
    throw new HttpError(404, "Sequence not found");
  }
  return row;
}
