// The local stand-in service for end-to-end tests: its own database, a free
// port, its log kept for the test to read (e-mail codes arrive there).
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { freePort, removeDir, request, sleep, until, type Session } from "./harness";

const SCRIPT = resolve("scripts", "service");

export class StandIn {
  url = "";
  log: string[] = [];
  private child?: ChildProcess;
  private readonly dir = mkdtempSync(join(tmpdir(), "sw-e2e-service-"));
  readonly dbPath = join(this.dir, "service.sqlite");
  private env: NodeJS.ProcessEnv = {};

  async start(port?: number): Promise<this> {
    port ??= await freePort();
    this.url = `http://127.0.0.1:${port}`;
    this.env = { ...process.env, PORT: String(port), SPLICEWRIGHT_SERVICE_DB: this.dbPath, SPLICEWRIGHT_SERVICE_URL: this.url };
    // Its own process group: npx and tsx stand between the script and the service.
    this.child = spawn(SCRIPT, [], { env: this.env, stdio: ["ignore", "ignore", "pipe"], detached: true });
    let partial = "";
    this.child.stderr!.on("data", (chunk: Buffer) => {
      partial += chunk.toString("utf8");
      const lines = partial.split("\n");
      partial = lines.pop()!;
      this.log.push(...lines);
    });
    // tsx compiles the service before it listens: on a loaded two-core machine that took over 30 s.
    await until("the service", async () => (await request(`${this.url}/api/project`)).status === 401, 120_000);
    return this;
  }

  cli(...args: string[]): string {
    const r = spawnSync(SCRIPT, args, { env: this.env, encoding: "utf8", timeout: 60000 });
    if (r.status !== 0) throw new Error(`service ${args.join(" ")}: ${r.stderr}`);
    return r.stdout.trim();
  }

  async api<T = unknown>(
    path: string,
    options: { token?: string; method?: string; body?: unknown } = {},
  ): Promise<{ status: number; data: T; error?: string }> {
    const headers: Record<string, string> = {};
    if (options.token) headers.Authorization = `Bearer ${options.token}`;
    if (options.body !== undefined) headers["Content-Type"] = "application/json";
    const res = await request(this.url + path, {
      method: options.method ?? "GET",
      headers,
      body: options.body === undefined ? undefined : JSON.stringify(options.body),
    });
    const json = (await res.json()) as { data: T; error?: string };
    return { status: res.status, ...json };
  }

  /**
   * Adds an analysed take with its bytes to a project, as the maker's footage
   * pipeline would (the service has no endpoint for it); answers its id.
   */
  addTake(projectId: string, take: { label: string; bytes: Buffer; contentType: string; media: unknown }): string {
    const Database = createRequire(resolve("service", "package.json"))("better-sqlite3");
    const db = new Database(this.dbPath);
    try {
      const blobId = `blob_${randomBytes(8).toString("hex")}`;
      const id = `take_${randomBytes(8).toString("hex")}`;
      db.prepare("INSERT INTO blobs (id, content_type, size, data) VALUES (?, ?, ?, ?)").run(
        blobId,
        take.contentType,
        take.bytes.length,
        take.bytes,
      );
      const rank = db.prepare("SELECT count(*) AS n FROM takes WHERE project_id = ?").get(projectId).n;
      db.prepare(
        "INSERT INTO takes (id, project_id, label, slate, media, pts_table, unprobed, scene_id, timeline_id, blob_id, rank) VALUES (?, ?, ?, ?, ?, NULL, 0, NULL, NULL, ?, ?)",
      ).run(id, projectId, take.label, JSON.stringify({ circled: false }), JSON.stringify(take.media), blobId, rank);
      return id;
    } finally {
      db.close();
    }
  }

  /** The last e-mail code the service "mailed" to the address. */
  emailCode(address: string): string | undefined {
    const line = [...this.log].reverse().find((l) => l.startsWith(`sign-in code for ${address}: `));
    return line?.slice(-6);
  }

  /** Signs the address in on the service's sign-in page, as a browser would; answers the hand-off code. */
  async browserHandoff(address: string, challenge: string): Promise<string> {
    const callbackUrl = `/api/mobile-session-handoff?scheme=lwkwrenly&label=e2e&fallback=page&code_challenge=${challenge}&code_challenge_method=S256`;
    const form = (fields: Record<string, string>) =>
      request(`${this.url}/signin`, {
        method: "POST",
        redirect: "manual",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: new URLSearchParams(fields).toString(),
      });
    const id = /name="id" value="([^"]+)"/.exec(await (await form({ callbackUrl, email: address })).text())?.[1];
    const code = await until("the mailed code", async () => this.emailCode(address));
    const signedIn = await form({ callbackUrl, id: id ?? "", email: address, code });
    const cookie = (signedIn.headers.get("set-cookie") ?? "").split(";")[0];
    const handoff = await request(this.url + callbackUrl, { headers: { Cookie: cookie } });
    const link = /url=(lwkwrenly:\/\/\S+)/.exec(handoff.headers.get("refresh") ?? "")?.[1];
    if (!link) throw new Error(`no hand-off link (${handoff.status})`);
    return new URL(link).searchParams.get("code")!;
  }

  /** Stops the service and removes its database. */
  async stop(): Promise<void> {
    await this.halt();
    removeDir(this.dir);
  }

  /** Stops the service and keeps its database, so `start` on the same port brings the same service back. */
  async halt(): Promise<void> {
    const child = this.child;
    if (child && child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((r) => child.once("exit", r));
      try {
        process.kill(-child.pid!, "SIGTERM");
      } catch {
        /* already gone */
      }
      await Promise.race([exited, sleep(5000)]);
    }
  }
}

/** Points the page in the window at a server (the Account tab's field starts there) and waits for the reloaded workspace. */
export async function useServer(s: Session, url: string): Promise<void> {
  await s.run(`localStorage.setItem("lwkwrenly-server", args[0]); setTimeout(() => location.reload(), 0);`, url);
  await sleep(500);
  await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=open-settings]");`), 30000);
}
