// The sign-in requests (e-mail codes), the sign-in panel's configuration and
// the texts the Account tab builds from a pairing.
import { DEFAULT_SERVER_URL, stripTrailingSlashes } from "./connection";
import type { Pairing } from "./serverLink";

export type SignInFetch = (path: string, init?: RequestInit) => Promise<Response>;
export type SignInResult<T> = { ok: true; value: T } | { ok: false; error: string };

export const HOST_LABEL = "Splicewright Desktop";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export async function postSignIn<T>(
  fetchFn: SignInFetch,
  path: string,
  body: unknown,
  pick: (data: Record<string, unknown>) => T | null | undefined,
): Promise<SignInResult<T>> {
  try {
    const res = await fetchFn(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    let json: Record<string, unknown> = {};
    try {
      const parsed: unknown = await res.json();
      if (isRecord(parsed)) json = parsed;
    } catch {
      /* not JSON: an empty object */
    }
    const ok = res.status >= 200 && res.status < 300;
    const value = ok && isRecord(json.data) ? (pick(json.data) ?? null) : null;
    if (value === null) {
      return { ok: false, error: typeof json.error === "string" ? json.error : `Sign-in failed (${res.status})` };
    }
    return { ok: true, value };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : "Sign-in failed" };
  }
}

const nonEmptyText = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export function requestEmailCode(fetchFn: SignInFetch, email: string, label: string): Promise<SignInResult<string>> {
  return postSignIn(fetchFn, "/api/app-email-code", { email: email.trim(), app: "wrenly", label }, (d) => nonEmptyText(d.id));
}

export function resendEmailCode(fetchFn: SignInFetch, id: string): Promise<SignInResult<true>> {
  return postSignIn(fetchFn, "/api/app-email-code-resend", { id }, (d) => (d.sent === true ? true : null));
}

export function verifyEmailCode(fetchFn: SignInFetch, id: string, code: string): Promise<SignInResult<string>> {
  return postSignIn(fetchFn, "/api/app-email-code-verify", { id, code: code.trim() }, (d) => nonEmptyText(d.token));
}

export interface SignInProvider {
  id: string;
  label: string;
}

export interface SignInConfig {
  version: number;
  app: string;
  appName: string;
  title: string;
  subtitle: string;
  providers: SignInProvider[];
  email: {
    placeholder: string;
    sendLabel: string;
    codeTitle: string;
    codeBody: string;
    codePlaceholder: string;
    verifyLabel: string;
    resendLabel: string;
    changeEmailLabel: string;
  };
  qr: unknown;
  offline: { label: string };
  dividerLabel: string;
  privacyUrl: string;
  termsUrl: string;
}

export const defaultSignInConfig: SignInConfig = {
  version: 1,
  app: "wrenly",
  appName: "Splicewright",
  title: "Splicewright",
  subtitle: "Sign in to cut your production's takes.",
  providers: ["Apple", "Google", "Facebook", "Amazon"].map((name) => ({ id: name.toLowerCase(), label: `Continue with ${name}` })),
  email: {
    placeholder: "you@studio.com",
    sendLabel: "Email me a code",
    codeTitle: "Check your email",
    codeBody: "We sent a 6-digit code to {email}. It's good for 15 minutes.",
    codePlaceholder: "123456",
    verifyLabel: "Sign in",
    resendLabel: "Send a new code",
    changeEmailLabel: "Use a different email",
  },
  qr: null,
  offline: { label: "Use without an account" },
  dividerLabel: "or",
  privacyUrl: `${DEFAULT_SERVER_URL}/privacy`,
  termsUrl: `${DEFAULT_SERVER_URL}/terms`,
};

export async function loadSignInConfig(fetchFn: SignInFetch): Promise<SignInConfig> {
  try {
    const res = await fetchFn("/api/app-signin-config?app=wrenly");
    if (res.status < 200 || res.status >= 300) return defaultSignInConfig;
    const json: unknown = await res.json();
    const data = isRecord(json) ? json.data : null;
    if (isRecord(data) && data.version === 1 && data.app === "wrenly" && Array.isArray(data.providers)) {
      return data as unknown as SignInConfig;
    }
  } catch {
    /* the built-in configuration stays */
  }
  return defaultSignInConfig;
}

/** The panel's step-two text: the first "{email}" becomes the address. */
export function codeBodyText(template: string, email: string): string {
  return template.replace("{email}", () => email);
}

export const PROVIDER_BUTTON_STYLES: Record<string, string> = {
  apple: "bg-black text-white border border-white/20 hover:bg-neutral-900",
  google: "bg-white text-neutral-700 hover:bg-neutral-100",
  facebook: "bg-[#1877F2] text-white hover:bg-[#166FE5]",
  amazon: "bg-[#FF9900] text-neutral-950 hover:bg-[#E88B00]",
};
export const NEUTRAL_PROVIDER_STYLE = "bg-white/10 text-gray-100 hover:bg-white/15";

export function providerButtonStyle(id: string): string {
  return PROVIDER_BUTTON_STYLES[id] ?? NEUTRAL_PROVIDER_STYLE;
}

export function accountLinks(serverUrl: string): { privacy: string; deleteAccount: string } {
  const base = stripTrailingSlashes(serverUrl.trim()) || DEFAULT_SERVER_URL;
  return { privacy: `${base}/privacy`, deleteAccount: `${base}/delete-account` };
}

export function displayHost(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url.replace(/^https?:\/\//, "");
  }
}

export interface PairingRow {
  kind: "Pairing" | "Signed in";
  title: string;
  detail: string;
  forget: "Unpair" | "Sign out";
}

export function describePairing(pairing: Pairing, projectName: (id: string) => string | null): PairingRow {
  const host = displayHost(pairing.serverUrl);
  if (pairing.projectId) {
    const cut = pairing.label.indexOf(" · ");
    const first = (cut < 0 ? pairing.label : pairing.label.slice(0, cut)).trim();
    return {
      kind: "Pairing",
      title: projectName(pairing.projectId) ?? (first || "One project"),
      detail: `${host} · this project only`,
      forget: "Unpair",
    };
  }
  const last = pairing.lastProjectId ? ` · last edited ${projectName(pairing.lastProjectId) ?? "a project"}` : "";
  return { kind: "Signed in", title: `Your account on ${host}`, detail: `every project you're on${last}`, forget: "Sign out" };
}
