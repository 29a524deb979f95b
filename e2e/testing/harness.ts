// Drives the real shell binary through WebKitWebDriver with a plain fetch client.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, mkdirSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const BINARY = resolve(process.env.BUILD ?? "build", "shell", "splicewright");
/** The development build: its page comes from the dev server. */
export const DEV_BINARY = resolve(process.env.BUILD ?? "build", "shell", "splicewright-dev");

export function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => ok(port));
    });
  });
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The default wait guards against a hang: a loaded two-core machine took longer than 15 s to show an element.
export async function until<T>(what: string, probe: () => Promise<T | undefined | null | false>, ms = 60000): Promise<T> {
  const end = Date.now() + ms;
  let last: unknown;
  for (;;) {
    try {
      const v = await probe();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ""}`);
    await sleep(100);
  }
}

/** A private HOME / XDG tree so sockets and website data never meet another run's. */
export function privateEnv(): { dir: string; env: NodeJS.ProcessEnv } {
  const dir = mkdtempSync(join(tmpdir(), "sw-e2e-"));
  const runtime = join(dir, "run");
  mkdirSync(runtime, { mode: 0o700 });
  for (const sub of ["home", "data", "cache", "config"]) mkdirSync(join(dir, sub));
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: join(dir, "home"),
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_HOME: join(dir, "data"),
    XDG_CACHE_HOME: join(dir, "cache"),
    XDG_CONFIG_HOME: join(dir, "config"),
    GST_PLUGIN_FEATURE_RANK: "fakeaudiosink:MAX",
    NO_AT_BRIDGE: "1",
    GSETTINGS_BACKEND: "memory",
  };
  return { dir, env };
}

function childrenOf(pid: number): number[] {
  const out: number[] = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(name));
    } catch {
      /* gone */
    }
  }
  return out;
}

export function alive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

function exeOf(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
  } catch {
    return "";
  }
}

/** Processes started under this private tree (the app, its web and network processes). */
export function processesOf(env: NodeJS.ProcessEnv): number[] {
  const mark = `XDG_RUNTIME_DIR=${env.XDG_RUNTIME_DIR}\0`;
  const out: number[] = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${name}/environ`, "utf8").includes(mark) && alive(Number(name))) out.push(Number(name));
    } catch {
      /* gone, or not ours */
    }
  }
  return out;
}

/** The program's web processes (the page's, and a spare one WebKit may keep). */
export function webProcessesOf(env: NodeJS.ProcessEnv): number[] {
  return processesOf(env).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0].endsWith("WebKitWebProcess");
    } catch {
      return false;
    }
  });
}

/**
 * fetch on a new connection each time: a kept-alive socket that the server
 * closes while idle fails the next request on a loaded machine.
 */
export function request(url: string, init: RequestInit = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  headers.set("Connection", "close");
  return fetch(url, { ...init, headers });
}

export class Session {
  constructor(
    readonly base: string,
    readonly id: string,
  ) {}

  async cmd<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
    const res = await request(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await res.json()) as { value: T & { error?: string; message?: string } };
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error} ${json.value?.message}`);
    return json.value;
  }

  /** Runs `body` as an async function in the page; it gets the arguments and returns a value. */
  async run<T = unknown>(body: string, ...args: unknown[]): Promise<T> {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e) }));`;
    const r = await this.cmd<{ ok?: T; err?: string }>("POST", "/execute/async", { script, args });
    if (r.err !== undefined) throw new Error(`page script rejected: ${JSON.stringify(r.err)} (${body.trim().slice(0, 60)}…)`);
    return r.ok as T;
  }

  /** invoke() through the bridge the framework installs; resolves {ok} or {err: message}. */
  invoke(command: string, args: Record<string, unknown> = {}): Promise<{ ok?: unknown; err?: string }> {
    return this.run(
      `try { return { ok: await window.__SWFW_INTERNALS__.invoke(args[0], args[1]) }; }
       catch (e) { return { err: typeof e === "string" ? e : "not a string: " + String(e) }; }`,
      command,
      args,
    );
  }

  handles(): Promise<string[]> {
    return this.cmd("GET", "/window/handles");
  }
  switchTo(handle: string): Promise<unknown> {
    return this.cmd("POST", "/window", { handle });
  }
  current(): Promise<string> {
    return this.cmd("GET", "/window");
  }
  closeWindow(): Promise<unknown> {
    return this.cmd("DELETE", "/window");
  }
}

