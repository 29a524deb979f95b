// Bins, preferences, models and error reports.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { ANONYMOUS_REPORT_LIMIT, ANONYMOUS_REPORTS_KEPT, ANONYMOUS_REPORTS_PER_CLIENT } from "../src/routes/reportError.ts";
import { rawRequest, startTestService, type TestService } from "./helpers.ts";

let s: TestService;
let token: string;
let projectId: string;

before(async () => {
  s = await startTestService();
  token = s.token("user@example.com");
  projectId = s.project("user@example.com");
});
after(() => s.stop());

describe("bins", () => {
  it("answers a null state until one is saved, then the saved state", async () => {
    assert.deepEqual((await s.api(`/api/wrenly-bin?projectId=${projectId}`, { token })).body, { data: { state: null } });
    const state = { folders: [{ id: "f", name: "Selects" }], filing: {} };
    assert.equal((await s.api("/api/wrenly-bin", { token, method: "PUT", body: { projectId, state } })).status, 200);
    assert.deepEqual((await s.api(`/api/wrenly-bin?projectId=${projectId}`, { token })).body, { data: { state } });
    assert.equal((await s.api("/api/wrenly-bin", { token, method: "PUT", body: { projectId } })).status, 400);
  });
});

describe("preferences", () => {
  it("stores one preference per PUT for the account", async () => {
    assert.deepEqual((await s.api("/api/model-preferences", { token })).body, { data: {} });
    await s.api("/api/model-preferences", { token, method: "PUT", body: { timelineKeymap: "classic" } });
    await s.api("/api/model-preferences", { token, method: "PUT", body: { timelineKeyOverrides: { "timeline:blade": "B" } } });
    assert.deepEqual((await s.api("/api/model-preferences", { token })).body.data, {
      timelineKeymap: "classic",
      timelineKeyOverrides: { "timeline:blade": "B" },
    });
    for (const body of [{}, { textModel: "a", timelineKeymap: "b" }, { colour: "red" }]) {
      assert.equal((await s.api("/api/model-preferences", { token, method: "PUT", body })).status, 400, JSON.stringify(body));
    }
    const other = s.token("other@example.com");
    assert.deepEqual((await s.api("/api/model-preferences", { token: other })).body, { data: {} });
  });
});

describe("models", () => {
  it("lists models with id, name and category", async () => {
    const models = (await s.api("/api/image-models", { token })).body.data;
    assert.ok(models.length > 0);
    assert.ok(models.some((m: { category: string }) => m.category === "text"));
    for (const m of models) assert.deepEqual(Object.keys(m), ["id", "name", "category"]);
  });
});

describe("error reports", () => {
  const report = {
    operation: "app.uncaught",
    message: "boom",
    stack: null,
    errorType: "Error",
    severity: "error",
    metadata: { app: "wrenly-desktop" },
  };
  const stored = () =>
    s.db.prepare("SELECT account_id, operation, body FROM error_reports ORDER BY id").all() as {
      account_id: string | null;
      operation: string;
      body: string;
    }[];

  it("takes reports with or without a token, and refuses a wrong token or a malformed report", async () => {
    assert.equal((await s.api("/api/report-error", { method: "POST", body: report })).status, 200);
    assert.equal((await s.api("/api/report-error", { token, method: "POST", body: { ...report, operation: "x.y" } })).status, 200);
    assert.equal((await s.api("/api/report-error", { token: "swt_wrong", method: "POST", body: report })).status, 401);
    assert.equal((await s.api("/api/report-error", { method: "POST", body: { message: "no operation" } })).status, 400);
    assert.equal((await s.api("/api/report-error", { method: "POST", body: "{not json" })).status, 400);
    const big = { ...report, stack: "x".repeat(300 * 1024) };
    assert.equal((await s.api("/api/report-error", { method: "POST", body: big })).status, 413);
    const rows = stored();
    assert.deepEqual(
      rows.map((r) => [r.account_id, r.operation]),
      [
        [null, "app.uncaught"],
        ["user@example.com", "x.y"],
      ],
    );
    assert.deepEqual(JSON.parse(rows[0].body), report);
  });

  it("keeps reports without a token small, few per client over time, and only the newest", async () => {
    const from = "127.0.0.9";
    const send = (body: unknown, extra: { token?: string } = {}) =>
      rawRequest(s.url + "/api/report-error", {
        method: "POST",
        body,
        from,
        headers: extra.token ? { Authorization: `Bearer ${extra.token}` } : {},
      });
    const mid = { ...report, stack: "x".repeat(ANONYMOUS_REPORT_LIMIT) };
    assert.equal((await send(mid)).status, 413);
    assert.equal((await send(mid, { token })).status, 200, "a signed-in report may be larger");
    const answers = [];
    for (let i = 0; i < 50; i++) answers.push((await send({ ...report, message: `boom ${i}` })).status);
    assert.equal(answers.filter((a) => a === 200).length, ANONYMOUS_REPORTS_PER_CLIENT.max);
    const refused = await send(report);
    assert.equal(refused.status, 429);
    assert.equal(JSON.parse(refused.body).error, "Too many error reports — try again in 10 minutes");
    assert.equal(refused.headers["retry-after"], "600");
    assert.equal((await send(report, { token })).status, 200, "a signed-in client is not held back");
    s.clock.now += ANONYMOUS_REPORTS_PER_CLIENT.windowMs;
    assert.equal((await send(report)).status, 200);

    // Only the newest anonymous reports are kept.
    const fill = s.db.prepare("INSERT INTO error_reports (account_id, operation, body, received_at) VALUES (NULL, 'old', '{}', '')");
    for (let i = 0; i < ANONYMOUS_REPORTS_KEPT; i++) fill.run();
    assert.equal((await send({ ...report, operation: "newest" })).status, 200);
    const anonymous = stored().filter((r) => r.account_id === null);
    assert.equal(anonymous.length, ANONYMOUS_REPORTS_KEPT);
    assert.equal(anonymous.at(-1)!.operation, "newest");
    assert.ok(stored().some((r) => r.account_id !== null));
  });
});
