// Sign-in: e-mail codes, the browser page with its PKCE hand-off, pairing codes.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { newPairingCode } from "../src/codes.ts";
import { startTestService, type TestService } from "./helpers.ts";

let s: TestService;
before(async () => {
  s = await startTestService();
});
after(() => s.stop());

const post = (path: string, body: unknown) => s.api(path, { method: "POST", body });
const lastCode = (email: string) => {
  const line = [...s.logs].reverse().find((l) => l.startsWith(`sign-in code for ${email}: `));
  assert.ok(line, `no code for ${email} in the log`);
  return line.slice(-6);
};

describe("e-mail codes", () => {
  it("signs in with the code from the log, once", async () => {
    const { status, body } = await post("/api/app-email-code", {
      email: "  Editor@Example.com ",
      app: "wrenly",
      label: "Splicewright Desktop",
    });
    assert.equal(status, 200);
    const id = body.data.id;
    const code = lastCode("editor@example.com");
    assert.match(code, /^\d{6}$/);
    const verified = await post("/api/app-email-code-verify", { id, code: ` ${code} ` });
    assert.equal(verified.status, 200);
    const token = verified.body.data.token;
    s.project("editor@example.com", "Harbour");
    assert.deepEqual(
      (await s.api("/api/project", { token })).body.data.map((p: { title: string }) => p.title),
      ["Harbour"],
    );
    assert.equal((await post("/api/app-email-code-verify", { id, code })).status, 400);
  });

  it("expires after 15 minutes, and a resend gives a fresh code that replaces the old one", async () => {
    const id = (await post("/api/app-email-code", { email: "late@example.com", app: "wrenly" })).body.data.id;
    const first = lastCode("late@example.com");
    s.clock.now += 15 * 60 * 1000;
    const expired = await post("/api/app-email-code-verify", { id, code: first });
    assert.deepEqual([expired.status, expired.body.error], [400, "This code has expired — ask for a new one"]);
    assert.deepEqual((await post("/api/app-email-code-resend", { id })).body, { data: { sent: true } });
    const second = lastCode("late@example.com");
    if (second !== first) assert.equal((await post("/api/app-email-code-verify", { id, code: first })).status, 400);
    assert.equal((await post("/api/app-email-code-verify", { id, code: second })).status, 200);
  });

  it("allows five wrong tries, then refuses even the right code", async () => {
    const id = (await post("/api/app-email-code", { email: "guess@example.com", app: "wrenly" })).body.data.id;
    const code = lastCode("guess@example.com");
    const wrong = code === "000000" ? "111111" : "000000";
    const answers = [];
    for (let i = 0; i < 5; i++) answers.push((await post("/api/app-email-code-verify", { id, code: wrong })).body.error);
    assert.deepEqual(answers, [...Array(4).fill("That code is not right"), "Too many tries — ask for a new code"]);
    const right = await post("/api/app-email-code-verify", { id, code });
    assert.deepEqual([right.status, right.body.error], [429, "Too many tries — ask for a new code"]);
  });

  it("refuses bad requests", async () => {
    for (const body of [{ email: "x@example.com", app: "other" }, { email: "not an address", app: "wrenly" }, { app: "wrenly" }]) {
      assert.equal((await post("/api/app-email-code", body)).status, 400, JSON.stringify(body));
    }
    assert.equal((await post("/api/app-email-code-verify", { id: "emc_unknown", code: "123456" })).status, 400);
  });
});

const challengeOf = (verifier: string) => createHash("sha256").update(verifier).digest("base64url");

