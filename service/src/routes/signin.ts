// Sign-in: e-mail codes, the browser sign-in page with its hand-off back to
// the program (PKCE, method S256), the code exchange and pairing codes.
import type { IncomingMessage, ServerResponse } from "node:http";
import {
  checkEmailCode,
  exchangeHandoffCode,
  newBrowserSession,
  newEmailCode,
  newHandoffCode,
  redeemPairingCode,
  resendEmailCode,
  takeBrowserSession,
} from "../codes.ts";
import { issueToken } from "../auth.ts";
import { HttpError, RAW, optionalText, text, type Route, type ServiceEnv } from "../http.ts";

export const HANDOFF_PATH = "/api/mobile-session-handoff";
export const APP_SCHEME = "lwkwrenly";
const SESSION_COOKIE = "sw_signin";
const FORM_LIMIT = 16 * 1024;

export function signInConfig(serverUrl: string) {
  return {
    version: 1,
    app: "wrenly",
    appName: "Splicewright",
    title: "Splicewright",
    subtitle: "Sign in to cut your production's takes.",
    providers: [{ id: "local", label: "Continue in your browser" }],
    email: {
      placeholder: "you@studio.example",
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
    privacyUrl: `${serverUrl}/privacy`,
    termsUrl: `${serverUrl}/terms`,
  };
}

function mailed(env: ServiceEnv, email: string, code: string): void {
  // The stand-in has no mail: the code goes to its log instead.
  env.log(`sign-in code for ${email}: ${code}`);
}

const escapeHtml = (s: string) =>
  s.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c] as string);

