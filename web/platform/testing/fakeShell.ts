// A stand-in for the shell's IPC endpoint in unit tests: replaces the global fetch.
import { vi } from "vitest";

export interface ShellCall {
  command: string;
  args: Record<string, unknown>;
  headers: Record<string, string>;
  body: Uint8Array;
}

/** `answer` returns the reply (a Uint8Array is sent as raw bytes); throwing a string answers 400 with it. */
export function fakeShell(answer: (call: ShellCall) => unknown): ShellCall[] {
  const calls: ShellCall[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const prefix = "app://localhost/__ipc/";
    if (!url.startsWith(prefix) || init.method !== "POST") throw new TypeError(`unexpected fetch ${url}`);
    const headers = Object.fromEntries(new Headers(init.headers).entries());
    const body = new Uint8Array(await new Response(init.body ?? null).arrayBuffer());
    const isJson = headers["content-type"] === "application/json";
    const args = isJson ? (JSON.parse(new TextDecoder().decode(body)) as Record<string, unknown>) : {};
    const call: ShellCall = { command: decodeURIComponent(url.slice(prefix.length)), args, headers, body };
    calls.push(call);
    try {
      const out = await answer(call);
      if (out instanceof Uint8Array)
        return new Response(out as unknown as BodyInit, { headers: { "content-type": "application/octet-stream" } });
      return new Response(JSON.stringify(out ?? null), { headers: { "content-type": "application/json" } });
    } catch (e) {
      return new Response(JSON.stringify({ error: String(e) }), {
        status: 400,
        headers: { "content-type": "application/json" },
      });
    }
  });
  return calls;
}

/** What the shell does to deliver an event to this page. */
export function deliver(event: string, payload: unknown): void {
  const g = globalThis as { __SWFW_INTERNALS__?: { dispatch(m: unknown): void } };
  g.__SWFW_INTERNALS__?.dispatch({ event, payload });
}
