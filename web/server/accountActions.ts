// The page root's account state and operations: sign-in in the browser, by
// e-mail code or with a pasted code, the project list, project binding, and
// switching or forgetting pairings.
//
// Sign-in requests go to the server they name and never repoint the page's
// connection, so a flow that ends without a new pairing leaves the active
// pairing's server and token as they were. A token is stored for the server
// its request went to. A deep-link code is exchanged only while a browser
// sign-in started in this window waits for it, and only with its verifier.
import { createEffect, createSignal, on, type Accessor } from "solid-js";
import { serverHost, stripTrailingSlashes } from "./connection";
import type { FetchFunction } from "./apiFetch";
import { browserSignInUrl, newPkceVerifier, pkceChallenge, type VerifierStore } from "./pkce";
import type { Pairing, ServerLink } from "./serverLink";
import { HOST_LABEL } from "./signIn";

export interface ProjectSummary {
  id: string;
  title?: string | null;
  name?: string | null;
}

/** What the account operations need of the editor store. */
export interface AccountStore {
  bindPersistence(options: { projectId: string; initialSequences?: { id: string }[] }): void;
  unbindPersistence?(): void;
  saveNow?(): Promise<void>;
  refreshSequences?(): Promise<void>;
  openSequence?(id: string): Promise<void>;
  sequences: Accessor<readonly { id: string }[]>;
  activeSequenceId: Accessor<string | null>;
}

export type AccountLink = Pick<
  ServerLink,
  | "getServerConnection"
  | "listPairings"
  | "activePairing"
  | "activePairingIndex"
  | "upsertPairing"
  | "rememberLastProject"
  | "rememberLastSequence"
  | "switchPairing"
  | "forgetPairing"
>;

export interface AccountDeps {
  store: AccountStore;
  link: AccountLink;
  /** apiFetch: service paths go to the connection, absolute addresses go as given, without a token. */
  fetch: FetchFunction;
  verifier: VerifierStore;
  openUrl: (url: string) => Promise<unknown>;
  report: (error: unknown, operation: string, metadata?: Record<string, unknown>, severity?: string) => void;
  log: (tag: string, message: string) => void;
  clearModelsCache: () => void;
  /** The page root's view returns to the editor when a project is bound. */
  showEditor?: () => void;
  /** An error toast in the window. */
  toast?: (message: string) => void;
}

export const projectLabel = (p: ProjectSummary): string => p.title || p.name || p.id;

export const NOT_A_PAIRING_CODE =
  "That doesn't look like a pairing code — click the QR in the dashboard to copy it, then paste it unchanged.";
export const UNRECOGNIZED_CODE =
  "Unrecognized code — expected the QR's pairing code (click the QR to copy it), a qr_… code, or an hx_… hand-off code.";
export const SIGN_IN_FAILED = "Sign-in failed";
export const PROJECT_OPEN_FAILED = "Could not open the project";
const pairingFailed = (status: number) =>
  `Pairing failed (${status}) — codes expire after 5 minutes; generate a fresh QR and try again.`;

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message !== "" ? error.message : fallback;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

async function readJson(res: Response): Promise<Record<string, unknown>> {
  const parsed: unknown = await res.json();
  return isRecord(parsed) ? parsed : {};
}

const dataOf = (json: Record<string, unknown>) => (isRecord(json.data) ? json.data : {});
const okStatus = (status: number) => status >= 200 && status < 300;

