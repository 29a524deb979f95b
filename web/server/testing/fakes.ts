// Test doubles shared by the server-link tests.
import { shellSecretBox, type Invoke } from "../secretBox";
import type { KeyValueStorage } from "../serverLink";

export function memoryStorage(initial: Record<string, string> = {}): KeyValueStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k) => (data.has(k) ? (data.get(k) as string) : null),
    setItem: (k, v) => void data.set(k, String(v)),
    removeItem: (k) => void data.delete(k),
  };
}

/** A shell secret service that seals by reversing and hex-encoding, so a clear token never shows in what it returns. */
export function fakeSecretShell(options: { down?: boolean } = {}) {
  const calls: string[] = [];
  const call: Invoke = async <T>(command: string, args: Record<string, unknown> = {}) => {
    calls.push(command);
    if (options.down) throw "secret service unavailable";
    const text = String(args.text);
    if (command === "plugin:secret|protect") return Buffer.from([...text].reverse().join("")).toString("hex") as T;
    if (command === "plugin:secret|unprotect") {
      if (!/^([0-9a-f]{2})+$/.test(text)) throw "the protected text was tampered with";
      return [...Buffer.from(text, "hex").toString()].reverse().join("") as T;
    }
    throw `unknown command ${command}`;
  };
  return { box: shellSecretBox(call), calls, options };
}
