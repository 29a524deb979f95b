// Start-up to an interactive editor against the bare shell showing an empty
// page, measured in one run, and the program's resident memory.
// Run: see bench/vitest.startup.config.ts. Goal: at most 1.5×. Each figure is
// the median of ROUNDS starts or loads.
//  - cold: exec until the workspace has drawn, against the same shell built
//    with an empty page in place of the editor (splicewright-bare);
//  - warm: one running program loading the editor's page, against it loading
//    an empty page (what the page itself costs).
// With SW_BASELINE=<another build's splicewright> that program's cold start is
// measured in the same alternation and printed beside.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { BINARY, Driver, privateEnv, processesOf, removeDir, Session, until } from "../e2e/testing/harness";

const BARE = join(BINARY, "..", "splicewright-bare");
const BASELINE = process.env.SW_BASELINE ?? "";

const ROUNDS = Number(process.env.SW_ROUNDS ?? 5);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let dir = "";
let env: NodeJS.ProcessEnv;
let driver: Driver;
let s: Session;

beforeAll(async () => {
  execFileSync("cmake", ["--build", join(BINARY, ".."), "--target", "splicewright-bare"], { stdio: "inherit" });
  ({ dir, env } = privateEnv());
  driver = new Driver(env);
});
afterAll(async () => {
  await driver.stop();
  removeDir(dir);
});

const EMPTY = "app://localhost/__empty";
const WORKSPACE = `!!document.querySelector("section[data-panel=program]")`;

/**
 * One load from the same starting point (the empty page, whose unload costs
 * nothing): milliseconds from asking the window for `url` until `ready` holds
 * and a frame has been drawn, measured outside (driver round trips included)
 * and inside the page (from its navigation start).
 */