function page(res: ServerResponse, status: number, body: string, headers: Record<string, string> = {}): typeof RAW {
  const html = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Sign in</title>
<style>body{font:14px system-ui,sans-serif;background:#0c0c0f;color:#e5e7eb;display:flex;justify-content:center;padding-top:10vh}
main{width:340px}input,button{font:inherit;padding:8px;width:100%;box-sizing:border-box;margin-top:8px}
.err{color:#f87171}code{word-break:break-all}</style></head><body><main>${body}</main></body></html>`;
  res.writeHead(status, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store", ...headers });
  res.end(html);
  return RAW;
}

/** Only the hand-off path of this service may follow a sign-in: nothing redirects elsewhere. */
function checkedCallback(value: string | null): string {
  if (!value || !value.startsWith(`${HANDOFF_PATH}?`)) throw new HttpError(400, "callbackUrl must be the hand-off path");
  return value;
}

async function readForm(req: IncomingMessage, readBody: (limit: number) => Promise<Buffer>): Promise<URLSearchParams> {
  if (!(req.headers["content-type"] ?? "").startsWith("application/x-www-form-urlencoded")) {
    throw new HttpError(415, "Send the form");
  }
  return new URLSearchParams((await readBody(FORM_LIMIT)).toString("utf8"));
}

function cookie(req: IncomingMessage, name: string): string | null {
  for (const part of (req.headers.cookie ?? "").split(";")) {
    const [key, ...rest] = part.trim().split("=");
    if (key === name) return rest.join("=");
  }
  return null;
}

const emailStep = (callbackUrl: string, error = "") => `<h1>Sign in to Larkspurworks</h1>
${error ? `<p class="err">${escapeHtml(error)}</p>` : ""}
<form method="post" action="/signin"><input type="hidden" name="callbackUrl" value="${escapeHtml(callbackUrl)}">
<input name="email" type="email" placeholder="you@studio.example" required autofocus>
<button>Email me a code</button></form>`;

const codeStep = (callbackUrl: string, id: string, email: string, error = "") => `<h1>Check your email</h1>
<p>We sent a 6-digit code to ${escapeHtml(email)}.</p>
${error ? `<p class="err">${escapeHtml(error)}</p>` : ""}
<form method="post" action="/signin"><input type="hidden" name="callbackUrl" value="${escapeHtml(callbackUrl)}">
<input type="hidden" name="id" value="${escapeHtml(id)}"><input type="hidden" name="email" value="${escapeHtml(email)}">
<input name="code" inputmode="numeric" autocomplete="one-time-code" placeholder="123456" required autofocus>
<button>Sign in</button></form>`;

export const signInRoutes: Route[] = [
  {
    method: "GET",
    path: "/api/app-signin-config",
    auth: "none",
    handle({ env, url }) {
      if (url.searchParams.get("app") !== "wrenly") throw new HttpError(404, "No sign-in for this app");
      // The service's own address: the request's Host header is the caller's to choose.
      return signInConfig(env.publicUrl);
    },
  },
  {
    method: "POST",
    path: "/api/app-email-code",
    auth: "none",
    async handle({ env, client, readJson }) {
      const body = await readJson();
      if (body.app !== "wrenly") throw new HttpError(400, "app must be wrenly");
      const { id, code } = newEmailCode(env.db, env.now(), text(body, "email"), optionalText(body, "label"), client);
      mailed(env, text(body, "email").trim().toLowerCase(), code);
      return { id };
    },
  },
  {
    method: "POST",
    path: "/api/app-email-code-resend",
    auth: "none",
    async handle({ env, client, readJson }) {
      const { email, code } = resendEmailCode(env.db, env.now(), text(await readJson(), "id"), client);
      mailed(env, email, code);
      return { sent: true };
    },
  },
  {
    method: "POST",
    path: "/api/app-email-code-verify",
    auth: "none",
    async handle({ env, client, readJson }) {
      const body = await readJson();
      const account = checkEmailCode(env.db, env.now(), text(body, "id"), text(body, "code"), client);
      return { token: issueToken(env.db, account) };
    },
  },
  {
    method: "POST",
    path: "/api/mobile-session-exchange",
    auth: "none",
    async handle({ env, readJson }) {
      const body = await readJson();
      return { token: exchangeHandoffCode(env.db, env.now(), text(body, "code").trim(), optionalText(body, "codeVerifier")) };
    },
  },
  {
    method: "POST",
    path: "/api/mobile-qr-redeem",
    auth: "none",
    async handle({ env, readJson }) {
      return redeemPairingCode(env.db, env.now(), text(await readJson(), "code").trim());
    },
  },
  {
    method: "GET",
    path: "/signin",
    auth: "none",
    handle({ url, res }) {
      return page(res, 200, emailStep(checkedCallback(url.searchParams.get("callbackUrl"))));
    },
  },
  {
    method: "POST",
    path: "/signin",
    auth: "none",
    async handle({ env, client, req, res, readBody }) {
      const form = await readForm(req, readBody);
      const callbackUrl = checkedCallback(form.get("callbackUrl"));
      const email = form.get("email") ?? "";
      const id = form.get("id");
      try {
        if (id === null) {
          const issued = newEmailCode(env.db, env.now(), email, "browser sign-in", client);
          mailed(env, email.trim().toLowerCase(), issued.code);
          return page(res, 200, codeStep(callbackUrl, issued.id, email.trim().toLowerCase()));
        }
        const account = checkEmailCode(env.db, env.now(), id, form.get("code") ?? "", client);
        const secret = newBrowserSession(env.db, env.now(), account);
        res.writeHead(303, {
          Location: callbackUrl,
          "Set-Cookie": `${SESSION_COOKIE}=${secret}; HttpOnly; SameSite=Lax; Path=${HANDOFF_PATH}; Max-Age=300`,
        });
        res.end();
        return RAW;
      } catch (error) {
        if (!(error instanceof HttpError)) throw error;
        return page(
          res,
          error.status,
          id === null ? emailStep(callbackUrl, error.message) : codeStep(callbackUrl, id, email, error.message),
          error.headers,
        );
      }
    },
  },
  {
    method: "GET",
    path: HANDOFF_PATH,
    auth: "none",
    handle({ env, req, res, url }) {
      const q = url.searchParams;
      const challenge = q.get("code_challenge") ?? "";
      if (q.get("scheme") !== APP_SCHEME) throw new HttpError(400, `scheme must be ${APP_SCHEME}`);
      if (q.get("code_challenge_method") !== "S256" || !/^[A-Za-z0-9_-]{43}$/.test(challenge)) {
        throw new HttpError(400, "A sign-in needs a code_challenge with the method S256");
      }
      const secret = cookie(req, SESSION_COOKIE);
      if (!secret) throw new HttpError(401, "Sign in again — this sign-in page has expired");
      const account = takeBrowserSession(env.db, env.now(), secret);
      const code = newHandoffCode(env.db, env.now(), account, challenge);
      const link = `${APP_SCHEME}://signin?code=${encodeURIComponent(code)}`;
      const fallback =
        q.get("fallback") === "page"
          ? `<p>Didn't come back? Paste this code into the editor:</p><p><code>${escapeHtml(code)}</code></p>`
          : "";
      return page(res, 200, `<h1>Signed in</h1><p><a href="${escapeHtml(link)}">Return to Splicewright</a></p>${fallback}`, {
        Refresh: `0; url=${link}`,
        "Set-Cookie": `${SESSION_COOKIE}=; HttpOnly; Path=${HANDOFF_PATH}; Max-Age=0`,
      });
    },
  },
];
