// The account operations over the real server link and routing, with a fake
// HTTP service, a fake secret service and a fake editor store.
import { createRoot, createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createServerRouting } from "./routing";
import { createServerLink } from "./serverLink";
import { createVerifierStore, PKCE_VERIFIER_KEY, pkceChallenge } from "./pkce";
import { fakeSecretShell, memoryStorage } from "./testing/fakes";
import { createAccountActions, NOT_A_PAIRING_CODE, PROJECT_OPEN_FAILED, SIGN_IN_FAILED, UNRECOGNIZED_CODE } from "./accountActions";

const A = "http://127.0.0.1:9001";
const B = "http://127.0.0.1:9002";

interface Sent {
  method: string;
  url: string;
  auth: string | null;
  body: Record<string, unknown> | null;
}
type Answer = { status: number; body?: unknown } | Error;

async function world(
  options: { stored?: Record<string, string>; projects?: Record<string, unknown[]>; openUrl?: (url: string) => Promise<void> } = {},
) {
  const storage = memoryStorage(options.stored);
  const { box, options: secretShell } = fakeSecretShell();
  const toasts: string[] = [];
  const reports: [string, unknown, string | undefined, unknown][] = [];
  const logs: string[] = [];
  const opened: string[] = [];
  const sent: Sent[] = [];
  const answers = new Map<string, (s: Sent) => Answer | Promise<Answer>>();
  const projects = options.projects ?? {
    [A]: [
      { id: "p1", title: "Harbour" },
      { id: "p2", name: "Pier" },
    ],
    [B]: [{ id: "b1", title: "Other" }],
  };
  const on = (key: string, fn: (s: Sent) => Answer | Promise<Answer>) => answers.set(key, fn);
  on("GET /api/project", (s) => ({ status: 200, body: { data: projects[s.url.replace("/api/project", "")] ?? [] } }));

  const http = async (input: string | URL, init?: RequestInit): Promise<Response> => {
    const url = String(input);
    const headers = new Headers(init?.headers);
    const s: Sent = {
      method: init?.method ?? "GET",
      url,
      auth: headers.get("Authorization"),
      body: typeof init?.body === "string" ? JSON.parse(init.body) : null,
    };
    sent.push(s);
    const path = new URL(url).pathname;
    const handler = answers.get(`${s.method} ${path}`);
    const answer = handler ? await handler(s) : { status: 404, body: { error: "Not found" } };
    if (answer instanceof Error) throw answer;
    return new Response(typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body ?? {}), { status: answer.status });
  };
  const link = createServerLink({ storage: () => storage, secrets: box, warn: () => {} });
  await link.restorePairings();
  const fetchFn = createServerRouting(link.getServerConnection, http);

  const [sequences, setSequences] = createSignal<{ id: string }[]>([]);
  const [activeSequenceId, setActiveSequenceId] = createSignal<string | null>(null);
  const storeLog: string[] = [];
  const lists: Record<string, { id: string }[]> = {};
  const store = {
    sequences,
    activeSequenceId,
    setActiveSequenceId,
    lists,
    log: storeLog,
    bindPersistence: (o: { projectId: string }) => void storeLog.push(`bind ${o.projectId}`),
    unbindPersistence: () => void storeLog.push("unbind"),
    saveNow: async () => {
      // The save reaches the service through the routing: where it goes tells which connection it used.
      const c = link.getServerConnection();
      storeLog.push(`save ${c.serverUrl} ${c.token}`);
    },
    refreshSequences: async () => {
      setSequences(
        lists[
          storeLog
            .filter((l) => l.startsWith("bind"))
            .at(-1)!
            .slice(5)
        ] ?? [],
      );
    },
    openSequence: async (id: string) => void storeLog.push(`open ${id}`),
  };
  let views = 0;
  const actions = createRoot(() =>
    createAccountActions({
      store,
      link,
      fetch: fetchFn,
      verifier: createVerifierStore({ storage: () => storage, secrets: box, warn: (e, op) => void reports.push([op, e, "warning", {}]) }),
      openUrl: options.openUrl ?? (async (url) => void opened.push(url)),
      report: (error, op, metadata, severity) =>
        void reports.push([op, error instanceof Error ? error.message : error, severity, metadata]),
      log: (tag, message) => void logs.push(`[${tag}] ${message}`),
      clearModelsCache: () => void logs.push("[models] cleared"),
      showEditor: () => void views++,
      toast: (message) => void toasts.push(message),
    }),
  );
  await link.settled();
  return { storage, link, actions, sent, on, reports, logs, opened, store, toasts, secretShell, views: () => views };
}

