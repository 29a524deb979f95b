// Tokens and the pending sign-in verifier rest only in protected form: the
// shell seals them under a per-user key (plugin:secret). Stored values carry
// a prefix so that clear texts of earlier versions can be told apart.
import { invoke } from "../platform/ipc";

export const PROTECTED_PREFIX = "swsec1:";

export interface SecretBox {
  protect(text: string): Promise<string>;
  unprotect(sealed: string): Promise<string>;
}

export type Invoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

export function shellSecretBox(call: Invoke = invoke): SecretBox {
  return {
    async protect(text) {
      const sealed = await call<string>("plugin:secret|protect", { text });
      if (typeof sealed !== "string" || sealed === "") throw new Error("the secret service gave no protected text");
      return PROTECTED_PREFIX + sealed;
    },
    async unprotect(stored) {
      if (!stored.startsWith(PROTECTED_PREFIX)) throw new Error("not a protected text");
      const clear = await call<string>("plugin:secret|unprotect", { text: stored.slice(PROTECTED_PREFIX.length) });
      if (typeof clear !== "string") throw new Error("the secret service gave no text");
      return clear;
    },
  };
}

export function isProtected(stored: string): boolean {
  return stored.startsWith(PROTECTED_PREFIX);
}
