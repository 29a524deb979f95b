// The ways to sign in: in the browser (PKCE, finished by a deep link), by an
// e-mail code, or with a pasted pairing or hand-off code.
//
// Sign-in requests go to the server they name and never repoint the page's
// connection. A deep-link code is exchanged only while a browser sign-in
// started in this window waits for it, and only with its verifier.
import { createSignal, type Accessor } from "solid-js";
import { serverHost, stripTrailingSlashes } from "./connection";
import {
  dataOf,
  errorText,
  isRecord,
  NOT_A_PAIRING_CODE,
  okStatus,
  pairingFailed,
  readJson,
  SIGN_IN_FAILED,
  UNRECOGNIZED_CODE,
  type AccountDeps,
} from "./accountCommon";
import type { AccountProjects } from "./accountProjects";
import { browserSignInUrl, newPkceVerifier, pkceChallenge } from "./pkce";
import type { Pairing } from "./serverLink";
import { HOST_LABEL } from "./signIn";

export interface SignInHost {
  /** The server field, as typed. */
  serverUrl: Accessor<string>;
  setServerUrl(url: string): void;
  setAuthError(message: string): void;
  projects: AccountProjects;
  /** A token the account flow ended with becomes a stored pairing of its server. */
  adoptAccountToken(token: string, server: string): Promise<void>;
  /** A new or replaced pairing of a pairing code is active and signed in. */
  pairingStored(): void;
}

export function createAccountSignIn(deps: AccountDeps, host: SignInHost) {
  const { link } = deps;
  const [codeInput, setCodeInput] = createSignal("");
  const [signingIn, setSigningIn] = createSignal(false);
  // The browser sign-in this window started and waits for, with the server it went to.
  let pending: { server: string } | null = null;
  // Tokens of e-mail verifications by the server that answered them.
  const issuedBy = new Map<string, string>();

  const field = () => stripTrailingSlashes(host.serverUrl().trim());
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

  /** The token of an e-mail code, stored for the server that issued it. */
  function onEmailToken(token: string): void {
    const server = issuedBy.get(token) ?? field();
    issuedBy.delete(token);
    void host.adoptAccountToken(token, server);
  }

  async function exchange(code: string, server: string, verifier: string | null): Promise<void> {
    host.setAuthError("");
    try {
      const body: Record<string, string> = { code: code.trim() };
      if (verifier !== null) body.codeVerifier = verifier;
      const res = await post(`${server}/api/mobile-session-exchange`, body);
      const json = await readJson(res);
      const token = dataOf(json).token;
      if (!okStatus(res.status) || typeof token !== "string" || token === "") {
        const error = typeof json.error === "string" ? json.error : null;
        host.setAuthError(error ?? `Sign-in failed (${res.status})`);
        deps.report(
          new Error(error ?? "no token in response"),
          "wrenly.auth.exchange",
          { http_status: res.status, pkce: verifier !== null },
          "warning",
        );
        return;
      }
      await host.adoptAccountToken(token, server);
    } catch (error) {
      host.setAuthError(errorText(error, SIGN_IN_FAILED));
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
      host.setAuthError(SIGN_IN_FAILED);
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
    host.setAuthError("");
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
      host.setAuthError(errorText(error, "Could not open your browser"));
      deps.report(error, "wrenly.auth.open_browser", {}, "error");
    }
  }

  async function redeemPairingCode(code: { s: string; c: string; p?: string }): Promise<void> {
    host.setAuthError("");
    const { projects } = host;
    try {
      const server = stripTrailingSlashes(code.s);
      host.setServerUrl(server);
      const res = await post(`${server}/api/mobile-qr-redeem`, { code: code.c });
      const json = await readJson(res);
      const data = dataOf(json);
      if (!okStatus(res.status) || typeof data.token !== "string" || data.token === "") {
        const error = typeof json.error === "string" ? json.error : null;
        host.setAuthError(error ?? pairingFailed(res.status));
        deps.report(new Error(error ?? "no token in response"), "wrenly.auth.pair", { http_status: res.status }, "warning");
        return;
      }
      const projectId = typeof data.projectId === "string" && data.projectId !== "" ? data.projectId : (code.p ?? null);
      const hostName = serverHost(server);
      const pairing: Pairing = {
        serverUrl: server,
        token: data.token,
        projectId,
        label: projectId ? `Project · ${hostName}` : `All projects · ${hostName}`,
      };
      await projects.leaveBinding(pairing);
      await link.upsertPairing(pairing);
      host.pairingStored();
      await projects.loadProjects();
      if (projectId) {
        const found = projects.projects().find((p) => p.id === projectId);
        const title = found?.title || found?.name;
        if (title) {
          await link.upsertPairing({ ...pairing, label: `${title} · ${hostName}` });
          host.pairingStored();
        }
        await projects.bindProject(projectId);
      }
    } catch (error) {
      host.setAuthError(errorText(error, "Pairing failed"));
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
      } else host.setAuthError(NOT_A_PAIRING_CODE);
    } else if (code.startsWith("qr_")) await redeemPairingCode({ s: field(), c: code });
    else if (code.startsWith("hx_")) await exchangeHandoffCode(code);
    else host.setAuthError(UNRECOGNIZED_CODE);
  }

  return {
    codeInput,
    setCodeInput,
    signingIn,
    fetchApi,
    onProviderSignIn: (provider: string) => void onProviderSignIn(provider),
    onEmailToken,
    exchangeHandoffCode,
    onDeepLink,
    redeemPairingCode,
    useCode,
  };
}
