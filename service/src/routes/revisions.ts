// Checkpoints: stored copies of a sequence at one revision; restoring one
// writes its document back as a new revision.
import { visibleSequence } from "../access.ts";
import { nowIso } from "../db.ts";
import { HttpError, queryText, text, type Route } from "../http.ts";
import { newId } from "../ids.ts";

interface RevisionRow {
  id: string;
  sequence_id: string;
  revision: number;
  name: string;
  doc: string;
  note: string | null;
  created_at: string;
}

export const revisionRoutes: Route[] = [
  {
    method: "GET",
    path: "/api/sequence-revision",
    auth: "required",
    handle({ env, principal, url }) {
      const sequence = visibleSequence(env.db, principal, queryText(url, "sequenceId"));
      const rows = env.db
        .prepare("SELECT * FROM sequence_revisions WHERE sequence_id = ? ORDER BY created_at DESC, rowid DESC")
        .all(sequence.id) as RevisionRow[];
      return rows.map((r) => ({ id: r.id, revision: r.revision, createdAt: r.created_at, ...(r.note ? { note: r.note } : {}) }));
    },
  },
  {
    method: "POST",
    path: "/api/sequence-revision",
    auth: "required",
    async handle({ env, principal, readJson }) {
      const body = await readJson();
      const sequence = visibleSequence(env.db, principal, text(body, "sequenceId"));
      const note = typeof body.note === "string" && body.note !== "" ? body.note : null;
      const id = newId("rev");
      const createdAt = nowIso();
      env.db
        .prepare("INSERT INTO sequence_revisions (id, sequence_id, revision, name, doc, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .run(id, sequence.id, sequence.doc_revision, sequence.name, sequence.doc, note, createdAt);
      return { id, revision: sequence.doc_revision, createdAt };
    },
  },
  {
    method: "PUT",
    path: "/api/sequence-revision",
    auth: "required",
    async handle({ env, principal, readJson }) {
      const body = await readJson();
      const revision = env.db.prepare("SELECT * FROM sequence_revisions WHERE id = ?").get(text(body, "revisionId")) as
        RevisionRow | undefined;
      if (!revision) throw new HttpError(404, "Checkpoint not found");
      let sequence;
      try {
        sequence = visibleSequence(env.db, principal, revision.sequence_id);
      } catch {
        throw new HttpError(404, "Checkpoint not found");
      }
      const next = sequence.doc_revision + 1;
      env.db
        .prepare("UPDATE sequences SET doc = ?, doc_revision = ?, updated_at = ? WHERE id = ?")
        .run(revision.doc, next, nowIso(), sequence.id);
      return { id: sequence.id, docRevision: next, restoredRevision: revision.revision };
    },
  },
];
