// The assistant's chat and its conversations against a running stand-in.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { assertInvariants } from "../../web/model/invariants.ts";
import { deserializeSequence } from "../../web/model/sequenceJson.ts";
import { HELP_TEXT } from "../src/assistant/planner.ts";
import { startTestService, type TestService } from "./helpers.ts";

let s: TestService;
let token: string;
let projectId: string;
let sequenceId: string;

const clip = (id: string, label: string, recStart: number) => ({
  id,
  trackId: "trk_v1",
  mediaId: "m1",
  role: "video",
  recStart,
  recDur: 48,
  srcIn: 0,
  linkedGroupId: null,
  gainDb: 0,
  opacity: 1,
  color: null,
  transform: null,
  keyframes: null,
  speed: null,
  label,
});

before(async () => {
  s = await startTestService();
  token = s.token("editor@example.com");
  projectId = s.project("editor@example.com", "Feature");
  const created = await s.api("/api/sequence", { token, method: "POST", body: { projectId } });
  sequenceId = created.body.data.id;
  const opened = await s.api(`/api/sequence?id=${sequenceId}`, { token });
  const doc = opened.body.data.doc;
  doc.media = {
    m1: {
      kind: "local",
      id: "m1",
      info: {
        durationSec: 10,
        hasVideo: true,
        hasAudio: false,
        width: 640,
        height: 360,
        frameRate: { num: 24, den: 1 },
        isVfr: false,
        nbFrames: 240,
      },
    },
  };
  doc.tracks.push({ id: "trk_v2", kind: "video", index: 1, name: "V2", muted: false, solo: false, locked: true });
  doc.clips = [
    clip("c_beach", "Beach wide", 0),
    clip("c_city", "City night", 48),
    clip("c_beach2", "beach close", 96),
    { ...clip("c_lock", "Locked title", 0), trackId: "trk_v2" },
  ];
  const saved = await s.api("/api/sequence", { token, method: "PUT", body: { id: sequenceId, baseRevision: 1, doc } });
  assert.equal(saved.status, 200, JSON.stringify(saved.body));
});
after(() => s.stop());

async function chat(message: string, extra: Record<string, unknown> = {}, stream = true, who = token) {
  const res = await fetch(`${s.url}/api/dashboard-chat${stream ? "?stream=1" : ""}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${who}`, "Content-Type": "application/json" },
    body: JSON.stringify({ message, history: [], path: `/project/${projectId}`, scope: "editor", ...extra }),
  });
  const body = await res.text();
  return {
    status: res.status,
    type: res.headers.get("content-type") ?? "",
    events:
      stream && res.ok
        ? body
            .trim()
            .split("\n")
            .map((l) => JSON.parse(l))
        : [],
    body,
  };
}

async function stored() {
  const res = await s.api(`/api/sequence?id=${sequenceId}`, { token });
  return res.body.data as {
    name: string;
    doc: { clips: { id: string }[]; markers: { frame: number; label: string }[] };
    docRevision: number;
  };
}

describe("assistant chat", () => {
  it("adds a marker through the edit operations as a new revision", async () => {
    const before = await stored();
    const r = await chat("add a marker at 00:00:02:12 named Cue");
    assert.match(r.type, /ndjson/);
    assert.deepEqual(
      r.events.map((e) => e.type),
      ["agent", "tool", "final"],
    );
    assert.deepEqual(r.events[1], {
      type: "tool",
      label: "Add marker at 00:00:02:12",
      ok: true,
      mutation: { resource: "sequence", projectId, op: "add_marker", payload: { sequenceId } },
    });
    const after = await stored();
    assert.equal(after.docRevision, before.docRevision + 1);
    assert.deepEqual(
      after.doc.markers.map((m) => [m.frame, m.label]),
      [[60, "Cue"]],
    );
    assertInvariants(deserializeSequence(after.doc));
  });

  it("shows, renames and deletes by name", async () => {
    const show = await chat("show the clips named beach");
    assert.deepEqual(show.events[1].mutation, {
      resource: "sequence",
      projectId,
      op: "show",
      payload: { sequenceId, clipIds: ["c_beach", "c_beach2"], playhead: 0 },
    });
    const rename = await chat("rename the sequence to Final cut");
    assert.equal(rename.events[1].mutation.op, "rename");
    assert.equal((await stored()).name, "Final cut");
    const before = await stored();
    const del = await chat("delete the clip City night");
    assert.equal(del.events[1].ok, true);
    const after = await stored();
    assert.deepEqual(
      after.doc.clips.map((c) => c.id),
      ["c_beach", "c_beach2", "c_lock"],
    );
    assert.equal(after.docRevision, before.docRevision + 1);
    assertInvariants(deserializeSequence(after.doc));
  });

  it("reports a refused operation with ok false and changes nothing", async () => {
    const before = await stored();
    const r = await chat("add a marker at 00:00:02:30 named Bad");
    assert.equal(r.events.length, 2);
    assert.match(r.events[1].reply, /not a timecode/);
    const refused = await chat("delete the clip Locked title");
    assert.deepEqual(
      refused.events.map((e) => e.type),
      ["agent", "tool", "final"],
    );
    assert.equal(refused.events[1].ok, false);
    assert.equal(refused.events[1].mutation, undefined);
    assert.deepEqual(await stored(), before);
  });

  it("answers plain JSON without stream, lists clips and explains what it can do", async () => {
    const r = await chat("list the clips", {}, false);
    const data = JSON.parse(r.body).data;
    assert.match(data.reply, /- Beach wide at frame 0/);
    assert.equal(data.agentName, "Sequence editor");
    const help = await chat("make it pop", {}, false);
    assert.equal(JSON.parse(help.body).data.reply, HELP_TEXT);
  });

  it("keeps conversations per project and account, and refuses other accounts", async () => {
    const first = await chat("list the clips");
    const conversationId = first.events.at(-1).conversationId;
    await chat("show the clips named city", { conversationId });
    const list = await s.api(`/api/chat-conversation?projectId=${projectId}`, { token });
    assert.ok(list.body.data.some((c: { id: string; title: string }) => c.id === conversationId && c.title === "list the clips"));
    const one = await s.api(`/api/chat-conversation?id=${conversationId}`, { token });
    assert.deepEqual(
      one.body.data.messages.map((m: { role: string }) => m.role),
      ["user", "assistant", "user", "assistant"],
    );

    const other = s.token("someone@example.com");
    assert.equal((await chat("list the clips", {}, true, other)).status, 404);
    assert.equal((await s.api(`/api/chat-conversation?id=${conversationId}`, { token: other })).status, 404);
    assert.equal((await s.api(`/api/chat-conversation?projectId=${projectId}`, { token: other })).status, 404);
    assert.equal((await s.api(`/api/chat-conversation?id=${conversationId}`, { token: other, method: "DELETE" })).status, 404);
    const otherProject = s.project("someone@example.com", "Theirs");
    assert.equal((await chat("list the clips", { conversationId, path: `/project/${otherProject}` }, true, other)).status, 404);

    assert.equal((await s.api(`/api/chat-conversation?id=${conversationId}`, { token, method: "DELETE" })).status, 200);
    assert.equal((await s.api(`/api/chat-conversation?id=${conversationId}`, { token })).status, 404);
  });
});
