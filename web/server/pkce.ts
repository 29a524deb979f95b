// PKCE (RFC 7636, S256) for the browser sign-in, and the sign-in address.
// The pending verifier rests sealed by the shell like the tokens.
import { isProtected, type SecretBox } from "./secretBox";
import type { KeyValueStorage } from "./serverLink";

export const PKCE_VERIFIER_KEY = "lwkwrenly-pkce-verifier";
export const APP_SCHEME = "lwkwrenly";

export function base64Url(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function newPkceVerifier(): string {
  return base64Url(crypto.getRandomValues(new Uint8Array(32)));
}

export async function pkceChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

export function browserSignInUrl(server: string, provider: string, label: string, challenge: string): string {
  const callback =
    `/api/mobile-session-handoff?scheme=${APP_SCHEME}&label=${encodeURIComponent(label)}` +
    `&fallback=page&code_challenge=${challenge}&code_challenge_method=S256`;
  return `${server}/signin?provider=${encodeURIComponent(provider)}&callbackUrl=${encodeURIComponent(callback)}`;
}

export interface VerifierStore {
  store(verifier: string): Promise<void>;
  /** The pending verifier, removed from storage; null when there is none or it cannot be read. */
  take(): Promise<string | null>;
}

export function createVerifierStore(deps: {
  storage: () => KeyValueStorage;
  secrets: SecretBox;
  warn: (error: unknown, operation: string) => void;
}): VerifierStore {
  return {
    async store(verifier) {
      try {
        // Whatever was pending is replaced first, so a failed seal leaves no older verifier behind.
        deps.storage().removeItem(PKCE_VERIFIER_KEY);
        deps.storage().setItem(PKCE_VERIFIER_KEY, await deps.secrets.protect(verifier));
      } catch (error) {
        deps.warn(error, "wrenly.auth.pkce_store");
      }
    },
    async take() {
      try {
        const stored = deps.storage().getItem(PKCE_VERIFIER_KEY);
        deps.storage().removeItem(PKCE_VERIFIER_KEY);
        if (stored === null || stored === "") return null;
        // A verifier only ever rests sealed; anything else was not put there by a sign-in.
        if (!isProtected(stored)) return null;
        return await deps.secrets.unprotect(stored);
      } catch (error) {
        deps.warn(error, "wrenly.auth.pkce_take");
        return null;
      }
    },
  };
}
