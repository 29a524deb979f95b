import { describe, expect, it } from "vitest";
import { DEFAULT_SERVER_URL } from "./connection";
import {
  accountLinks,
  codeBodyText,
  defaultSignInConfig,
  describePairing,
  displayHost,
  loadSignInConfig,
  postSignIn,
  requestEmailCode,
  resendEmailCode,
  verifyEmailCode,
} from "./signIn";

const answer = (status: number, body: unknown) => async () =>
  new Response(typeof body === "string" ? body : JSON.stringify(body), { status });

describe("sign-in requests", () => {
  it("post JSON and send exactly the members they name", async () => {
    const sent: [string, RequestInit][] = [];
    const fetchFn = async (path: string, init?: RequestInit) => {
      sent.push([path, init!]);
      return new Response(JSON.stringify({ data: { id: "e1", sent: true, token: "t" } }));
    };
    expect(await requestEmailCode(fetchFn, "  ed@example.com ", "Splicewright Desktop")).toEqual({ ok: true, value: "e1" });
    expect(await resendEmailCode(fetchFn, "e1")).toEqual({ ok: true, value: true });
    expect(await verifyEmailCode(fetchFn, "e1", " 123456 ")).toEqual({ ok: true, value: "t" });
    expect(sent.map(([p, i]) => [p, i.method, new Headers(i.headers).get("content-type"), JSON.parse(i.body as string)])).toEqual([
      ["/api/app-email-code", "POST", "application/json", { email: "ed@example.com", app: "wrenly", label: "Splicewright Desktop" }],
      ["/api/app-email-code-resend", "POST", "application/json", { id: "e1" }],
      ["/api/app-email-code-verify", "POST", "application/json", { id: "e1", code: "123456" }],
    ]);
  });

  it.each([
    ["2xx with a value", answer(200, { data: { token: "t" } }), { ok: true, value: "t" }],
    ["2xx with an empty token", answer(200, { data: { token: "" } }), { ok: false, error: "Sign-in failed (200)" }],
    ["2xx without data", answer(201, {}), { ok: false, error: "Sign-in failed (201)" }],
    ["a refusal with its text", answer(400, { error: "That code is not right" }), { ok: false, error: "That code is not right" }],
    ["a refusal that is not JSON", answer(502, "<html>"), { ok: false, error: "Sign-in failed (502)" }],
    [
      "a request that cannot be sent",
      async () => {
        throw new TypeError("Load failed");
      },
      { ok: false, error: "Load failed" },
    ],
    [
      "a thrown non-error",
      async () => {
        throw "down";
      },
      { ok: false, error: "Sign-in failed" },
    ],
  ])("%s", async (_name, fetchFn, result) => {
    expect(await verifyEmailCode(fetchFn, "e1", "1")).toEqual(result);
  });

  it("a resend counts only sent exactly true", async () => {
    expect(await postSignIn(answer(200, { data: { sent: "yes" } }), "/x", {}, (d) => (d.sent === true ? true : null))).toEqual({
      ok: false,
      error: "Sign-in failed (200)",
    });
  });
});

describe("the sign-in configuration", () => {
  const service = { ...defaultSignInConfig, subtitle: "Hi", providers: [{ id: "local", label: "Local" }] };
  it.each([
    ["an accepted one", answer(200, { data: service }), service],
    ["version 2", answer(200, { data: { ...service, version: 2 } }), defaultSignInConfig],
    ["another app", answer(200, { data: { ...service, app: "other" } }), defaultSignInConfig],
    ["providers not a list", answer(200, { data: { ...service, providers: {} } }), defaultSignInConfig],
    ["a failed status", answer(404, { data: service }), defaultSignInConfig],
    [
      "no answer",
      async () => {
        throw new Error("x");
      },
      defaultSignInConfig,
    ],
  ])("%s", async (_name, fetchFn, expected) => {
    expect(await loadSignInConfig(fetchFn)).toEqual(expected);
  });

  it("asks for this app's configuration and has the built-in texts", async () => {
    const paths: string[] = [];
    await loadSignInConfig(async (p) => (paths.push(p), new Response("{}")));
    expect(paths).toEqual(["/api/app-signin-config?app=wrenly"]);
    expect(defaultSignInConfig.providers.map((p) => p.label)).toEqual([
      "Continue with Apple",
      "Continue with Google",
      "Continue with Facebook",
      "Continue with Amazon",
    ]);
  });

  it("replaces only the first {email}, and the template's '$' stays as it is", () => {
    expect(codeBodyText(defaultSignInConfig.email.codeBody, "a@b.c")).toBe("We sent a 6-digit code to a@b.c. It's good for 15 minutes.");
    expect(codeBodyText("{email} / {email}", "x$&y@z")).toBe("x$&y@z / {email}");
    expect(codeBodyText("no address", "a@b.c")).toBe("no address");
  });
});

describe("Account tab texts", () => {
  const names: Record<string, string> = { p1: "Harbour" };
  const name = (id: string) => names[id] ?? null;
  const base = { serverUrl: "https://svc.example:8443", token: "t" };
  it.each([
    [
      { ...base, projectId: "p1", label: "old · h" },
      { kind: "Pairing", title: "Harbour", detail: "svc.example:8443 · this project only", forget: "Unpair" },
    ],
    [
      { ...base, projectId: "px", label: "Pier · h" },
      { kind: "Pairing", title: "Pier", detail: "svc.example:8443 · this project only", forget: "Unpair" },
    ],
    [
      { ...base, projectId: "px", label: "Just a label" },
      { kind: "Pairing", title: "Just a label", detail: "svc.example:8443 · this project only", forget: "Unpair" },
    ],
    [
      { ...base, projectId: "px", label: "  · h" },
      { kind: "Pairing", title: "One project", detail: "svc.example:8443 · this project only", forget: "Unpair" },
    ],
    [
      { ...base, projectId: null, label: "x" },
      { kind: "Signed in", title: "Your account on svc.example:8443", detail: "every project you're on", forget: "Sign out" },
    ],
    [
      { ...base, projectId: null, label: "x", lastProjectId: "p1" },
      {
        kind: "Signed in",
        title: "Your account on svc.example:8443",
        detail: "every project you're on · last edited Harbour",
        forget: "Sign out",
      },
    ],
    [
      { ...base, projectId: null, label: "x", lastProjectId: "gone" },
      {
        kind: "Signed in",
        title: "Your account on svc.example:8443",
        detail: "every project you're on · last edited a project",
        forget: "Sign out",
      },
    ],
  ])("describes %o", (pairing, row) => {
    expect(describePairing(pairing, name)).toEqual(row);
  });

  it("links the account pages under the server field, or the default server when it is empty", () => {
    expect(accountLinks(" http://127.0.0.1:8787// ")).toEqual({
      privacy: "http://127.0.0.1:8787/privacy",
      deleteAccount: "http://127.0.0.1:8787/delete-account",
    });
    expect(accountLinks("  ")).toEqual({ privacy: `${DEFAULT_SERVER_URL}/privacy`, deleteAccount: `${DEFAULT_SERVER_URL}/delete-account` });
    expect([displayHost("http://127.0.0.1:8787/x"), displayHost("https://not a url"), displayHost("")]).toEqual([
      "127.0.0.1:8787",
      "not a url",
      "",
    ]);
  });
});
