// Tokens on every /api route, and what each account may see.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startTestService, type TestService } from "./helpers.ts";

let s: TestService;
let alice: string;
let bob: string;
let aliceProject: string;
let aliceSequence: string;

before(async () => {
  s = await startTestService();
  alice = s.token("alice@example.com");
  bob = s.token("bob@example.com");
  aliceProject = s.project("alice@example.com", "Alice's film");
  s.project("bob@example.com", "Bob's film");
  aliceSequence = (await s.api("/api/sequence", { token: alice, method: "POST", body: { projectId: aliceProject } })).body.data.id;
});
after(() => s.stop());

const q = encodeURIComponent;
const routes = (p: string, seq: string): [string, string, unknown?][] => [
  ["GET", "/api/project"],
  ["GET", `/api/sequence?projectId=${q(p)}`],
  ["GET", `/api/sequence?id=${q(seq)}`],
  ["POST", "/api/sequence", { projectId: p }],
  ["PUT", "/api/sequence", { id: seq, baseRevision: 1, name: "x" }],
  ["GET", `/api/sequence-revision?sequenceId=${q(seq)}`],
  ["POST", "/api/sequence-revision", { sequenceId: seq }],
  ["PUT", "/api/sequence-revision", { revisionId: "rev_missing" }],
  ["GET", `/api/wrenly-bin?projectId=${q(p)}`],
  ["PUT", "/api/wrenly-bin", { projectId: p, state: {} }],
  ["GET", `/api/wrenly-footage?projectId=${q(p)}`],
  ["GET", `/api/media-folder?projectId=${q(p)}`],
  ["POST", "/api/media-folder", { projectId: p, name: "Dailies" }],
  ["POST", "/api/project-media", { projectId: p, mediaType: "video", mimeType: "video/mp4", size: 10 }],
  ["PUT", "/api/project-media", { projectId: p, mediaId: "pm_missing" }],
  ["POST", "/api/project-media-confirm", { projectId: p, mediaId: "pm_missing", size: 10 }],
  ["GET", "/api/model-preferences"],
  ["PUT", "/api/model-preferences", { textModel: "wright-text-fast" }],
  ["GET", "/api/image-models"],
];

describe("bearer tokens", () => {
  it("every /api route answers 401 without a token, with an unknown one and with a malformed header", async () => {
    for (const [method, path, body] of routes(aliceProject, aliceSequence)) {
      for (const headers of [
        {} as Record<string, string>,
        { Authorization: "Bearer swt_not-a-token" },
        { Authorization: `Basic ${alice}` },
      ]) {
        const res = await s.api(path, { method, body, headers });
        assert.equal(res.status, 401, `${method} ${path} ${JSON.stringify(headers)}`);
        assert.deepEqual(res.body, { error: "Sign in to continue" });
      }
    }
  });

  it("another account's project and its sequences answer 404 on every project route", async () => {
    for (const [method, path, body] of routes(aliceProject, aliceSequence).slice(1, 16)) {
      const res = await s.api(path, { token: bob, method, body });
      assert.equal(res.status, 404, `${method} ${path}: ${JSON.stringify(res.body)}`);
      assert.equal(typeof res.body.error, "string");
    }
    const list = await s.api("/api/project", { token: bob });
    assert.deepEqual(
      list.body.data.map((p: { title: string }) => p.title),
      ["Bob's film"],
    );
  });

  it("a token pinned to one project sees only that project", async () => {
    const other = s.project("alice@example.com", "Second");
    const pinned = s.token("alice@example.com", other);
    const list = await s.api("/api/project", { token: pinned });
    assert.deepEqual(list.body.data, [{ id: other, title: "Second", name: "Second" }]);
    assert.equal((await s.api(`/api/sequence?projectId=${q(aliceProject)}`, { token: pinned })).status, 404);
    assert.equal((await s.api(`/api/sequence?projectId=${q(other)}`, { token: pinned })).status, 200);
  });

  it("keeps only hashes of the tokens it handed out", () => {
    const rows = s.db.prepare("SELECT token_hash FROM tokens").all() as { token_hash: string }[];
    assert.ok(rows.length >= 2);
    for (const { token_hash } of rows) {
      assert.match(token_hash, /^[0-9a-f]{64}$/);
      assert.notEqual(token_hash, alice);
    }
  });

  it("unknown paths answer 404 and wrong methods 405, as {error}", async () => {
    const answer = async (path: string, method = "GET") => {
      const { status, body } = await s.api(path, { token: alice, method });
      return { status, body };
    };
    assert.deepEqual(await answer("/api/nothing-here"), { status: 404, body: { error: "Not found" } });
    assert.deepEqual(await answer("/api/project", "DELETE"), { status: 405, body: { error: "Method not allowed" } });
  });

  it("refuses a body that is not a JSON object", async () => {
    for (const body of ["{oops", "[1]", '"text"']) {
      const res = await s.api("/api/sequence", { token: alice, method: "POST", body });
      assert.equal(res.status, 400);
    }
  });
});