export class Driver {
  private driver?: ChildProcess;
  private port = 0;
  session?: Session;
  appPid = 0;
  /** Lines the driver and the program wrote to their standard error (still shown as they come). */
  readonly log: string[] = [];

  constructor(
    readonly env: NodeJS.ProcessEnv,
    readonly binary: string = BINARY,
  ) {}

  get base() {
    return `http://127.0.0.1:${this.port}`;
  }

  /** The driver on a free port; files side by side may take the same free port first, so try again. */
  private async startDriver(): Promise<void> {
    for (let attempt = 1; ; attempt++) {
      this.port = await freePort();
      const driver = spawn("WebKitWebDriver", [`--port=${this.port}`], { env: this.env, stdio: ["ignore", "inherit", "pipe"] });
      this.driver = driver;
      let partial = "";
      driver.stderr!.on("data", (chunk: Buffer) => {
        process.stderr.write(chunk);
        const lines = (partial + chunk.toString("utf8")).split("\n");
        partial = lines.pop()!;
        this.log.push(...lines);
      });
      const ended = () => driver.exitCode !== null || driver.signalCode !== null;
      const up = await until("the driver", async () => ended() || (await request(`${this.base}/status`)).ok).catch(() => false);
      if (up && !ended()) return;
      if (!ended()) driver.kill("SIGTERM");
      if (attempt === 3) throw new Error(`WebKitWebDriver did not start (port ${this.port})`);
    }
  }

  async start(extraArgs: string[] = []): Promise<Session> {
    await this.startDriver();
    // An app that cannot start leaves the driver waiting: give up instead of hanging the run.
    const res = await request(`${this.base}/session`, {
      signal: AbortSignal.timeout(60000),
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: { "webkitgtk:browserOptions": { binary: this.binary, args: ["--automation", ...extraArgs] } },
        },
      }),
    });
    const json = (await res.json()) as { value: { sessionId: string; message?: string } };
    if (!res.ok) throw new Error(`new session: ${json.value.message}`);
    this.session = new Session(this.base, json.value.sessionId);
    const pid = this.driver?.pid ?? 0;
    this.appPid = childrenOf(pid).find((p) => exeOf(p) === this.binary) ?? 0;
    return this.session;
  }

  async stop(): Promise<void> {
    if (this.session) {
      await this.session.cmd("DELETE", "").catch(() => undefined);
      this.session = undefined;
    }
    // Ending the session closes the app's windows; give it a moment to go by itself.
    if (this.appPid) await until("the app to end", async () => !alive(this.appPid), 5000).catch(() => undefined);
    if (this.appPid && alive(this.appPid)) {
      try {
        process.kill(this.appPid, "SIGTERM");
      } catch {
        /* already gone */
      }
    }
    if (this.driver && this.driver.exitCode === null) {
      const exited = new Promise((r) => this.driver!.once("exit", r));
      this.driver.kill("SIGTERM");
      await Promise.race([exited, sleep(3000)]);
    }
    // The app's web processes outlive it by a moment; wait for them, then end what is left.
    const gone = () => processesOf(this.env).length === 0;
    if (!(await until("the app's processes to end", async () => gone(), 5000).catch(() => false))) {
      for (const pid of processesOf(this.env)) {
        try {
          process.kill(pid, "SIGTERM");
        } catch {
          /* already gone */
        }
      }
      await until("the app's processes to end", async () => gone(), 3000).catch(() => undefined);
    }
  }
}

/** The app's web processes may still write (shader cache, website data) for a moment after it ends. */
export function removeDir(dir: string) {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  } catch (e) {
    console.warn(`left ${dir} behind: ${String(e)}`);
  }
}