async function load(url: string, ready: string): Promise<{ outside: number; inside: number }> {
  await s.cmd("POST", "/url", { url: `${EMPTY}?from` });
  const t0 = performance.now();
  await s.cmd("POST", "/url", { url });
  const inside = await s.run<number>(`
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    while (!(${ready})) await frame();
    await frame();
    return performance.now();`);
  return { outside: performance.now() - t0, inside };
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

const DRAWN = `const frame = () => new Promise((r) => requestAnimationFrame(r)); await frame(); await frame();`;

/** Where a start's time went, in the page's own clock from its navigation start. */
interface Phases {
  /** The page's document parsed; its module script about to run. */
  parsed: number;
  /** The module has run: for the editor, the workspace is built (its render is synchronous). */
  built: number;
  /** The first frame with content painted. */
  painted: number;
  /** Two frames after `ready` held: what the cold figure ends on. */
  drawn: number;
}

const PHASES = `
  const n = performance.getEntriesByType("navigation")[0];
  const paint = performance.getEntriesByName("first-contentful-paint")[0];
  return { parsed: n.domInteractive, built: n.domContentLoadedEventStart, painted: paint ? paint.startTime : NaN };`;

/**
 * Milliseconds from exec (through the driver) until `ready` holds in the first
 * window and a frame is drawn, and where the page's part of it went. Each
 * program keeps its own private HOME across its starts, as a user's does:
 * caches (GStreamer's registry, the website data) are made by the first
 * start, which is not counted.
 */
async function coldStart(binary: string, home: { env: NodeJS.ProcessEnv }, ready: string): Promise<{ ms: number; phases: Phases }> {
  const d = new Driver(home.env, binary);
  try {
    const t0 = performance.now();
    const session = await d.start();
    // A loaded machine can take longer than the driver's default script time to draw.
    await session.cmd("POST", "/timeouts", { script: 600_000 });
    await until("the first page", () => session.run<boolean>(`return ${ready};`), 60000);
    const drawn = await session.run<number>(`${DRAWN} return performance.now();`);
    const ms = performance.now() - t0;
    return { ms, phases: { ...(await session.run<Omit<Phases, "drawn">>(PHASES)), drawn } };
  } finally {
    await d.stop();
  }
}

it("start-up", async () => {
  const homes = { bare: privateEnv(), editor: privateEnv(), baseline: privateEnv() };
  const bare: number[] = [];
  const cold: number[] = [];
  const before: number[] = [];
  const phases: { bare: Phases[]; editor: Phases[]; baseline: Phases[] } = { bare: [], editor: [], baseline: [] };
  let first = [0, 0, 0];
  // Alternated, so a change in the machine's load meets all alike.
  for (let i = 0; i <= ROUNDS; i++) {
    const b = await coldStart(BARE, homes.bare, `document.readyState === "complete"`);
    const e = await coldStart(BINARY, homes.editor, WORKSPACE);
    const o = BASELINE ? await coldStart(BASELINE, homes.baseline, WORKSPACE) : null;
    if (i === 0) {
      first = [b.ms, e.ms, o?.ms ?? 0];
    } else {
      bare.push(b.ms);
      cold.push(e.ms);
      before.push(o?.ms ?? 0);
      phases.bare.push(b.phases);
      phases.editor.push(e.phases);
      if (o) phases.baseline.push(o.phases);
    }
  }
  for (const home of Object.values(homes)) removeDir(home.dir);

  s = await driver.start();
  await s.cmd("POST", "/timeouts", { script: 600_000 });
  await until("the workspace", () => s.run<boolean>(`return ${WORKSPACE};`), 60000);
  await new Promise((r) => setTimeout(r, 2000));
  const rss = residentKiB();

  const empty: { outside: number; inside: number }[] = [];
  const editor: { outside: number; inside: number }[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    // A page the shell answers with nothing: the bare shell's own cost.
    empty.push(await load(EMPTY, `document.readyState === "complete"`));
    editor.push(await load("app://localhost/index.html", WORKSPACE));
  }
  const figure = (xs: { outside: number; inside: number }[], key: "outside" | "inside") => median(xs.map((x) => x[key]));
  const line = (key: "outside" | "inside", what: string) => {
    const e = figure(empty, key);
    const w = figure(editor, key);
    return `${what}: empty page ${e.toFixed(0)} ms, editor to its drawn workspace ${w.toFixed(0)} ms, ratio ${(w / e).toFixed(2)}×`;
  };
  const baseline = (line: string) => (BASELINE ? [line] : []);
  const phaseLine = (what: string, xs: Phases[]) => {
    const at = (key: keyof Phases) => {
      const known = xs.map((x) => x[key]).filter(Number.isFinite);
      return known.length ? median(known).toFixed(0) : "none";
    };
    return `cold, ${what}, in the page from its navigation start (ms): document parsed ${at("parsed")}, module run ${at("built")}, first paint ${at("painted")}, drawn ${at("drawn")}`;
  };
  console.log(
    [
      `cold, exec to the drawn first page (driver included): bare shell ${median(bare).toFixed(0)} ms, editor ${median(cold).toFixed(0)} ms, ratio ${(median(cold) / median(bare)).toFixed(2)}× (goal ≤ 1.5×)`,
      ...baseline(
        `cold, the baseline build's editor: ${median(before).toFixed(0)} ms, ratio ${(median(before) / median(bare)).toFixed(2)}×`,
      ),
      phaseLine("bare shell", phases.bare),
      phaseLine("editor", phases.editor),
      ...baseline(phaseLine("the baseline build's editor", phases.baseline)),
      `first start on a fresh profile (caches made): bare shell ${first[0].toFixed(0)} ms, editor ${first[1].toFixed(0)} ms, ratio ${(first[1] / first[0]).toFixed(2)}×`,
      ...baseline(
        `first start on a fresh profile, the baseline build's editor: ${first[2].toFixed(0)} ms, ratio ${(first[2] / first[0]).toFixed(2)}×`,
      ),
      line("outside", "warm, seen by the driver"),
      line("inside", "warm, in the page from its navigation start"),
      `resident memory after start (app, web and network processes): ${(rss / 1024).toFixed(0)} MiB`,
    ].join("\n"),
  );
});