export function createAccountActions(deps: AccountDeps) {
  const { store, link } = deps;
  const startConnection = link.getServerConnection();

  const [signedIn, setSignedIn] = createSignal(startConnection.token !== null);
  const [serverUrl, setServerUrl] = createSignal(startConnection.serverUrl);
  const [codeInput, setCodeInput] = createSignal("");
  const [authError, setAuthError] = createSignal("");
  const [signingIn, setSigningIn] = createSignal(false);
  const [projects, setProjects] = createSignal<ProjectSummary[]>([]);
  const [currentProjectId, setCurrentProjectId] = createSignal<string | null>(null);
  const [version, setVersion] = createSignal(0);
  const bump = () => setVersion((v) => v + 1);

  // The browser sign-in this window started and waits for, with the server it went to.
  let pending: { server: string } | null = null;
  // The pairing the store is bound through, so leaving it can save there first.
  let boundThrough: { serverUrl: string; projectId: string | null } | null = null;
  // Tokens of e-mail verifications by the server that answered them.
  const issuedBy = new Map<string, string>();

  const field = () => stripTrailingSlashes(serverUrl().trim());
  const post = (url: string, body: unknown) =>
    deps.fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });

  /** Requests of the sign-in panel: to the server field's server, without the session's token. */
  async function fetchApi(path: string, init?: RequestInit): Promise<Response> {
    const server = field();
    const res = await deps.fetch(server + path, init);
    if (path.startsWith("/api/app-email-code-verify")) {
      try {
        const token = dataOf(await readJson(res.clone())).token;
        if (typeof token === "string" && token !== "") issuedBy.set(token, server);
      } catch {
        /* the panel reads the answer itself */
      }
    }
    return res;
  }

  function samePairing(a: { serverUrl: string; projectId: string | null }, b: { serverUrl: string; projectId: string | null }) {
    return a.serverUrl === b.serverUrl && (a.projectId ?? null) === (b.projectId ?? null);
  }

  /**
   * Before another pairing becomes active: the bound project is saved through
   * the connection it was bound with, then the store lets go of it.
   */
  async function leaveBinding(next: { serverUrl: string; projectId: string | null } | null): Promise<void> {
    if (!boundThrough || (next && samePairing(boundThrough, next))) return;
    boundThrough = null;
    try {
      await store.saveNow?.();
    } catch (error) {
      deps.report(error, "wrenly.projects.unbind", {}, "warning");
    }
    store.unbindPersistence?.();
    setCurrentProjectId(null);
  }

  async function adoptAccountToken(token: string, server: string): Promise<void> {
    const serverUrl = stripTrailingSlashes(server);
    await leaveBinding({ serverUrl, projectId: null });
    await link.upsertPairing({ serverUrl, token, projectId: null, label: `All projects · ${serverHost(serverUrl)}` });
    bump();
    setSignedIn(true);
    await loadProjects();
  }

  /** The token of an e-mail code, stored for the server that issued it. */
  function onEmailToken(token: string): void {
    const server = issuedBy.get(token) ?? field();
    issuedBy.delete(token);
    void adoptAccountToken(token, server);
  }

  async function exchange(code: string, server: string, verifier: string | null): Promise<void> {
    setAuthError("");
    try {
      const body: Record<string, string> = { code: code.trim() };
      if (verifier !== null) body.codeVerifier = verifier;
      const res = await post(`${server}/api/mobile-session-exchange`, body);
      const json = await readJson(res);
      const token = dataOf(json).token;
      if (!okStatus(res.status) || typeof token !== "string" || token === "") {
        const error = typeof json.error === "string" ? json.error : null;
        setAuthError(error ?? `Sign-in failed (${res.status})`);
        deps.report(new Error(error ?? "no token in response"), "wrenly.auth.exchange", { http_status: res.status, pkce: verifier !== null }, "warning");
        return;
      }
      await adoptAccountToken(token, server);
    } catch (error) {
      setAuthError(errorText(error, SIGN_IN_FAILED));
      deps.report(error, "wrenly.auth.exchange", {}, "error");
    } finally {
      setSigningIn(false);
    }
  }

  /** A pasted hand-off code: on the server field's server, with a pending sign-in's verifier when there is one. */
  async function exchangeHandoffCode(code: string): Promise<void> {
    const server = field();
    pending = null;
    const verifier = await deps.verifier.take();
    await exchange(code, server, verifier);
  }

  async function exchangeDeepLinkCode(code: string): Promise<void> {
    const waiting = pending;
    if (!waiting || !signingIn()) {
      deps.log("deep-link", "a sign-in link arrived while no sign-in was waiting; ignored");
      return;
    }
    pending = null;
    const verifier = await deps.verifier.take();
    if (verifier === null) {
      // The verifier could not be sealed or read back: without it the code cannot be exchanged safely.
      deps.log("deep-link", "a sign-in link arrived but its sign-in has no verifier; ignored");
      setAuthError(SIGN_IN_FAILED);
      setSigningIn(false);
      return;
    }
    await exchange(code, waiting.server, verifier);
  }

  /** The handler of "deep-link://new-url". */
  function onDeepLink(urls: unknown): void {
    if (!Array.isArray(urls)) return;
    for (const text of urls) {
      let code: string | null;
      try {
        code = new URL(String(text)).searchParams.get("code");
      } catch {
        continue;
      }
      if (code) void exchangeDeepLinkCode(code);
    }
  }

  async function onProviderSignIn(provider: string): Promise<void> {
    setAuthError("");
    setSigningIn(true);
    const server = field();
    pending = { server };
    try {
      const verifier = newPkceVerifier();
      await deps.verifier.store(verifier);
      const challenge = await pkceChallenge(verifier);
      await deps.openUrl(browserSignInUrl(server, provider, HOST_LABEL, challenge));
    } catch (error) {
      pending = null;
      setSigningIn(false);
      setAuthError(errorText(error, "Could not open your browser"));
      deps.report(error, "wrenly.auth.open_browser", {}, "error");
    }
  }

  async function redeemPairingCode(code: { s: string; c: string; p?: string }): Promise<void> {
    setAuthError("");
    try {
      const server = stripTrailingSlashes(code.s);
      setServerUrl(server);
      const res = await post(`${server}/api/mobile-qr-redeem`, { code: code.c });
      const json = await readJson(res);
      const data = dataOf(json);
      if (!okStatus(res.status) || typeof data.token !== "string" || data.token === "") {
        const error = typeof json.error === "string" ? json.error : null;
        setAuthError(error ?? pairingFailed(res.status));
        deps.report(new Error(error ?? "no token in response"), "wrenly.auth.pair", { http_status: res.status }, "warning");
        return;
      }
      const projectId = typeof data.projectId === "string" && data.projectId !== "" ? data.projectId : (code.p ?? null);
      const host = serverHost(server);
      const pairing: Pairing = {
        serverUrl: server,
        token: data.token,
        projectId,
        label: projectId ? `Project · ${host}` : `All projects · ${host}`,
      };
      await leaveBinding(pairing);
      await link.upsertPairing(pairing);
      bump();
      setSignedIn(true);
      await loadProjects();
      if (projectId) {
        const found = projects().find((p) => p.id === projectId);
        const title = found?.title || found?.name;
        if (title) {
          await link.upsertPairing({ ...pairing, label: `${title} · ${host}` });
          bump();
        }
        await bindProject(projectId);
      }
    } catch (error) {
      setAuthError(errorText(error, "Pairing failed"));
      deps.report(error, "wrenly.auth.pair", {}, "error");
    }
  }

  async function useCode(text: string): Promise<void> {
    const code = text.trim();
    if (code === "") return;
    if (code.startsWith("{")) {
      let parsed: unknown;
      try {
        parsed = JSON.parse(code);
      } catch {
        parsed = null;
      }
      if (isRecord(parsed) && typeof parsed.s === "string" && typeof parsed.c === "string") {
        await redeemPairingCode({ s: parsed.s, c: parsed.c, p: typeof parsed.p === "string" ? parsed.p : undefined });
      } else setAuthError(NOT_A_PAIRING_CODE);
    } else if (code.startsWith("qr_")) await redeemPairingCode({ s: field(), c: code });
    else if (code.startsWith("hx_")) await exchangeHandoffCode(code);
    else setAuthError(UNRECOGNIZED_CODE);
  }

  async function loadProjects(): Promise<void> {
    deps.clearModelsCache();
    try {
      const res = await deps.fetch("/api/project");
      if (!okStatus(res.status)) {
        deps.report(new Error(`project list answered ${res.status}`), "wrenly.projects.load", { http_status: res.status }, "warning");
        return;
      }
      const data = (await readJson(res)).data;
      setProjects(Array.isArray(data) ? (data as ProjectSummary[]) : []);
    } catch (error) {
      deps.report(error, "wrenly.projects.load", {}, "info");
    }
  }

  /** Never rejects: a sequence that cannot be fetched is shown and reported like the other account failures. */
  async function bindProject(projectId: string): Promise<void> {
    const active = link.activePairing();
    setCurrentProjectId(projectId);
    void link.rememberLastProject(link.activePairingIndex(), projectId);
    boundThrough = active ? { serverUrl: active.serverUrl, projectId: active.projectId } : null;
    try {
      store.bindPersistence({ projectId, initialSequences: [] });
      deps.showEditor?.();
      await store.refreshSequences?.();
      const list = store.sequences();
      if (list.length === 0) return;
      const last = link.activePairing()?.lastSequenceId;
      const target = list.find((s) => s.id === last) ?? list[0];
      await store.openSequence?.(target.id);
    } catch (error) {
      const reason = errorText(error, "");
      const message = reason === "" ? PROJECT_OPEN_FAILED : `${PROJECT_OPEN_FAILED}: ${reason}`;
      setAuthError(message);
      deps.toast?.(message);
      deps.report(error, "wrenly.projects.bind", {}, "error");
    }
  }

  async function switchAccount(index: number): Promise<void> {
    const next = link.listPairings()[index];
    if (!next) {
      // The tab re-reads the list, which may have changed under it.
      bump();
      return;
    }
    await leaveBinding(next);
    const pairing = link.switchPairing(index);
    bump();
    if (!pairing) return;
    setServerUrl(pairing.serverUrl);
    setSignedIn(true);
    setProjects([]);
    setCurrentProjectId(null);
    await loadProjects();
    const project = pairing.projectId ?? pairing.lastProjectId;
    if (project) await bindProject(project);
  }

  async function forgetAccount(index: number): Promise<void> {
    const wasActive = index === link.activePairingIndex();
    if (wasActive) await leaveBinding(null);
    const now = link.forgetPairing(index);
    bump();
    if (!wasActive) return;
    if (now) void switchAccount(link.activePairingIndex());
    else {
      setSignedIn(false);
      setCurrentProjectId(null);
      setProjects([]);
    }
  }

  const projectName = (id: string): string | null => {
    const found = projects().find((p) => p.id === id);
    return found ? projectLabel(found) : null;
  };

  // The pairing remembers the sequence last open in its project.
  createEffect(
    on(store.activeSequenceId, (id) => {
      if (id) void link.rememberLastSequence(link.activePairingIndex(), id);
    }),
  );

  /** Once the pairings are restored: the list of a signed-in connection, and its project bound. */
  function start(): void {
    const connection = link.getServerConnection();
    setSignedIn(connection.token !== null);
    setServerUrl(connection.serverUrl);
    if (connection.token !== null) void loadProjects();
    const active = link.activePairing();
    const project = active?.projectId ?? active?.lastProjectId;
    if (project) void bindProject(project);
  }

  // What the workspace's project switcher works with, while signed in.
  const switcher = {
    projects,
    current: currentProjectId,
    select: (id: string) => void bindProject(id),
    locked: () => {
      version();
      return !!link.activePairing()?.projectId;
    },
  };
  const hostProject = () => (signedIn() ? switcher : undefined);

  return {
    // state
    signedIn,
    serverUrl,
    setServerUrl,
    codeInput,
    setCodeInput,
    authError,
    signingIn,
    projects,
    currentProjectId,
    version,
    // operations
    fetchApi,
    onProviderSignIn: (provider: string) => void onProviderSignIn(provider),
    onEmailToken,
    exchangeHandoffCode,
    onDeepLink,
    adoptAccountToken,
    redeemPairingCode,
    useCode,
    loadProjects,
    bindProject,
    switchAccount,
    forgetAccount,
    projectName,
    openExternal: (url: string) => void deps.openUrl(url).catch((error) => deps.report(error, "wrenly.account.open_link", {}, "warning")),
    hostProject,
    start,
  };
}

export type AccountActions = ReturnType<typeof createAccountActions>;
