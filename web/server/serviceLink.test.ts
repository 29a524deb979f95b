// The page's server link against a real stand-in service over HTTP, with
// Node's fetch in place of the shell's HTTP service.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { apiFetch, setApiFetch } from "./apiFetch";
import { apiPath } from "./apiPath";
import { createApiRequest } from "./apiRequest";
import { createServerRouting } from "./routing";
import { createServerLink } from "./serverLink";
import { fakeSecretShell, memoryStorage } from "./testing/fakes";

const serviceDir = resolve(__dirname, "../../service");
const tsx = join(serviceDir, "node_modules/.bin/tsx");
let dir: string;
let child: ChildProcess;
let serverUrl: string;
const env = () => ({ ...process.env, SPLICEWRIGHT_SERVICE_DB: join(dir, "service.sqlite"), PORT: "0" });
const cli = (...args: string[]) => {
  const run = spawnSync(tsx, ["src/main.ts", ...args], { cwd: serviceDir, env: env(), encoding: "utf8" });
  if (run.status !== 0) throw new Error(run.stderr);
  return run.stdout.trim();
};

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "sw-link-"));
  child = spawn(tsx, ["src/main.ts"], { cwd: serviceDir, env: env(), stdio: ["ignore", "ignore", "pipe"] });
  serverUrl = await new Promise<string>((resolveUrl, reject) => {
    let text = "";
    child.stderr!.on("data", (chunk) => {
      text += chunk;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(text);
      if (m) resolveUrl(m[1]);
    });
    child.once("exit", (code) => reject(new Error(`service exited ${code}: ${text}`)));
  });
}, 30_000);

afterAll(() => {
  child?.kill();
  rmSync(dir, { recursive: true, force: true });
});

describe("server link with the stand-in", () => {
  it("restores a sealed pairing, loads the project list with the token, and reads storage without it", async () => {
    const token = cli("--new-token", "e2e@example.com");
    const projectId = cli("--new-project", "e2e@example.com", "Stand-in film");
    const storage = memoryStorage();
    const shell = fakeSecretShell();
    const sent: { url: string; auth: string | null }[] = [];
    const link = createServerLink({ storage: () => storage, secrets: shell.box, warn: vi.fn() });
    setApiFetch(
      createServerRouting(link.getServerConnection, (input, init) => {
        sent.push({ url: String(input), auth: new Headers(init?.headers).get("Authorization") });
        return fetch(input, init);
      }),
    );

    // Before any pairing the service refuses the call.
    link.setServerConnection({ serverUrl: serverUrl + "/", token: null });
    const refused = await apiFetch("/api/project");
    expect(refused.status).toBe(401);

    await link.upsertPairing({ serverUrl, token, projectId: null, label: "All projects · host" });
    expect(storage.getItem("lwkwrenly-accounts")).not.toContain(token);

    // A fresh page load restores the pairing from storage alone.
    const reloaded = createServerLink({ storage: () => storage, secrets: shell.box, warn: vi.fn() });
    setApiFetch(
      createServerRouting(reloaded.getServerConnection, (input, init) => {
        sent.push({ url: String(input), auth: new Headers(init?.headers).get("Authorization") });
        return fetch(input, init);
      }),
    );
    expect(await reloaded.restorePairings()).toEqual({ serverUrl, token });
    const res = await apiFetch("/api/project");
    expect(await res.json()).toEqual({ data: [{ id: projectId, title: "Stand-in film", name: "Stand-in film" }] });
    expect(sent.at(-1)).toEqual({ url: `${serverUrl}/api/project`, auth: `Bearer ${token}` });

    const toast = vi.fn();
    const reportError = vi.fn();
    const apiRequest = createApiRequest({ fetch: apiFetch, toast, reportError });
    const created = await apiRequest<{ id: string; docRevision: number }>({
      url: "/api/sequence",
      method: "POST",
      body: { projectId },
      operation: "sequence:create",
      errorMessage: "Could not create the sequence",
    });
    expect(created?.docRevision).toBe(1);
    const stale = await apiRequest({
      url: "/api/sequence",
      method: "PUT",
      body: { id: created!.id, baseRevision: 0, name: "Late" },
      operation: "sequence:rename",
      errorMessage: "Could not rename the sequence",
    });
    expect(stale).toBeNull();
    expect(toast).toHaveBeenCalledWith("This sequence was changed elsewhere — reopen it to get the latest version", "error");
    expect(reportError).not.toHaveBeenCalled();

    // An id with query characters stays one value.
    const odd = await apiFetch(apiPath("/api/sequence", { id: "x&projectId=" + projectId }));
    expect(odd.status).toBe(404);

    // Upload through a storage URL: absolute, so it goes without the token.
    const bytes = new TextEncoder().encode("frame data");
    const start = await apiRequest<{ mediaId: string; uploadUrl: string }>({
      url: "/api/project-media",
      method: "POST",
      body: { projectId, mediaType: "video", mimeType: "video/mp4", ext: "mp4", size: bytes.length, originalName: "a.mp4" },
      operation: "project-upload:start",
    });
    const putRes = await apiFetch(start!.uploadUrl, { method: "PUT", headers: { "Content-Type": "video/mp4" }, body: bytes });
    expect(putRes.status).toBe(200);
    expect(sent.at(-1)).toEqual({ url: start!.uploadUrl, auth: null });
  }, 60_000); // two CLI runs of the stand-in compile it each time: slow on a loaded machine
});