/** The browser's part: the sign-in page, its e-mail code and the hand-off page. */
async function browserSignIn(email: string, challenge: string): Promise<string> {
  const callbackUrl = `/api/mobile-session-handoff?scheme=lwkwrenly&label=${encodeURIComponent("Splicewright Desktop")}&fallback=page&code_challenge=${challenge}&code_challenge_method=S256`;
  const form = (fields: Record<string, string>) =>
    fetch(`${s.url}/signin`, {
      method: "POST",
      redirect: "manual",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams(fields).toString(),
    });
  const start = await fetch(`${s.url}/signin?provider=local&callbackUrl=${encodeURIComponent(callbackUrl)}`);
  assert.equal(start.status, 200);
  const step = await form({ callbackUrl, email });
  const id = /name="id" value="([^"]+)"/.exec(await step.text())?.[1];
  assert.ok(id);
  const signedIn = await form({ callbackUrl, id, email, code: lastCode(email) });
  assert.equal(signedIn.status, 303);
  assert.equal(signedIn.headers.get("location"), callbackUrl);
  const cookie = signedIn.headers.get("set-cookie")!.split(";")[0];
  const handoff = await fetch(s.url + callbackUrl, { headers: { Cookie: cookie } });
  assert.equal(handoff.status, 200);
  const link = /url=(lwkwrenly:\/\/\S+)/.exec(handoff.headers.get("refresh") ?? "")?.[1];
  assert.ok(link, "the hand-off opens the deep link");
  const code = new URL(link).searchParams.get("code")!;
  assert.ok((await handoff.text()).includes(code), "the fallback page shows the code");
  // The browser session is spent by the hand-off.
  assert.equal((await fetch(s.url + callbackUrl, { headers: { Cookie: cookie } })).status, 400);
  return code;
}

describe("browser sign-in with PKCE", () => {
  const verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

  it("exchanges the hand-off code with the right verifier, once", async () => {
    const code = await browserSignIn("browser@example.com", challengeOf(verifier));
    assert.match(code, /^hx_/);
    const ok = await post("/api/mobile-session-exchange", { code, codeVerifier: verifier });
    assert.equal(ok.status, 200);
    assert.equal((await s.api("/api/project", { token: ok.body.data.token })).status, 200);
    assert.equal((await post("/api/mobile-session-exchange", { code, codeVerifier: verifier })).status, 400);
  });

  it("refuses a wrong or missing verifier, and the code is spent by the refusal", async () => {
    for (const codeVerifier of ["wrong-verifier-wrong-verifier-wrong-verifie", undefined]) {
      const code = await browserSignIn("browser@example.com", challengeOf(verifier));
      const refused = await post("/api/mobile-session-exchange", { code, codeVerifier });
      assert.deepEqual([refused.status, refused.body.error], [400, "This sign-in could not be verified — sign in again from the editor"]);
      assert.equal((await post("/api/mobile-session-exchange", { code, codeVerifier: verifier })).status, 400);
    }
  });

  it("sends a sign-in nowhere but its own hand-off, and only with an S256 challenge", async () => {
    const bad = [
      "https://elsewhere.example/steal",
      "//elsewhere.example/api/mobile-session-handoff?x",
      "/api/mobile-session-handoffx?scheme=lwkwrenly",
    ];
    for (const callbackUrl of bad) {
      assert.equal((await fetch(`${s.url}/signin?provider=local&callbackUrl=${encodeURIComponent(callbackUrl)}`)).status, 400, callbackUrl);
    }
    const noChallenge = await fetch(`${s.url}/api/mobile-session-handoff?scheme=lwkwrenly&code_challenge_method=plain&code_challenge=abc`);
    assert.equal(noChallenge.status, 400);
    const otherScheme = await fetch(
      `${s.url}/api/mobile-session-handoff?scheme=https&code_challenge_method=S256&code_challenge=${challengeOf(verifier)}`,
    );
    assert.equal(otherScheme.status, 400);
  });

  it("answers the sign-in configuration for this app only", async () => {
    const config = (await s.api("/api/app-signin-config?app=wrenly")).body.data;
    assert.deepEqual([config.version, config.app, Array.isArray(config.providers)], [1, "wrenly", true]);
    assert.equal((await s.api("/api/app-signin-config?app=other")).status, 404);
  });
});

