// Start-up to an interactive editor against the bare shell showing an empty
// page, measured in one run of the real program, and its resident memory.
// Run: see bench/vitest.startup.config.ts. Goal: the editor's page start at
// most 1.5× the empty page's. Each figure is the median of ROUNDS loads.
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, it } from "vitest";
import { Driver, privateEnv, processesOf, removeDir, Session, until } from "../e2e/harness";

const ROUNDS = 7;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let dir = "";
let env: NodeJS.ProcessEnv;
let driver: Driver;
let s: Session;

beforeAll(async () => {
  ({ dir, env } = privateEnv());
  driver = new Driver(env);
});
afterAll(async () => {
  await driver.stop();
  removeDir(dir);
});

/** Milliseconds from asking the window for a page until `ready` holds in it. */
async function load(url: string, ready: string): Promise<number> {
  const t0 = performance.now();
  await s.cmd("POST", "/url", { url });
  await until("the page", () => s.run<boolean>(ready), 30000);
  return performance.now() - t0;
}

function residentKiB(): number {
  let total = 0;
  for (const pid of processesOf(env)) {
    try {
      const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (m) total += Number(m[1]);
    } catch {
      /* gone */
    }
  }
  return total;
}

it("start-up", async () => {
  const t0 = performance.now();
  s = await driver.start();
  await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("section[data-panel=program]");`), 60000);
  const cold = performance.now() - t0;
  await new Promise((r) => setTimeout(r, 2000));
  const rss = residentKiB();

  const empty: number[] = [];
  const editor: number[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    // A page the shell answers with nothing: the bare shell's own cost.
    empty.push(await load("app://localhost/__empty", `return document.readyState === "complete";`));
    editor.push(await load("app://localhost/index.html", `return !!document.querySelector("section[data-panel=program]");`));
  }
  const e = median(empty);
  const w = median(editor);
  console.log(
    [
      `cold start to the rendered workspace: ${cold.toFixed(0)} ms (driver and process start included)`,
      `empty page: ${e.toFixed(1)} ms; editor to rendered workspace: ${w.toFixed(1)} ms; ratio ${(w / e).toFixed(2)}× (goal ≤ 1.5×)`,
      `resident memory after start (app, web and network processes): ${(rss / 1024).toFixed(0)} MiB`,
    ].join("\n"),
  );
});
