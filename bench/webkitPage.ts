// Benchmarks in the program's own webview: a development build of the shell
// (it loads its pages from the dev server's origin) on an empty page served
// by Vite over the repository, so a benchmark imports the page's modules as
// they are, as the Chromium pages do. `make build` makes the development
// build beside the release one (build/shell/splicewright-dev).
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { DEV_BINARY, Driver, privateEnv, processesOf, removeDir, type Session } from "../e2e/testing/harness";
import { serveRepository } from "../web/playback/testing/chromium";

// The origin a development build trusts.
const DEV_HOST = { host: "localhost", port: 5183 };

export interface WebKitPage {
  session: Session;
  /** The program's environment (its X display, its private directories). */
  env: NodeJS.ProcessEnv;
  /** Runs fn(arg) in the page and answers its result (fn must not close over anything). */
  evaluate<A, R>(fn: (arg: A) => R | Promise<R>, arg: A): Promise<R>;
  /** Resident bytes of the program's processes (its web process holds the page's memory). */
  residentBytes(): number;
  /** Processor time used so far by the program's processes, in clock ticks. */
  cpuTicks(): number;
  /** The same per thread name, summed over the processes. */
  threadTicks(): Record<string, number>;
  close(): Promise<void>;
}

function residentOf(pid: number): number {
  try {
    const kb = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1];
    return kb ? Number(kb) * 1024 : 0;
  } catch {
    return 0;
  }
}

function threadName(dir: string): string {
  try {
    return readFileSync(`${dir}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

function ticksOf(pid: number | string): number {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

/** Name of the web process's main thread, where the page's script runs, in `threadTicksOf`. */
export const PAGE_MAIN_THREAD = "page main";

/**
 * Processor time per thread name (numbers at the end dropped), summed over
 * the processes of one program, in clock ticks; the web process's main
 * thread counts as PAGE_MAIN_THREAD.
 */
export function threadTicksOf(env: NodeJS.ProcessEnv): Record<string, number> {
  const out: Record<string, number> = {};
  for (const pid of processesOf(env)) {
    let tasks: string[] = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    const webProcess = threadName(`/proc/${pid}`).startsWith("WebKitWebProces");
    for (const t of tasks) {
      const name = webProcess && t === String(pid) ? PAGE_MAIN_THREAD : threadName(`/proc/${pid}/task/${t}`).replace(/-?\d+$/, "");
      out[name] = (out[name] ?? 0) + ticksOf(`${pid}/task/${t}`);
    }
  }
  return out;
}

// The port is the development build's one, so benchmarks on one machine take turns.
async function serveWhenFree(files: Record<string, string>) {
  const until = Date.now() + 900_000;
  for (;;) {
    try {
      return await serveRepository(files, DEV_HOST);
    } catch (e) {
      if (!/already in use/.test(String(e)) || Date.now() > until) throw e;
      await new Promise((r) => setTimeout(r, 2000));
    }
  }
}

export async function openWebKitPage(files: Record<string, string> = {}): Promise<WebKitPage> {
  if (!existsSync(DEV_BINARY)) throw new Error(`no development build at ${DEV_BINARY} (make build makes it)`);
  const { server, origin } = await serveWhenFree(files);
  const { dir, env } = privateEnv();
  const driver = new Driver(env, DEV_BINARY);
  try {
    const session = await driver.start();
    // Benchmarks run for minutes inside one script.
    await session.cmd("POST", "/timeouts", { script: 900_000 });
    await session.cmd("POST", "/url", { url: `${origin}/__blank` });
    await session.run(`window.__load = (path) => import(path);`);
    return {
      session,
      env,
      evaluate: (fn, arg) => session.run(`return await (${fn.toString()})(args[0]);`, arg),
      residentBytes: () => processesOf(env).reduce((sum, pid) => sum + residentOf(pid), 0),
      cpuTicks: () => processesOf(env).reduce((sum, pid) => sum + ticksOf(pid), 0),
      threadTicks: () => threadTicksOf(env),
      async close() {
        await driver.stop();
        await server.close();
        removeDir(dir);
      },
    };
  } catch (e) {
    await driver.stop();
    await server.close();
    removeDir(dir);
    throw e;
  }
}
