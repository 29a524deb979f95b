// The assistant's chat and the conversations it keeps per account and project.
import { visibleProject, type SequenceRow } from "../access.ts";
import { plan, runOps, type PlanStep } from "../assistant/planner.ts";
import type { Principal } from "../auth.ts";
import { nowIso, type Db } from "../db.ts";
import { HttpError, RAW, queryText, text, type Route } from "../http.ts";
import { newId } from "../ids.ts";

const AGENT_NAME = "Sequence editor";
const TITLE_LENGTH = 60;
const STEP_PAUSE_MS = 150;

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

interface ConversationRow {
  id: string;
  account_id: string;
  project_id: string;
  title: string;
  updated_at: string;
}

function ownConversation(db: Db, principal: Principal, id: string): ConversationRow {
  const row = db.prepare("SELECT * FROM chat_conversations WHERE id = ?").get(id) as ConversationRow | undefined;
  if (!row) throw new HttpError(404, "Conversation not found");
  try {
    visibleProject(db, principal, row.project_id);
  } catch {
    throw new HttpError(404, "Conversation not found");
  }
  if (row.account_id !== principal.accountId) throw new HttpError(404, "Conversation not found");
  return row;
}

type ChatEvent = Record<string, unknown>;

/** Carries out one planned step against the stored sequence; the events it reports and the reply. */
function carryOut(db: Db, projectId: string, seq: SequenceRow | undefined, step: PlanStep): { events: ChatEvent[]; reply: string } {
  if (step.kind === "reply" || !seq) return { events: [], reply: step.kind === "reply" ? step.reply : "" };
  if (step.kind === "show") {
    return {
      events: [
        { type: "tool", label: step.label, ok: true, mutation: { resource: "sequence", projectId, op: "show", payload: step.payload } },
      ],
      reply: step.reply,
    };
  }
  let doc = seq.doc;
  let name = seq.name;
  let op = "rename";
  if (step.kind === "ops") {
    const result = runOps(JSON.parse(seq.doc), step.ops);
    if (!result.ok) return { events: [{ type: "tool", label: step.label, ok: false }], reply: `I could not do that: ${result.error}` };
    doc = JSON.stringify(result.doc);
    op = step.ops.map((o) => o.name).join(",");
  } else {
    name = step.name;
  }
  const changed = db
    .prepare("UPDATE sequences SET doc = ?, name = ?, doc_revision = doc_revision + 1, updated_at = ? WHERE id = ? AND doc_revision = ?")
    .run(doc, name, nowIso(), seq.id, seq.doc_revision);
  if (changed.changes === 0)
    return { events: [{ type: "tool", label: step.label, ok: false }], reply: "The sequence changed meanwhile — ask again." };
  return {
    events: [
      { type: "tool", label: step.label, ok: true, mutation: { resource: "sequence", projectId, op, payload: { sequenceId: seq.id } } },
    ],
    reply: step.reply,
  };
}

export const chatRoutes: Route[] = [
  {
    method: "POST",
    path: "/api/dashboard-chat",
    auth: "required",
    async handle({ env, principal, readJson, url, res }) {
      const body = await readJson();
      const message = text(body, "message").trim();
      if (message === "") throw new HttpError(400, "message must not be empty");
      const path = text(body, "path");
      const m = /^\/project\/([^/]+)$/.exec(path);
      if (!m) throw new HttpError(400, "path must be /project/<id>");
      const project = visibleProject(env.db, principal, m[1]);
      let conversation: ConversationRow | null = null;
      if (typeof body.conversationId === "string") {
        conversation = ownConversation(env.db, principal, body.conversationId);
        if (conversation.project_id !== project.id) throw new HttpError(404, "Conversation not found");
      }
      const seq = env.db.prepare("SELECT * FROM sequences WHERE project_id = ? ORDER BY created_at, rowid LIMIT 1").get(project.id) as
        SequenceRow | undefined;
      const step = plan(message, seq ? { id: seq.id, name: seq.name, doc: JSON.parse(seq.doc) } : null);
      const { events, reply } = env.db.transaction(() => carryOut(env.db, project.id, seq, step))();

      const at = nowIso();
      const conversationId = conversation?.id ?? newId("chat");
      env.db.transaction(() => {
        if (conversation) env.db.prepare("UPDATE chat_conversations SET updated_at = ? WHERE id = ?").run(at, conversationId);
        else {
          env.db
            .prepare("INSERT INTO chat_conversations (id, account_id, project_id, title, updated_at) VALUES (?, ?, ?, ?, ?)")
            .run(conversationId, principal.accountId, project.id, message.slice(0, TITLE_LENGTH), at);
        }
        const add = env.db.prepare("INSERT INTO chat_messages (id, conversation_id, role, content) VALUES (?, ?, ?, ?)");
        add.run(newId("msg"), conversationId, "user", message);
        add.run(newId("msg"), conversationId, "assistant", reply);
      })();

      if (url.searchParams.get("stream") !== "1") return { reply, conversationId, agentName: AGENT_NAME };
      res.writeHead(200, { "Content-Type": "application/x-ndjson" });
      // Paced like an agent at work, so a client sees each step before the reply.
      for (const event of [
        { type: "agent", name: AGENT_NAME },
        ...events,
        { type: "final", reply, conversationId, agentName: AGENT_NAME },
      ]) {
        if (res.destroyed) return RAW;
        if (event.type === "final" && events.length > 0) await sleep(STEP_PAUSE_MS);
        res.write(`${JSON.stringify(event)}\n`);
      }
      res.end();
      return RAW;
    },
  },
  {
    method: "GET",
    path: "/api/chat-conversation",
    auth: "required",
    handle({ env, principal, url }) {
      const id = url.searchParams.get("id");
      if (id !== null) {
        const row = ownConversation(env.db, principal, id);
        const messages = env.db.prepare("SELECT id, role, content FROM chat_messages WHERE conversation_id = ? ORDER BY rowid").all(row.id);
        return { id: row.id, title: row.title, updatedAt: row.updated_at, messages };
      }
      const project = visibleProject(env.db, principal, queryText(url, "projectId"));
      return env.db
        .prepare(
          "SELECT id, title, updated_at AS updatedAt FROM chat_conversations WHERE project_id = ? AND account_id = ? ORDER BY updated_at DESC, rowid DESC",
        )
        .all(project.id, principal.accountId);
    },
  },
  {
    method: "DELETE",
    path: "/api/chat-conversation",
    auth: "required",
    handle({ env, principal, url }) {
      const row = ownConversation(env.db, principal, queryText(url, "id"));
      env.db.transaction(() => {
        env.db.prepare("DELETE FROM chat_messages WHERE conversation_id = ?").run(row.id);
        env.db.prepare("DELETE FROM chat_conversations WHERE id = ?").run(row.id);
      })();
      return { id: row.id };
    },
  },
];
