// Benchmarks in the program's own webview: a development build of the shell
// (it loads its pages from the dev server's origin) on an empty page served
// by Vite over the repository, so a benchmark imports the page's modules as
// they are, as the Chromium pages do. `make build` makes the development
// build beside the release one (build/shell/splicewright-dev).
import { existsSync, readFileSync } from "node:fs";
import { DEV_BINARY, Driver, privateEnv, processesOf, removeDir, type Session } from "../e2e/harness";
import { serveRepository } from "../web/playback/testing/chromium";

// The origin a development build trusts.
const DEV_HOST = { host: "localhost", port: 5183 };

export interface WebKitPage {
  session: Session;
  /** Runs fn(arg) in the page and answers its result (fn must not close over anything). */
  evaluate<A, R>(fn: (arg: A) => R | Promise<R>, arg: A): Promise<R>;
  /** Resident bytes of the program's processes (its web process holds the page's memory). */
  residentBytes(): number;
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
      evaluate: (fn, arg) => session.run(`return await (${fn.toString()})(args[0]);`, arg),
      residentBytes: () => processesOf(env).reduce((sum, pid) => sum + residentOf(pid), 0),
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
