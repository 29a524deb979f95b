// Sequences of a project. Every write names the revision it was based on; a
// stale base is refused with 409 so that no one's edits are overwritten.
import { visibleProject, visibleSequence, type SequenceRow } from "../access.ts";
import type { Db } from "../db.ts";
import { nowIso } from "../db.ts";
import { HttpError, integer, queryText, text, type Route } from "../http.ts";
import { newId } from "../ids.ts";
import { readUrl, type Storage } from "../storage.ts";
import { deserializeSequence } from "../../../web/model/sequenceJson.ts";

interface SequenceDocShape {
  schemaVersion: number;
  settings?: { frameRate?: { num?: unknown; den?: unknown } };
  clips?: { recStart?: unknown; recDur?: unknown; mediaId?: unknown; label?: unknown }[];
  media?: Record<string, { kind?: unknown; id?: unknown; info?: unknown; ptsTable?: unknown }>;
}

export function emptySequenceDoc(): SequenceDocShape {
  return {
    schemaVersion: 1,
    settings: { frameRate: { num: 24, den: 1 }, width: 1920, height: 1080, startTcFrames: 0, dropFrame: false, audioSampleRate: 48000 },
    tracks: [
      { id: "trk_v1", kind: "video", index: 0, name: "V1", muted: false, solo: false, locked: false },
      { id: "trk_a1", kind: "audio", index: 0, name: "A1", muted: false, solo: false, locked: false },
    ],
    clips: [],
    transitions: [],
    markers: [],
    media: {},
    deliverables: [],
  } as SequenceDocShape;
}

/** What the page itself reads as a first problem: the path of the value and what is wrong with it. */
function firstProblem(error: unknown): string {
  const issues = (error as { issues?: { path: (string | number)[]; message: string }[] }).issues;
  if (Array.isArray(issues) && issues.length > 0) {
    const [issue] = issues;
    return issue.path.length > 0 ? `${issue.path.join(".")}: ${issue.message}` : issue.message;
  }
  return error instanceof Error ? error.message : String(error);
}

/** A document is stored only when the page's own reader takes it, so every stored one opens. */
function checkDoc(value: unknown): SequenceDocShape {
  if (typeof value !== "object" || value === null || Array.isArray(value) || (value as SequenceDocShape).schemaVersion !== 1) {
    throw new HttpError(400, "doc must be a sequence with schemaVersion 1");
  }
  try {
    deserializeSequence(value);
  } catch (error) {
    throw new HttpError(400, `doc is not a valid sequence: ${firstProblem(error)}`);
  }
  return value as SequenceDocShape;
}

