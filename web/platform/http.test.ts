import { afterEach, describe, expect, it } from "vitest";
import { vi } from "vitest";

import { fakeShell, type ShellCall } from "./testing/fakeShell";
import { httpFetch } from "./http";

afterEach(() => vi.unstubAllGlobals());

const enc = new TextEncoder();

/** A shell whose HTTP service answers one response with the given body chunks. */
function httpShell(head: { status: number; statusText?: string; url?: string; headers?: [string, string][] }, chunks: string[]) {
  const queue = chunks.map((c) => enc.encode(c));
  let sentUrl = "";
  const calls = fakeShell((call: ShellCall) => {
    switch (call.command) {
      case "plugin:http|fetch":
        sentUrl = JSON.parse(decodeURIComponent(call.headers["swfw-fetch"])).url;
        return { rid: 7 };
      case "plugin:http|fetch_send":
        return { statusText: "", headers: [], url: sentUrl, ...head };
      case "plugin:http|fetch_read_body":
        return queue.shift() ?? new Uint8Array(0);
      default:
        return null;
    }
  });
  return calls;
}

function spec(call: ShellCall) {
  return JSON.parse(decodeURIComponent(call.headers["swfw-fetch"])) as {
    method: string;
    url: string;
    headers: [string, string][];
  };
}

describe("httpFetch", () => {
  it("sends the request line in a header and streams the body in chunks", async () => {
    const calls = httpShell(
      {
        status: 200,
        statusText: "OK",
        headers: [
          ["content-type", "application/json"],
          ["x-request-id", "r1"],
        ],
      },
      ['{"projects":', "[1,2", "]}"],
    );
    const res = await httpFetch("http://127.0.0.1:8787/api/projects", {
      headers: { Authorization: "Bearer tok" },
    });
    expect(res.status).toBe(200);
    expect(res.ok).toBe(true);
    expect(res.statusText).toBe("OK");
    expect(res.url).toBe("http://127.0.0.1:8787/api/projects");
    expect(res.headers.get("x-request-id")).toBe("r1");
    expect(await res.json()).toEqual({ projects: [1, 2] });

    expect(spec(calls[0])).toEqual({
      method: "GET",
      url: "http://127.0.0.1:8787/api/projects",
      headers: [["authorization", "Bearer tok"]],
    });
    expect(calls[0].headers["content-type"]).toBe("application/octet-stream");
    expect(calls.map((c) => c.command)).toEqual([
      "plugin:http|fetch",
      "plugin:http|fetch_send",
      ...Array(4).fill("plugin:http|fetch_read_body"),
    ]);
    expect(calls[1].args).toEqual({ rid: 7 });
  });

  it("sends bodies as raw bytes with their content type", async () => {
    const calls = httpShell({ status: 201 }, []);
    await httpFetch("https://api.example.com/items", { method: "post", body: "héllo" });
    expect(spec(calls[0]).method).toBe("POST");
    expect(new TextDecoder().decode(calls[0].body)).toBe("héllo");
    expect(spec(calls[0]).headers).toEqual([["content-type", "text/plain;charset=UTF-8"]]);

    const bytes = new Uint8Array([0, 1, 255]);
    await httpFetch(new URL("https://storage.example.com/put?sig=1"), {
      method: "PUT",
      body: bytes,
      headers: { "content-type": "video/mp4" },
    });
    expect([...calls.find((c, i) => i > 0 && c.command === "plugin:http|fetch")!.body]).toEqual([0, 1, 255]);
  });

  it("rejects with the shell's refusal", async () => {
    fakeShell(() => {
      throw "url not allowed on the configured scope: http://example.com/";
    });
    await expect(httpFetch("http://example.com/")).rejects.toBe("url not allowed on the configured scope: http://example.com/");
  });

  it("a null-body status gives no body and releases the transfer", async () => {
    const calls = httpShell({ status: 204 }, []);
    const res = await httpFetch("https://api.example.com/x", { method: "DELETE" });
    expect(res.body).toBeNull();
    await vi.waitFor(() => expect(calls.at(-1)?.command).toBe("plugin:http|fetch_cancel_body"));
  });

  it("an abort cancels the transfer and rejects the body read", async () => {
    const controller = new AbortController();
    let release: () => void = () => undefined;
    const calls = fakeShell(async (call) => {
      if (call.command === "plugin:http|fetch") return { rid: 3 };
      if (call.command === "plugin:http|fetch_send") return { status: 200, statusText: "OK", headers: [], url: "https://x.example/" };
      if (call.command === "plugin:http|fetch_read_body") {
        await new Promise<void>((r) => (release = r));
        throw "request cancelled";
      }
      if (call.command === "plugin:http|fetch_cancel") release();
      return null;
    });
    const res = await httpFetch("https://x.example/", { signal: controller.signal });
    const text = res.text();
    await vi.waitFor(() => expect(calls.at(-1)?.command).toBe("plugin:http|fetch_read_body"));
    controller.abort();
    await expect(text).rejects.toMatchObject({ name: "AbortError" });
    expect(calls.some((c) => c.command === "plugin:http|fetch_cancel" && c.args.rid === 3)).toBe(true);

    const already = new AbortController();
    already.abort();
    await expect(httpFetch("https://x.example/", { signal: already.signal })).rejects.toMatchObject({ name: "AbortError" });
  });

  it("cancelling the body stream tells the shell", async () => {
    const calls = httpShell({ status: 200 }, ["a", "b", "c"]);
    const res = await httpFetch("https://x.example/stream");
    const reader = res.body!.getReader();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe("a");
    await reader.cancel();
    expect(calls.at(-1)).toMatchObject({ command: "plugin:http|fetch_cancel_body", args: { rid: 7 } });
  });
});