describe("pairing codes", () => {
  it("redeem once for a token pinned to the project, and expire after 5 minutes", async () => {
    const project = s.project("crew@example.com", "Pier");
    s.project("crew@example.com", "Not this one");
    const code = newPairingCode(s.db, s.clock.now, "crew@example.com", project);
    const redeemed = await post("/api/mobile-qr-redeem", { code: ` ${code} ` });
    assert.equal(redeemed.body.data.projectId, project);
    const list = (await s.api("/api/project", { token: redeemed.body.data.token })).body.data;
    assert.deepEqual(
      list.map((p: { id: string }) => p.id),
      [project],
    );
    assert.equal((await post("/api/mobile-qr-redeem", { code })).status, 400);

    const whole = newPairingCode(s.db, s.clock.now, "crew@example.com", null);
    assert.equal((await post("/api/mobile-qr-redeem", { code: whole })).body.data.projectId, null);
    const late = newPairingCode(s.db, s.clock.now, "crew@example.com", null);
    s.clock.now += 5 * 60 * 1000;
    const expired = await post("/api/mobile-qr-redeem", { code: late });
    assert.deepEqual([expired.status, expired.body.error], [400, "This pairing code is not valid any more"]);
  });
});

describe("feedback", () => {
  const key = { "X-Feedback-Key": "feedbacktestprojectkey123" };
  const body = {
    kind: "down",
    message: "The blade missed",
    pageUrl: "app://localhost/?app=splicewright-linux",
    screenshot: "data:image/png;base64,AAAA",
  };
  const configured = process.env.SPLICEWRIGHT_FEEDBACK_KEY;
  before(() => void (process.env.SPLICEWRIGHT_FEEDBACK_KEY = key["X-Feedback-Key"]));
  after(() => {
    if (configured === undefined) delete process.env.SPLICEWRIGHT_FEEDBACK_KEY;
    else process.env.SPLICEWRIGHT_FEEDBACK_KEY = configured;
  });

  it("takes none while no key is set up", async () => {
    delete process.env.SPLICEWRIGHT_FEEDBACK_KEY;
    try {
      const res = await s.api("/api/feedback", { method: "POST", body, headers: { "X-Feedback-Key": "" } });
      assert.deepEqual([res.status, res.body.error], [503, "Feedback is not set up on this service"]);
    } finally {
      process.env.SPLICEWRIGHT_FEEDBACK_KEY = key["X-Feedback-Key"];
    }
  });

  it("keeps feedback sent with the project key, and refuses other keys, bad bodies and oversize", async () => {
    assert.equal((await s.api("/api/feedback", { method: "POST", body, headers: key })).status, 200);
    assert.equal((await s.api("/api/feedback", { method: "POST", body })).status, 403);
    assert.equal((await s.api("/api/feedback", { method: "POST", body, headers: { "X-Feedback-Key": "other" } })).status, 403);
    assert.equal(
      (await s.api("/api/feedback", { method: "POST", body, headers: { "X-Feedback-Key": "feedbacktestprojectkey124" } })).status,
      403,
    );
    for (const bad of [
      { ...body, kind: "meh" },
      { ...body, message: " " },
      { ...body, screenshot: "javascript:x" },
    ]) {
      assert.equal((await s.api("/api/feedback", { method: "POST", body: bad, headers: key })).status, 400, JSON.stringify(bad));
    }
    const huge = { ...body, screenshot: "data:image/png;base64," + "A".repeat(13 * 1024 * 1024) };
    assert.equal((await s.api("/api/feedback", { method: "POST", body: huge, headers: key })).status, 413);
    const rows = s.db.prepare("SELECT body FROM feedback").all() as { body: string }[];
    assert.deepEqual(
      rows.map((r) => JSON.parse(r.body).message),
      ["The blade missed"],
    );
  });
});
