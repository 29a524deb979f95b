import { describe, expect, it } from "vitest";
import { PKCE_VERIFIER_KEY, base64Url, browserSignInUrl, createVerifierStore, newPkceVerifier, pkceChallenge } from "./pkce";
import { fakeSecretShell, memoryStorage } from "./testing/fakes";

describe("PKCE", () => {
  it("gives the RFC 7636 challenge for its verifier", async () => {
    expect(await pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  });

  it("makes fresh 43-character verifiers in the URL-safe alphabet", () => {
    const a = newPkceVerifier();
    expect(a).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(newPkceVerifier()).not.toBe(a);
    expect(base64Url(new Uint8Array([251, 255, 191]))).toBe("-_-_");
    expect(base64Url(new Uint8Array([0]))).toBe("AA");
  });

  it("builds the sign-in address with the label encoded twice", () => {
    expect(browserSignInUrl("https://svc.example", "google", "Splicewright Desktop", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM")).toBe(
      "https://svc.example/signin?provider=google&callbackUrl=%2Fapi%2Fmobile-session-handoff%3Fscheme%3Dlwkwrenly%26label%3DSplicewright%2520Desktop%26fallback%3Dpage%26code_challenge%3DE9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM%26code_challenge_method%3DS256",
    );
    expect(browserSignInUrl("http://x", "a b&c", "L", "C")).toContain("provider=a%20b%26c&");
  });
});

describe("the pending verifier", () => {
  it("rests sealed, is taken once, and a clear text found in its place is not used", async () => {
    const storage = memoryStorage();
    const warnings: string[] = [];
    const store = createVerifierStore({ storage: () => storage, secrets: fakeSecretShell().box, warn: (_e, op) => void warnings.push(op) });
    await store.store("verifier-one");
    expect(storage.data.get(PKCE_VERIFIER_KEY)).toMatch(/^swsec1:/);
    expect(storage.data.get(PKCE_VERIFIER_KEY)).not.toContain("verifier-one");
    expect(await store.take()).toBe("verifier-one");
    expect(storage.data.has(PKCE_VERIFIER_KEY)).toBe(false);
    expect(await store.take()).toBeNull();
    storage.setItem(PKCE_VERIFIER_KEY, "planted-in-the-clear");
    expect(await store.take()).toBeNull();
    expect(storage.data.has(PKCE_VERIFIER_KEY)).toBe(false);
    expect(warnings).toEqual([]);
  });

  it("reports a seal it cannot make and leaves no older verifier behind", async () => {
    const storage = memoryStorage({ [PKCE_VERIFIER_KEY]: "swsec1:old" });
    const warnings: string[] = [];
    const store = createVerifierStore({
      storage: () => storage,
      secrets: fakeSecretShell({ down: true }).box,
      warn: (_e, op) => void warnings.push(op),
    });
    await store.store("v");
    expect(storage.data.has(PKCE_VERIFIER_KEY)).toBe(false);
    storage.setItem(PKCE_VERIFIER_KEY, "swsec1:6869");
    expect(await store.take()).toBeNull();
    expect(warnings).toEqual(["wrenly.auth.pkce_store", "wrenly.auth.pkce_take"]);
  });
});
