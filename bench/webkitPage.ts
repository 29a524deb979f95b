// Benchmarks in the program's own webview: a development build of the shell
// (it loads its pages from the dev server's origin) on an empty page served
// by Vite over the repository, so a benchmark imports the page's modules as
// they are, as the Chromium pages do. Build the shell once with
//   cmake -S shell -B build/shell-dev -G Ninja -DSW_DEV_BUILD=ON -DSW_TESTS=OFF
//   cmake --build build/shell-dev --target splicewright
import { existsSync, readFileSync } from "node:fs";
import { resolve } from "node:path";
import { Driver, privateEnv, processesOf, removeDir, type Session } from "../e2e/harness";
import { serveRepository } from "../web/playback/testing/chromium";

// The origin a development build trusts.
const DEV_HOST = { host: "localhost", port: 5183 };
export const DEV_BINARY = resolve(process.env.BUILD ?? "build", "shell-dev", "splicewright");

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

export async function openWebKitPage(files: Record<string, string> = {}): Promise<WebKitPage> {
  if (!existsSync(DEV_BINARY)) throw new Error(`no development build at ${DEV_BINARY} (see bench/webkitPage.ts)`);
  const { server, origin } = await serveRepository(files, DEV_HOST);
  const { dir, env } = privateEnv();
  const driver = new Driver(env, DEV_BINARY);
  try {
    const session = await driver.start();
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
