// @vitest-environment jsdom
// The page's wiring: localStorage, the shell's secret service and HTTP service.
import { beforeEach, describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({
  http: [] as { url: string; auth: string | null }[],
  invoked: [] as string[],
}));

vi.mock("../platform/http", () => ({
  httpFetch: async (input: string | URL, init?: RequestInit) => {
    shell.http.push({ url: String(input), auth: new Headers(init?.headers).get("Authorization") });
    return new Response('{"data":[]}', { status: 200 });
  },
}));
vi.mock("../platform/ipc", () => ({
  invoke: async (command: string, args: { text: string }) => {
    shell.invoked.push(command);
    if (command === "plugin:secret|protect") return `sealed(${btoa(args.text)})`;
    if (command === "plugin:secret|unprotect") return atob(args.text.slice(7, -1));
    throw "unknown command";
  },
}));

beforeEach(() => {
  localStorage.clear();
  shell.http.length = 0;
  shell.invoked.length = 0;
  vi.resetModules();
});

describe("page server link", () => {
  it("migrates a legacy token into sealed storage and routes apiFetch through the shell with it", async () => {
    localStorage.setItem("lwkwrenly-server", "http://localhost:8787/");
    localStorage.setItem("lwkwrenly-token", "legacy-secret");
    const link = await import("./link");
    expect(await link.restorePairings()).toEqual({ serverUrl: "http://localhost:8787", token: "legacy-secret" });
    expect(localStorage.getItem("lwkwrenly-token")).toBeNull();
    const stored = localStorage.getItem("lwkwrenly-accounts")!;
    expect(stored).not.toContain("legacy-secret");
    expect(JSON.parse(stored)[0].token).toBe(`swsec1:sealed(${btoa("legacy-secret")})`);
    expect(shell.invoked).toEqual(["plugin:secret|protect"]);

    link.installServerFetch();
    await link.apiFetch("/api/project");
    await link.apiFetch("https://storage.example/a?sig=1");
    expect(shell.http).toEqual([
      { url: "http://localhost:8787/api/project", auth: "Bearer legacy-secret" },
      { url: "https://storage.example/a?sig=1", auth: null },
    ]);

    vi.resetModules();
    const again = await import("./link");
    expect(await again.restorePairings()).toEqual({ serverUrl: "http://localhost:8787", token: "legacy-secret" });
    expect(again.activePairing()?.label).toBe("All projects · localhost:8787");
  });

  it("keeps the default server without a token in a window that restores nothing", async () => {
    const link = await import("./link");
    link.installServerFetch();
    await link.apiFetch("/api/report-error", { method: "POST" });
    expect(shell.http).toEqual([{ url: `${link.DEFAULT_SERVER_URL}/api/report-error`, auth: null }]);
    expect(link.DEFAULT_SERVER_URL.startsWith("https://")).toBe(true);
  });
});
