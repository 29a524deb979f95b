// Sequences, revisions and checkpoints against a running stand-in.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { clip, track } from "../../web/model/testing/fixtures.ts";
import { startTestService, type TestService } from "./helpers.ts";

let s: TestService;
let token: string;
let projectId: string;

before(async () => {
  s = await startTestService();
  token = s.token("editor@example.com");
  projectId = s.project("editor@example.com", "Feature");
});
after(() => s.stop());

const docWith = (clips: { recStart: number; recDur: number }[], rate = { num: 30000, den: 1001 }) => ({
  schemaVersion: 1,
  settings: { frameRate: rate, width: 1280, height: 720, startTcFrames: 0, dropFrame: false, audioSampleRate: 48000 },
  tracks: [track("t")],
  clips: clips.map((c, i) => clip(`c${i}`, "t", c.recStart, c.recDur)),
  transitions: [],
  markers: [],
  media: { m: { kind: "local", id: "m" } },
});

describe("sequences", () => {
  it("creates, lists, opens, saves and renames with revision checks", async () => {
    const created = await s.api("/api/sequence", { token, method: "POST", body: { projectId } });
    assert.equal(created.status, 200);
    const id = created.body.data.id;
    assert.equal(created.body.data.docRevision, 1);
    const imported = await s.api("/api/sequence", { token, method: "POST", body: { projectId, name: "From XML" } });
    assert.equal(imported.body.data.docRevision, 1);

    const opened = await s.api(`/api/sequence?id=${id}`, { token });
    assert.equal(opened.body.data.doc.schemaVersion, 1);
    assert.deepEqual(opened.body.data.media, []);

    const saved = await s.api("/api/sequence", {
      token,
      method: "PUT",
      body: {
        id,
        baseRevision: 1,
        doc: docWith([
          { recStart: 0, recDur: 48 },
          { recStart: 100, recDur: 20 },
        ]),
      },
    });
    assert.deepEqual(saved.body, { data: { docRevision: 2 } });

    const stale = await s.api("/api/sequence", { token, method: "PUT", body: { id, baseRevision: 1, doc: docWith([]) } });
    assert.equal(stale.status, 409);
    assert.equal(typeof stale.body.error, "string");
    const staleRename = await s.api("/api/sequence", { token, method: "PUT", body: { id, baseRevision: 1, name: "X" } });
    assert.equal(staleRename.status, 409);

    const renamed = await s.api("/api/sequence", { token, method: "PUT", body: { id, baseRevision: 2, name: "  Cut 2 " } });
    assert.deepEqual(renamed.body, { data: { docRevision: 3 } });

    const list = await s.api(`/api/sequence?projectId=${projectId}`, { token });
    const summary = list.body.data.find((x: { id: string }) => x.id === id);
    assert.deepEqual(
      { ...summary, updatedAt: typeof summary.updatedAt },
      { id, name: "Cut 2", docRevision: 3, durationFrames: 120, frameRateNum: 30000, frameRateDen: 1001, updatedAt: "string" },
    );
    assert.deepEqual(
      list.body.data.map((x: { name: string }) => x.name),
      ["Cut 2", "From XML"],
    );
    const reopened = await s.api(`/api/sequence?id=${id}`, { token });
    assert.equal(reopened.body.data.doc.clips.length, 2, "the rename kept the saved document");
  });

  it("refuses malformed writes with 400 and unknown ids with 404", async () => {
    const id = (await s.api("/api/sequence", { token, method: "POST", body: { projectId } })).body.data.id;
    const cases: [unknown, number][] = [
      [{ id, baseRevision: 1 }, 400],
      [{ id, baseRevision: 1, doc: docWith([]), name: "both" }, 400],
      [{ id, baseRevision: "1", doc: docWith([]) }, 400],
      [{ id, baseRevision: 1, doc: { schemaVersion: 2 } }, 400],
      [{ id, baseRevision: 1, name: "   " }, 400],
      [{ id: "seq_missing", baseRevision: 1, name: "x" }, 404],
    ];
    for (const [body, status] of cases) {
      assert.equal((await s.api("/api/sequence", { token, method: "PUT", body })).status, status, JSON.stringify(body));
    }
    assert.equal((await s.api("/api/sequence", { token, method: "POST", body: { projectId, name: "" } })).status, 400);
    assert.equal((await s.api("/api/sequence", { token, method: "POST", body: {} })).status, 400);
    assert.equal((await s.api("/api/sequence?id=seq_missing", { token })).status, 404);
    assert.equal((await s.api("/api/sequence", { token })).status, 400);
  });

  it("stores checkpoints and restores one as a new revision", async () => {
    const id = (await s.api("/api/sequence", { token, method: "POST", body: { projectId } })).body.data.id;
    await s.api("/api/sequence", { token, method: "PUT", body: { id, baseRevision: 1, doc: docWith([{ recStart: 0, recDur: 10 }]) } });
    const first = await s.api("/api/sequence-revision", { token, method: "POST", body: { sequenceId: id } });
    assert.equal(first.body.data.revision, 2);
    await s.api("/api/sequence", { token, method: "PUT", body: { id, baseRevision: 2, doc: docWith([{ recStart: 0, recDur: 99 }]) } });
    s.clock.now += 1000;
    await s.api("/api/sequence-revision", { token, method: "POST", body: { sequenceId: id } });

    const list = await s.api(`/api/sequence-revision?sequenceId=${id}`, { token });
    assert.deepEqual(
      list.body.data.map((r: { revision: number }) => r.revision),
      [3, 2],
    );
    assert.ok(list.body.data.every((r: { id: string; createdAt: string }) => r.id && r.createdAt));

    const restored = await s.api("/api/sequence-revision", { token, method: "PUT", body: { revisionId: first.body.data.id } });
    assert.equal(restored.status, 200);
    assert.equal(restored.body.data.docRevision, 4);
    const opened = await s.api(`/api/sequence?id=${id}`, { token });
    assert.equal(opened.body.data.docRevision, 4);
    assert.equal(opened.body.data.doc.clips[0].recDur, 10);

    assert.equal((await s.api("/api/sequence-revision", { token, method: "PUT", body: { revisionId: "rev_missing" } })).status, 404);
    assert.equal((await s.api("/api/sequence-revision", { token, method: "POST", body: { sequenceId: "seq_missing" } })).status, 404);
    const stranger = s.token("stranger@example.com");
    assert.equal(
      (await s.api("/api/sequence-revision", { token: stranger, method: "PUT", body: { revisionId: first.body.data.id } })).status,
      404,
    );
  });

  it("refuses a document the editor could not open, with what is wrong", async () => {
    const id = (await s.api("/api/sequence", { token, method: "POST", body: { projectId } })).body.data.id;
    const valid = docWith([{ recStart: 0, recDur: 10 }]);
    const cases: [unknown, string][] = [
      [{ schemaVersion: 1, clips: [null] }, "doc is not a valid sequence: settings: Required"],
      [{ ...valid, clips: [null] }, "doc is not a valid sequence: clips.0: Expected object, received null"],
      [{ ...valid, clips: 5 }, "doc is not a valid sequence: clips: Expected array, received number"],
      [{ ...valid, schemaVersion: 2 }, "doc must be a sequence with schemaVersion 1"],
    ];
    for (const [doc, error] of cases) {
      const answer = await s.api("/api/sequence", { token, method: "PUT", body: { id, baseRevision: 1, doc } });
      assert.deepEqual([answer.status, answer.body], [400, { error }], JSON.stringify(doc));
    }
    // The page's own rules beyond the shape: a clip cut from media the document does not hold.
    const orphan = { ...valid, media: {} };
    const refused = await s.api("/api/sequence", { token, method: "PUT", body: { id, baseRevision: 1, doc: orphan } });
    assert.equal(refused.status, 400);
    assert.match(refused.body.error, /^doc is not a valid sequence: /);
    assert.equal((await s.api(`/api/sequence?id=${id}`, { token })).body.data.docRevision, 1);
  });

  it("lists every sequence of a project when one stored document cannot be read", async () => {
    const p = s.project("editor@example.com", "Damaged");
    const good = (await s.api("/api/sequence", { token, method: "POST", body: { projectId: p, name: "Good" } })).body.data.id;
    const insert = s.db.prepare(
      "INSERT INTO sequences (id, project_id, name, doc, doc_revision, created_at, updated_at) VALUES (?, ?, ?, ?, 3, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
    );
    insert.run("seq_clips5", p, "Clips five", JSON.stringify({ schemaVersion: 1, clips: 5, settings: { frameRate: 7 } }));
    insert.run("seq_nulls", p, "Null clips", JSON.stringify({ schemaVersion: 1, clips: [null], media: { a: null } }));
    insert.run("seq_text", p, "Not JSON", "{ cut off");
    const list = await s.api(`/api/sequence?projectId=${p}`, { token });
    assert.equal(list.status, 200);
    assert.deepEqual(
      list.body.data.map((q: { id: string; durationFrames: number; frameRateNum: number }) => [q.id, q.durationFrames, q.frameRateNum]),
      [
        ["seq_clips5", 0, 24],
        ["seq_nulls", 0, 24],
        ["seq_text", 0, 24],
        [good, 0, 24],
      ],
    );
    assert.equal((await s.api(`/api/sequence?id=${good}`, { token })).status, 200);
    assert.equal((await s.api("/api/sequence?id=seq_nulls", { token })).status, 200);
    const unreadable = await s.api("/api/sequence?id=seq_text", { token });
    assert.deepEqual([unreadable.status, unreadable.body], [500, { error: "This sequence's stored document cannot be read" }]);
  });

  it("says the disk is full when the database cannot grow", async () => {
    const id = (await s.api("/api/sequence", { token, method: "POST", body: { projectId } })).body.data.id;
    const doc = docWith([{ recStart: 0, recDur: 10 }]);
    const pages = s.db.pragma("page_count", { simple: true }) as number;
    s.db.pragma(`max_page_count = ${pages}`);
    try {
      const big = { ...doc, clips: [{ ...doc.clips[0], label: "x".repeat(1024 * 1024) }] };
      const full = await s.api("/api/sequence", { token, method: "PUT", body: { id, baseRevision: 1, doc: big } });
      assert.deepEqual([full.status, full.body], [507, { error: "The service's disk is full — free some space on it and try again" }]);
    } finally {
      s.db.pragma("max_page_count = 1073741823");
    }
    assert.equal((await s.api("/api/sequence", { token, method: "PUT", body: { id, baseRevision: 1, doc } })).status, 200);
  });
});