const tokenOf = (token: string) => ({ status: 200, body: { data: { token } } });
const flush = () => new Promise((r) => setTimeout(r, 0));
const exchanges = (sent: Sent[]) => sent.filter((s) => s.url.endsWith("/api/mobile-session-exchange"));

describe("browser sign-in", () => {
  it("opens the sign-in page for the server field and exchanges the deep link's code with the verifier", async () => {
    const w = await world();
    w.actions.setServerUrl(`${A}//`);
    w.actions.onProviderSignIn("google");
    await vi.waitFor(() => expect(w.opened).toHaveLength(1));
    expect(w.actions.signingIn()).toBe(true);
    const url = new URL(w.opened[0]);
    expect(url.origin + url.pathname).toBe(`${A}/signin`);
    const callback = new URL(url.searchParams.get("callbackUrl")!, A);
    const stored = w.storage.data.get(PKCE_VERIFIER_KEY)!;
    expect(stored).toMatch(/^swsec1:/);

    w.on("POST /api/mobile-session-exchange", () => tokenOf("tok-A"));
    w.actions.onDeepLink(["not a url", "lwkwrenly://signin", "lwkwrenly://signin?code=hx_1"]);
    await vi.waitFor(() => expect(w.actions.projects()).toHaveLength(2));
    const [ex] = exchanges(w.sent);
    expect(ex.url).toBe(`${A}/api/mobile-session-exchange`);
    expect(ex.auth).toBeNull();
    expect(callback.searchParams.get("code_challenge")).toBe(await pkceChallenge(ex.body!.codeVerifier as string));
    expect(ex.body!.code).toBe("hx_1");
    expect(w.storage.data.has(PKCE_VERIFIER_KEY)).toBe(false);
    expect(w.link.listPairings()).toEqual([{ serverUrl: A, token: "tok-A", projectId: null, label: "All projects · 127.0.0.1:9001" }]);
    expect(w.link.getServerConnection()).toEqual({ serverUrl: A, token: "tok-A" });
    expect(w.actions.signingIn()).toBe(false);
    expect(w.actions.signedIn()).toBe(true);
    expect(w.actions.projects().map((p) => p.id)).toEqual(["p1", "p2"]);
    expect(w.actions.version()).toBe(1);
  });

  it("exchanges nothing for a link nobody waits for, nor a second link of one sign-in", async () => {
    const w = await world();
    w.actions.onDeepLink(["lwkwrenly://signin?code=hx_unasked"]);
    await flush();
    expect(exchanges(w.sent)).toEqual([]);
    expect(w.logs).toEqual(["[deep-link] a sign-in link arrived while no sign-in was waiting; ignored"]);

    w.actions.setServerUrl(A);
    w.actions.onProviderSignIn("apple");
    await vi.waitFor(() => expect(w.opened).toHaveLength(1));
    w.on("POST /api/mobile-session-exchange", () => tokenOf("t"));
    w.actions.onDeepLink(["lwkwrenly://x?code=hx_a", "lwkwrenly://x?code=hx_b"]);
    await vi.waitFor(() => expect(w.actions.signedIn()).toBe(true));
    expect(exchanges(w.sent).map((s) => s.body!.code)).toEqual(["hx_a"]);
    expect(exchanges(w.sent)[0].body!.codeVerifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });

  it("a pasted hand-off code goes to the server field, with a waiting sign-in's verifier or without one", async () => {
    const w = await world();
    w.on("POST /api/mobile-session-exchange", () => tokenOf("t"));
    w.actions.setServerUrl(A);
    w.actions.onProviderSignIn("google");
    await vi.waitFor(() => expect(w.opened).toHaveLength(1));
    w.actions.setServerUrl(B);
    await w.actions.useCode("  hx_pasted ");
    await w.actions.useCode("hx_again");
    const [first, second] = exchanges(w.sent);
    expect([first.url, first.body!.code, typeof first.body!.codeVerifier]).toEqual([
      `${B}/api/mobile-session-exchange`,
      "hx_pasted",
      "string",
    ]);
    expect(second.body).toEqual({ code: "hx_again" });
    // The sign-in is over: its late deep link does nothing.
    w.actions.onDeepLink(["lwkwrenly://x?code=hx_late"]);
    await flush();
    expect(exchanges(w.sent)).toHaveLength(2);
  });

  it.each<[string, Answer, unknown, unknown[]]>([
    [
      "2xx without a token",
      { status: 200, body: { data: {} } },
      "Sign-in failed (200)",
      ["wrenly.auth.exchange", "no token in response", "warning", { http_status: 200, pkce: false }],
    ],
    [
      "a refusal with a message",
      { status: 400, body: { error: "Code expired" } },
      "Code expired",
      ["wrenly.auth.exchange", "Code expired", "warning", { http_status: 400, pkce: false }],
    ],
    [
      "an answer that is not JSON",
      { status: 502, body: "<html>" },
      expect.stringContaining("JSON"),
      ["wrenly.auth.exchange", expect.stringContaining("JSON"), "error", {}],
    ],
    ["no answer", new Error("connection refused"), "connection refused", ["wrenly.auth.exchange", "connection refused", "error", {}]],
  ])("a failed exchange (%s) shows why and keeps the active pairing", async (_name, answer, shown, report) => {
    const w = await world({
      stored: { "lwkwrenly-accounts": JSON.stringify([{ serverUrl: A, token: "kept", projectId: null, label: "x" }]) },
    });
    w.on("POST /api/mobile-session-exchange", () => answer);
    w.actions.setServerUrl(B);
    await w.actions.useCode("hx_1");
    expect(w.actions.authError()).toEqual(shown);
    expect(w.reports).toEqual([report]);
    expect(w.link.getServerConnection()).toEqual({ serverUrl: A, token: "kept" });
    expect(w.link.listPairings()).toHaveLength(1);
    // The session's own requests still carry its token.
    await w.actions.loadProjects();
    expect(w.sent.at(-1)).toMatchObject({ url: `${A}/api/project`, auth: "Bearer kept" });
  });

  it("a browser that cannot be opened ends the wait with its message", async () => {
    const w = await world({
      openUrl: async () => {
        throw new Error("no browser here");
      },
    });
    w.actions.onProviderSignIn("google");
    await vi.waitFor(() => expect([w.actions.signingIn(), w.actions.authError()]).toEqual([false, "no browser here"]));
    expect(w.reports).toEqual([["wrenly.auth.open_browser", "no browser here", "error", {}]]);
    w.actions.onDeepLink(["lwkwrenly://x?code=hx_1"]);
    await flush();
    expect(exchanges(w.sent)).toEqual([]);
  });
});

describe("account failures that end in a message", () => {
  it("a sign-in whose verifier could not be sealed ends its wait with the sign-in failure when the link arrives", async () => {
    const w = await world();
    w.actions.setServerUrl(A);
    w.secretShell.down = true;
    w.actions.onProviderSignIn("google");
    await vi.waitFor(() => expect(w.opened).toHaveLength(1));
    expect(w.reports.map((r) => r[0])).toEqual(["wrenly.auth.pkce_store"]);
    w.actions.onDeepLink(["lwkwrenly://x?code=hx_1"]);
    await vi.waitFor(() => expect(w.actions.signingIn()).toBe(false));
    expect(w.actions.authError()).toBe(SIGN_IN_FAILED);
    expect(SIGN_IN_FAILED).toBe("Sign-in failed");
    expect(exchanges(w.sent)).toEqual([]);
  });

  it("switching to a pairing that is not there still has the tab re-read the list", async () => {
    const w = await world();
    await w.actions.switchAccount(3);
    expect(w.actions.version()).toBe(1);
  });

  const stored = JSON.stringify([
    { serverUrl: A, token: "tA", projectId: "p1", label: "Harbour · a" },
    { serverUrl: B, token: "tB", projectId: "b1", label: "Other · b" },
  ]);
  type World = Awaited<ReturnType<typeof world>>;
  it.each<[string, (w: World) => void | Promise<void>, "refresh" | "open", string]>([
    ["binding at start", (w) => w.actions.start(), "open", `${PROJECT_OPEN_FAILED}: Load failed`],
    ["the project switcher", (w) => w.actions.hostProject()!.select("p1"), "open", `${PROJECT_OPEN_FAILED}: Load failed`],
    ["switching to another pairing", (w) => w.actions.switchAccount(1), "open", `${PROJECT_OPEN_FAILED}: Load failed`],
    ["a sequence list that cannot be fetched", (w) => w.actions.start(), "refresh", `${PROJECT_OPEN_FAILED}: Load failed`],
  ])("a project that cannot be fetched (%s) is shown and reported, never unhandled", async (_name, act, failing, shown) => {
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => void unhandled.push(reason);
    process.on("unhandledRejection", onUnhandled);
    try {
      const w = await world({ stored: { "lwkwrenly-accounts": stored } });
      w.store.lists.p1 = [{ id: "s1" }];
      w.store.lists.b1 = [{ id: "s9" }];
      const offline = async () => {
        throw new TypeError("Load failed");
      };
      if (failing === "open") w.store.openSequence = offline;
      else w.store.refreshSequences = offline;
      await act(w);
      await vi.waitFor(() => expect(w.reports.map((r) => r[0])).toContain("wrenly.projects.bind"));
      expect(w.actions.authError()).toBe(shown);
      expect(w.toasts).toEqual([shown]);
      expect(w.reports.filter((r) => r[0] === "wrenly.projects.bind")).toEqual([["wrenly.projects.bind", "Load failed", "error", {}]]);
      // The binding itself stands: the next attempt can open the project.
      expect(w.actions.currentProjectId()).not.toBeNull();
      await flush();
      expect(unhandled).toEqual([]);
    } finally {
      process.off("unhandledRejection", onUnhandled);
    }
  });
});

describe("sign-in panel requests and e-mail tokens", () => {
  it("go to the server field without the session's token and leave the connection as it was", async () => {
    const w = await world({
      stored: { "lwkwrenly-accounts": JSON.stringify([{ serverUrl: A, token: "kept", projectId: null, label: "x" }]) },
    });
    w.on("POST /api/app-email-code-verify", () => tokenOf("tok-B"));
    w.actions.setServerUrl(`${B}/`);
    await w.actions.fetchApi("/api/app-signin-config?app=wrenly");
    const res = await w.actions.fetchApi("/api/app-email-code-verify", { method: "POST", body: "{}" });
    expect(((await res.json()) as { data: { token: string } }).data.token).toBe("tok-B");
    expect(w.sent.map((s) => [s.url, s.auth])).toEqual([
      [`${B}/api/app-signin-config?app=wrenly`, null],
      [`${B}/api/app-email-code-verify`, null],
    ]);
    expect(w.link.getServerConnection()).toEqual({ serverUrl: A, token: "kept" });
    // The field moves on before the token is handed over: it is still B's token.
    w.actions.setServerUrl("https://elsewhere.example");
    w.actions.onEmailToken("tok-B");
    await flush();
    await flush();
    expect(w.link.activePairing()).toEqual({ serverUrl: B, token: "tok-B", projectId: null, label: "All projects · 127.0.0.1:9002" });
  });
});

describe("pasted codes", () => {
  it.each([
    ["{not json", NOT_A_PAIRING_CODE],
    ['{"s":"http://x"}', NOT_A_PAIRING_CODE],
    ['{"s":1,"c":"qr_1"}', NOT_A_PAIRING_CODE],
    ["QR_upper", UNRECOGNIZED_CODE],
    ["hello", UNRECOGNIZED_CODE],
  ])("%s is refused with its message and sends nothing", async (text, message) => {
    const w = await world();
    await w.actions.useCode(text);
    expect(w.actions.authError()).toBe(message);
    expect(w.sent).toEqual([]);
    w.actions.setCodeInput("x");
    await w.actions.useCode("   ");
    expect(w.actions.authError()).toBe(message);
  });

  it("a project code binds the answer's project, else the code's, and takes the project's title", async () => {
    const w = await world();
    w.on("POST /api/mobile-qr-redeem", (s) =>
      s.body!.code === "qr_named"
        ? { status: 200, body: { data: { token: "t1", projectId: "p1" } } }
        : { status: 200, body: { data: { token: "t2" } } },
    );
    await w.actions.useCode(JSON.stringify({ s: `${A}/`, c: "qr_named", p: "p2" }));
    expect(w.link.activePairing()).toMatchObject({ serverUrl: A, token: "t1", projectId: "p1", label: "Harbour · 127.0.0.1:9001" });
    expect(w.actions.serverUrl()).toBe(A);
    expect(w.actions.currentProjectId()).toBe("p1");
    await w.actions.useCode(JSON.stringify({ s: A, c: "qr_bare", p: "ghost" }));
    expect(w.link.activePairing()).toMatchObject({ token: "t2", projectId: "ghost", label: "Project · 127.0.0.1:9001" });
    expect(w.store.log.filter((l) => l.startsWith("bind"))).toEqual(["bind p1", "bind ghost"]);
    expect(w.views()).toBe(2);
  });

  it("a whole-account code is labelled for all projects; a bare qr_ code is trimmed and redeemed on the server field", async () => {
    const w = await world();
    w.on("POST /api/mobile-qr-redeem", () => ({ status: 200, body: { data: { token: "t" } } }));
    w.actions.setServerUrl(B);
    await w.actions.useCode("  qr_abc  ");
    expect(w.sent[0]).toMatchObject({ url: `${B}/api/mobile-qr-redeem`, body: { code: "qr_abc" } });
    expect(w.link.activePairing()).toMatchObject({ serverUrl: B, projectId: null, label: "All projects · 127.0.0.1:9002" });
    expect(w.store.log).toEqual([]);
  });

  it("a new code for a stored pairing replaces its token and keeps its last project and sequence", async () => {
    const stored = [
      { serverUrl: A, token: "old", projectId: "p1", label: "Harbour · 127.0.0.1:9001", lastProjectId: "p1", lastSequenceId: "s9" },
    ];
    const w = await world({ stored: { "lwkwrenly-accounts": JSON.stringify(stored) } });
    w.store.lists.p1 = [{ id: "s1" }, { id: "s9" }];
    w.on("POST /api/mobile-qr-redeem", () => ({ status: 200, body: { data: { token: "new", projectId: "p1" } } }));
    await w.actions.useCode(JSON.stringify({ s: A, c: "qr_1" }));
    expect(w.link.listPairings()).toEqual([{ ...stored[0], token: "new" }]);
    expect(w.store.log).toEqual(["bind p1", "open s9"]);
  });

  it("a refused code shows the service's text or the expiry hint, and reports it", async () => {
    const w = await world();
    w.on("POST /api/mobile-qr-redeem", () => ({ status: 410, body: {} }));
    await w.actions.useCode("qr_old");
    expect(w.actions.authError()).toBe("Pairing failed (410) — codes expire after 5 minutes; generate a fresh QR and try again.");
    expect(w.reports).toEqual([["wrenly.auth.pair", "no token in response", "warning", { http_status: 410 }]]);
    w.on("POST /api/mobile-qr-redeem", () => ({ status: 400, body: { error: "Used already" } }));
    await w.actions.useCode("qr_old");
    expect(w.actions.authError()).toBe("Used already");
    expect(w.link.listPairings()).toEqual([]);
  });
});

describe("projects and binding", () => {
  it("opens the remembered sequence, else the first, and nothing in an empty project", async () => {
    const stored = [{ serverUrl: A, token: "t", projectId: null, label: "x", lastProjectId: "p1", lastSequenceId: "gone" }];
    const w = await world({ stored: { "lwkwrenly-accounts": JSON.stringify(stored) } });
    w.store.lists.p1 = [{ id: "s1" }, { id: "s2" }];
    await w.actions.bindProject("p1");
    expect(w.store.log).toEqual(["bind p1", "open s1"]);
    w.store.setActiveSequenceId("s2");
    await flush();
    expect(w.link.activePairing()?.lastSequenceId).toBe("s2");
    await w.actions.bindProject("p2");
    expect(w.store.log.slice(-1)).toEqual(["bind p2"]);
    expect(w.link.activePairing()).toMatchObject({ lastProjectId: "p2", lastSequenceId: null });
  });

  it("keeps the list when the service refuses it, and reports the status", async () => {
    const w = await world();
    w.on("GET /api/project", () => ({ status: 503 }));
    await w.actions.loadProjects();
    w.on("GET /api/project", () => new Error("offline"));
    await w.actions.loadProjects();
    expect(w.actions.projects()).toEqual([]);
    expect(w.reports).toEqual([
      ["wrenly.projects.load", "project list answered 503", "warning", { http_status: 503 }],
      ["wrenly.projects.load", "offline", "info", {}],
    ]);
    expect(w.logs.filter((l) => l === "[models] cleared")).toHaveLength(2);
  });

  it("at start loads the list and binds the active pairing's project", async () => {
    const stored = [{ serverUrl: A, token: "t", projectId: "p2", label: "Pier · x", lastProjectId: "p1" }];
    const w = await world({ stored: { "lwkwrenly-accounts": JSON.stringify(stored) } });
    w.actions.start();
    await flush();
    expect(w.store.log).toEqual(["bind p2"]);
    expect(w.actions.signedIn()).toBe(true);
    expect(w.actions.projects()).toHaveLength(2);
    const host = w.actions.hostProject()!;
    expect([host.current(), host.locked(), host.projects().length]).toEqual(["p2", true, 2]);
  });
});

describe("switching and forgetting", () => {
  const two = JSON.stringify([
    { serverUrl: A, token: "tA", projectId: null, label: "All projects · a", lastProjectId: "p1" },
    { serverUrl: B, token: "tB", projectId: "b1", label: "Other · b" },
  ]);

  it("saves the bound project through its own connection before switching away, then binds the other", async () => {
    const w = await world({ stored: { "lwkwrenly-accounts": two } });
    await w.actions.bindProject("p1");
    await w.actions.switchAccount(1);
    expect(w.store.log).toEqual(["bind p1", `save ${A} tA`, "unbind", "bind b1"]);
    expect(w.link.getServerConnection()).toEqual({ serverUrl: B, token: "tB" });
    expect(w.actions.serverUrl()).toBe(B);
    await w.actions.switchAccount(1);
    expect(w.store.log.filter((l) => l === "unbind")).toHaveLength(1);
    await w.actions.switchAccount(7);
    expect(w.link.activePairingIndex()).toBe(1);
  });

  it("forgetting another pairing changes nothing; forgetting the last signs out", async () => {
    const w = await world({ stored: { "lwkwrenly-accounts": two } });
    await w.actions.bindProject("p1");
    await w.actions.forgetAccount(1);
    expect(w.store.log).toEqual(["bind p1"]);
    expect(w.link.getServerConnection()).toEqual({ serverUrl: A, token: "tA" });
    await w.actions.forgetAccount(0);
    expect(w.store.log).toEqual(["bind p1", `save ${A} tA`, "unbind"]);
    expect([w.actions.signedIn(), w.actions.currentProjectId(), w.actions.hostProject()]).toEqual([false, null, undefined]);
    expect(w.link.getServerConnection().token).toBeNull();
    await w.link.settled();
    expect(JSON.parse(w.storage.data.get("lwkwrenly-accounts")!)).toEqual([]);
  });

  it("forgetting the active pairing moves to the next one", async () => {
    const w = await world({ stored: { "lwkwrenly-accounts": two } });
    await w.actions.forgetAccount(0);
    await flush();
    expect(w.link.activePairing()?.serverUrl).toBe(B);
    expect(w.store.log).toEqual(["bind b1"]);
  });
});
