// What the service lets through its door: only requests addressed to it, and
// only so many sign-in codes and guesses per address and per client.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { SENDS_PER_CLIENT, WRONG_PER_ADDRESS, WRONG_PER_CLIENT } from "../src/codes.ts";
import { rawRequest, startTestService, type RawAnswer, type TestService } from "./helpers.ts";

let s: TestService;
before(async () => {
  s = await startTestService({ publicUrl: "http://editor-service.test:9000" });
});
after(() => s.stop());

const HOUR = 60 * 60 * 1000;
const json = (a: RawAnswer) => JSON.parse(a.body);

/** Each test signs in from its own loopback address, so their clients' allowances stay apart. */
function client(from: string) {
  const post = (path: string, body: unknown) => rawRequest(s.url + path, { method: "POST", body, from });
  const lastCode = (email: string) => {
    const line = [...s.logs].reverse().find((l) => l.startsWith(`sign-in code for ${email}: `));
    assert.ok(line, `no code for ${email}`);
    return line.slice(-6);
  };
  const wrongFor = (email: string) => (lastCode(email) === "000000" ? "111111" : "000000");
  return { post, lastCode, wrongFor };
}

/** An answer that looked at the code (right or wrong), as against one that refused to. */
const judged = (a: RawAnswer) =>
  a.status === 200 || (a.status === 400 && ["That code is not right", "Too many tries — ask for a new code"].includes(json(a).error));

describe("Host", () => {
  it("answers only requests that name this service, and builds its links from its own address", async () => {
    const port = s.port;
    const cases: [string, number][] = [
      [`127.0.0.1:${port}`, 401],
      [`localhost:${port}`, 401],
      [`LOCALHOST:${port}`, 401],
      ["editor-service.test:9000", 401],
      [`attacker.example:${port}`, 421],
      ["attacker.example", 421],
      [`127.0.0.1:${port + 1}`, 421],
      [`editor-service.test:${port}`, 421],
    ];
    for (const [host, status] of cases) {
      const answer = await rawRequest(`${s.url}/api/project`, { headers: { Host: host } });
      assert.equal(answer.status, status, host);
      if (status === 421) assert.deepEqual(json(answer), { error: "This request is not addressed to this service" });
    }
    // Sign-in pages and storage are behind the same door.
    assert.equal((await rawRequest(`${s.url}/signin`, { headers: { Host: "attacker.example" } })).status, 421);

    const config = await rawRequest(`${s.url}/api/app-signin-config?app=wrenly`, { headers: { Host: `localhost:${port}` } });
    assert.equal(config.status, 200);
    const { privacyUrl, termsUrl } = json(config).data;
    assert.deepEqual([privacyUrl, termsUrl], ["http://editor-service.test:9000/privacy", "http://editor-service.test:9000/terms"]);
  });
});

describe("sign-in codes", () => {
  it("judges only so many guesses per address, however many codes and resends are asked for", async () => {
    const { post, lastCode, wrongFor } = client("127.0.0.3");
    const email = "victim@example.com";
    let id = json(await post("/api/app-email-code", { email, app: "wrenly" })).data.id as string;
    const answers: RawAnswer[] = [];
    // A guesser's loop: five guesses a code, then a resend or a new code, 100 rounds.
    for (let round = 0; round < 100; round++) {
      if (round % 5 === 4) {
        const resend = await post("/api/app-email-code-resend", { id });
        if (resend.status === 429) {
          const fresh = await post("/api/app-email-code", { email, app: "wrenly" });
          if (fresh.status === 200) id = json(fresh).data.id;
        }
      }
      answers.push(await post("/api/app-email-code-verify", { id, code: wrongFor(email) }));
    }
    assert.equal(answers.filter(judged).length, WRONG_PER_ADDRESS.max);
    const refused = answers.filter((a) => !judged(a));
    assert.ok(refused.every((a) => a.status === 429));
    assert.equal(json(refused[0]).error, "Too many wrong codes — try again in 60 minutes");
    assert.equal(refused[0].headers["retry-after"], "3600");

    // Another client gets no more guesses at the same address; not even the right code is judged.
    const other = client("127.0.0.4");
    const right = await other.post("/api/app-email-code-verify", { id, code: lastCode(email) });
    assert.equal(right.status, 429);

    // Once the hour has passed, a new code is judged again.
    s.clock.now += HOUR;
    const later = json(await other.post("/api/app-email-code", { email, app: "wrenly" })).data.id;
    const signedIn = await other.post("/api/app-email-code-verify", { id: later, code: lastCode(email) });
    assert.equal(signedIn.status, 200);
  });

  it("judges only so many guesses and sends codes only so often per client, across addresses", async () => {
    const { post, wrongFor } = client("127.0.0.5");
    const answers: RawAnswer[] = [];
    const sends: RawAnswer[] = [];
    // Forty addresses, two codes each, five guesses a code.
    for (let n = 0; n < 40; n++) {
      const email = `crew${n}@example.com`;
      const started = await post("/api/app-email-code", { email, app: "wrenly" });
      sends.push(started);
      if (started.status !== 200) continue;
      const { id } = json(started).data;
      for (let code = 0; code < 2; code++) {
        if (code === 1) sends.push(await post("/api/app-email-code-resend", { id }));
        for (let i = 0; i < 5; i++) answers.push(await post("/api/app-email-code-verify", { id, code: wrongFor(email) }));
      }
    }
    assert.equal(answers.filter(judged).length, WRONG_PER_CLIENT.max);
    assert.equal(sends.filter((a) => a.status === 200).length, SENDS_PER_CLIENT.max);
    const refusedSend = sends.find((a) => a.status === 429)!;
    assert.match(json(refusedSend).error, /^Too many sign-in codes were asked for — try again in \d+ minutes?$/);
    assert.match(String(refusedSend.headers["retry-after"]), /^\d+$/);

    // Another client is not held back by this one.
    const other = client("127.0.0.6");
    const started = await other.post("/api/app-email-code", { email: "fresh@example.com", app: "wrenly" });
    assert.equal(started.status, 200);
    const guess = await other.post("/api/app-email-code-verify", { id: json(started).data.id, code: other.wrongFor("fresh@example.com") });
    assert.deepEqual([guess.status, json(guess).error], [400, "That code is not right"]);
  });

  it("shows the throttled answer on the browser sign-in page too", async () => {
    const callbackUrl = "/api/mobile-session-handoff?scheme=lwkwrenly&code_challenge_method=S256";
    let last: Response | undefined;
    for (let n = 0; n <= SENDS_PER_CLIENT.max; n++) {
      last = await fetch(`${s.url}/signin`, {
        method: "POST",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: new URLSearchParams({ callbackUrl, email: `page${n}@example.com` }).toString(),
      });
    }
    assert.equal(last!.status, 429);
    assert.match(await last!.text(), /<p class="err">Too many sign-in codes were asked for — try again in \d+ minutes?<\/p>/);
    assert.match(last!.headers.get("retry-after") ?? "", /^\d+$/);
  });
});