/** A stored document as far as it can be read; null when it is not a JSON object. */
function storedDoc(row: SequenceRow): SequenceDocShape | null {
  try {
    const doc = JSON.parse(row.doc) as unknown;
    return typeof doc === "object" && doc !== null && !Array.isArray(doc) ? (doc as SequenceDocShape) : null;
  } catch {
    return null;
  }
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** A list entry; a document that cannot be read still lists, with the defaults, and never hides the others. */
function summary(row: SequenceRow) {
  const doc = storedDoc(row);
  const rate = isRecord(doc?.settings) && isRecord(doc.settings.frameRate) ? doc.settings.frameRate : {};
  let durationFrames = 0;
  for (const clip of Array.isArray(doc?.clips) ? doc.clips : []) {
    if (isRecord(clip) && typeof clip.recStart === "number" && typeof clip.recDur === "number") {
      durationFrames = Math.max(durationFrames, clip.recStart + clip.recDur);
    }
  }
  return {
    id: row.id,
    name: row.name,
    docRevision: row.doc_revision,
    durationFrames,
    frameRateNum: typeof rate.num === "number" ? rate.num : 24,
    frameRateDen: typeof rate.den === "number" ? rate.den : 1,
    updatedAt: row.updated_at,
  };
}

/** A clip's label for the media, as the page named it when it placed it. */
function clipLabel(doc: SequenceDocShape, mediaId: string): string {
  for (const clip of Array.isArray(doc.clips) ? doc.clips : []) {
    if (isRecord(clip) && clip.mediaId === mediaId && typeof clip.label === "string" && clip.label.trim() !== "") return clip.label;
  }
  return "";
}

/**
 * One entry per media reference of the document: a take or project media with
 * its storage address when the service holds its bytes; local media (the
 * page's own files) and media whose bytes are not here yet with an empty
 * address, so the page still knows what the clips are cut from.
 */
function mediaOf(db: Db, storage: Storage, projectId: string, doc: SequenceDocShape) {
  const out = [];
  for (const [mediaId, ref] of Object.entries(isRecord(doc.media) ? doc.media : {})) {
    if (!isRecord(ref) || typeof ref.id !== "string") continue;
    const kind = ref.kind === "take" || ref.kind === "projectMedia" ? ref.kind : "local";
    const entry = {
      mediaId,
      refId: ref.id,
      kind,
      url: "",
      label: clipLabel(doc, mediaId) || ref.id,
      media: ref.info ?? null,
      ptsTable: ref.ptsTable ?? null,
      unprobed: ref.info === undefined || ref.info === null,
    };
    if (kind === "take") {
      const take = db.prepare("SELECT * FROM takes WHERE id = ? AND project_id = ?").get(ref.id, projectId) as
        { label: string; media: string | null; pts_table: string | null; unprobed: number; blob_id: string | null } | undefined;
      if (take) {
        entry.label = take.label;
        entry.media = take.media ? JSON.parse(take.media) : null;
        entry.ptsTable = take.pts_table ? JSON.parse(take.pts_table) : null;
        entry.unprobed = take.unprobed !== 0;
        if (take.blob_id) entry.url = readUrl(storage, take.blob_id);
      }
    } else if (kind === "projectMedia") {
      const media = db
        .prepare("SELECT * FROM project_media WHERE id = ? AND project_id = ? AND state = 'confirmed'")
        .get(ref.id, projectId) as { original_name: string | null; info: string; blob_id: string | null } | undefined;
      if (media) {
        const info = JSON.parse(media.info) as { media?: unknown; ptsTable?: unknown };
        entry.label = media.original_name ?? ref.id;
        entry.media = info.media ?? null;
        entry.ptsTable = info.ptsTable ?? null;
        entry.unprobed = info.media === null || info.media === undefined;
        if (media.blob_id) entry.url = readUrl(storage, media.blob_id);
      }
    }
    out.push(entry);
  }
  return out;
}

export function createSequence(db: Db, projectId: string, name: string, doc: SequenceDocShape = emptySequenceDoc()) {
  const id = newId("seq");
  const at = nowIso();
  db.prepare("INSERT INTO sequences (id, project_id, name, doc, doc_revision, created_at, updated_at) VALUES (?, ?, ?, ?, 1, ?, ?)").run(
    id,
    projectId,
    name,
    JSON.stringify(doc),
    at,
    at,
  );
  return { id, docRevision: 1 };
}

export const sequenceRoutes: Route[] = [
  {
    method: "GET",
    path: "/api/sequence",
    auth: "required",
    handle({ env, principal, url }) {
      const id = url.searchParams.get("id");
      if (id !== null) {
        const row = visibleSequence(env.db, principal, id);
        const doc = storedDoc(row);
        if (!doc) throw new HttpError(500, "This sequence's stored document cannot be read");
        return { id: row.id, name: row.name, doc, docRevision: row.doc_revision, media: mediaOf(env.db, env.storage, row.project_id, doc) };
      }
      const project = visibleProject(env.db, principal, queryText(url, "projectId"));
      const rows = env.db
        .prepare("SELECT * FROM sequences WHERE project_id = ? ORDER BY created_at, rowid")
        .all(project.id) as SequenceRow[];
      return rows.map(summary);
    },
  },
  {
    method: "POST",
    path: "/api/sequence",
    auth: "required",
    async handle({ env, principal, readJson }) {
      const body = await readJson();
      const project = visibleProject(env.db, principal, text(body, "projectId"));
      let name = body.name;
      if (name === undefined || name === null) {
        const count = (env.db.prepare("SELECT count(*) AS n FROM sequences WHERE project_id = ?").get(project.id) as { n: number }).n;
        name = `Sequence ${count + 1}`;
      }
      if (typeof name !== "string" || name.trim() === "") throw new HttpError(400, "name must be a non-empty text");
      return createSequence(env.db, project.id, name.trim());
    },
  },
  {
    method: "PUT",
    path: "/api/sequence",
    auth: "required",
    async handle({ env, principal, readJson }) {
      const body = await readJson();
      const row = visibleSequence(env.db, principal, text(body, "id"));
      const base = integer(body, "baseRevision");
      const hasDoc = body.doc !== undefined;
      const hasName = body.name !== undefined;
      if (hasDoc === hasName) throw new HttpError(400, "Send either doc or name");
      const doc = hasDoc ? JSON.stringify(checkDoc(body.doc)) : row.doc;
      let name = row.name;
      if (hasName) {
        if (typeof body.name !== "string" || body.name.trim() === "") throw new HttpError(400, "name must be a non-empty text");
        name = body.name.trim();
      }
      const next = row.doc_revision + 1;
      // The base test and the write are one statement, so two writers on the same base cannot both win.
      const result = env.db
        .prepare("UPDATE sequences SET doc = ?, name = ?, doc_revision = ?, updated_at = ? WHERE id = ? AND doc_revision = ?")
        .run(doc, name, next, nowIso(), row.id, base);
      if (result.changes === 0) {
        throw new HttpError(409, "This sequence was changed elsewhere — reopen it to get the latest version");
      }
      return { docRevision: next };
    },
  },
];
