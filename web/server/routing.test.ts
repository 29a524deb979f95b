import { describe, expect, it } from "vitest";
import type { ServerConnection } from "./connection";
import { createServerRouting } from "./routing";

function setup(connection: ServerConnection) {
  const sent: { url: string; init?: RequestInit }[] = [];
  const routing = createServerRouting(
    () => connection,
    async (input, init) => {
      sent.push({ url: String(input), init });
      return new Response("{}", { status: 200 });
    },
  );
  const auth = (i: number) => new Headers(sent[i].init?.headers).get("Authorization");
  return { routing, sent, auth, connection };
}

describe("server routing", () => {
  it("sends service paths to the connection's server with its token, replacing a caller's Authorization", async () => {
    const { routing, sent, auth } = setup({ serverUrl: "http://127.0.0.1:8787", token: "tok" });
    await routing("/api/project");
    await routing("/api/sequence?id=a%26b", {
      method: "PUT",
      headers: { Authorization: "Bearer stale", "Content-Type": "application/json" },
      body: "{}",
    });
    expect(sent.map((s) => s.url)).toEqual(["http://127.0.0.1:8787/api/project", "http://127.0.0.1:8787/api/sequence?id=a%26b"]);
    expect([auth(0), auth(1)]).toEqual(["Bearer tok", "Bearer tok"]);
    expect(new Headers(sent[1].init?.headers).get("Content-Type")).toBe("application/json");
    expect(sent[1].init?.method).toBe("PUT");
    expect(sent[1].init?.body).toBe("{}");
  });

  it("without a token sends no Authorization, and keeps one the caller gave", async () => {
    const { routing, auth } = setup({ serverUrl: "https://s.example", token: null });
    await routing("/api/project");
    await routing("/api/project", { headers: { Authorization: "Bearer own" } });
    expect([auth(0), auth(1)]).toEqual([null, "Bearer own"]);
  });

  it("reads the connection at each request", async () => {
    const s = setup({ serverUrl: "https://a.example", token: "ta" });
    await s.routing("/api/project");
    s.connection.serverUrl = "https://b.example";
    s.connection.token = null;
    await s.routing("/api/project");
    expect(s.sent.map((x) => x.url)).toEqual(["https://a.example/api/project", "https://b.example/api/project"]);
    expect(s.auth(1)).toBeNull();
  });

  it("sends absolute addresses unchanged and without the token", async () => {
    const { routing, sent, auth } = setup({ serverUrl: "http://127.0.0.1:8787", token: "tok" });
    const storage = "http://127.0.0.1:8787/storage/blob/1?exp=1&sig=x";
    await routing(storage, { headers: { Range: "bytes=0-0" } });
    await routing(new URL("https://cdn.example/a.mp4"));
    await routing(new Request("https://cdn.example/b.mp4", { method: "PUT", body: "bytes" }));
    expect(sent.map((s) => s.url)).toEqual([storage, "https://cdn.example/a.mp4", "https://cdn.example/b.mp4"]);
    expect([auth(0), auth(1), auth(2)]).toEqual([null, null, null]);
    expect(new Headers(sent[0].init?.headers).get("Range")).toBe("bytes=0-0");
    expect(sent[2].init?.method).toBe("PUT");
    expect(new TextDecoder().decode(sent[2].init?.body as ArrayBuffer)).toBe("bytes");
  });

  it.each(["//evil.example/api/project", "/\\evil.example/x"])("refuses %j and sends nothing", async (path) => {
    const { routing, sent } = setup({ serverUrl: "https://s.example", token: "tok" });
    await expect(routing(path)).rejects.toThrow('a service path starts with a single "/"');
    expect(sent).toEqual([]);
  });
});
