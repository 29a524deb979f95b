// Memory of pop-out panel windows: the real program's resident memory with the
// same one-clip project loaded, first with no pop-out, then with the timeline
// popped out, then the inspector too, then with both closed again, in one run.
// PSS shares the common libraries out between the processes, so its sum is
// the memory the program takes; RSS counts them once per process.
// Run: see bench/vitest.popout.config.ts.
import { readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { Driver, privateEnv, processesOf, removeDir, Session, sleep, until } from "../e2e/testing/harness";
import { restoreClipProject } from "../e2e/testing/localProject";
import { makeClip } from "../e2e/testing/media";

const SAMPLES = 5;
const SETTLE_MAX_MS = 60_000;
const STEADY = 0.02;
const W = 1280;
const H = 720;
const FRAMES = 240;
const POP_OUT = `button[title="Open in its own window (drag to another monitor)"]`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let dir = "";
let env: NodeJS.ProcessEnv;
let driver: Driver;
let s: Session;
let clip = "";

beforeAll(async () => {
  ({ dir, env } = privateEnv());
  clip = join(dir, "clip.mp4");
  makeClip(clip, {
    width: W,
    height: H,
    rate: 24,
    seconds: FRAMES / 24,
    tone: 440,
    preset: "fast",
    gop: 24,
    aac: { bitrate: "128k" },
    threads: 2,
  });
  driver = new Driver(env);
}, 120_000);
afterAll(async () => {
  await driver.stop();
  removeDir(dir);
});

interface Proc {
  exe: string;
  rssKiB: number;
  pssKiB: number;
}
type Reading = Map<number, Proc>;

/** The program's own processes (the shell, its web and network processes); the test driver is left out. */
function read(): Reading {
  const r: Reading = new Map();
  for (const pid of processesOf(env)) {
    try {
      const exe = basename(readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0]);
      if (exe === "WebKitWebDriver") continue;
      const rssKiB = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
      const pssKiB = Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
      r.set(pid, { exe, rssKiB, pssKiB });
    } catch {
      /* gone */
    }
  }
  return r;
}

/**
 * Per process, the median of the last SAMPLES readings, a second apart, once
 * their sum has stopped moving (within STEADY of its largest) or SETTLE_MAX_MS
 * have passed: a new window's first filmstrips and peaks are made and let go.
 */
async function settled(): Promise<Reading> {
  const readings: Reading[] = [];
  const t0 = Date.now();
  for (;;) {
    await sleep(1000);
    readings.push(read());
    const last = readings.slice(-SAMPLES).map((r) => total(r, "pssKiB"));
    if (last.length === SAMPLES && (Math.max(...last) - Math.min(...last)) / Math.max(...last) < STEADY) break;
    if (Date.now() - t0 > SETTLE_MAX_MS) break;
  }
  const steady = readings.slice(-SAMPLES);
  const out: Reading = new Map();
  for (const [pid, p] of steady.at(-1)!) {
    const seen = steady.map((r) => r.get(pid)).filter((x): x is Proc => !!x);
    out.set(pid, { exe: p.exe, rssKiB: median(seen.map((x) => x.rssKiB)), pssKiB: median(seen.map((x) => x.pssKiB)) });
  }
  console.log(`settled after ${((Date.now() - t0) / 1000).toFixed(0)} s`);
  return out;
}

const total = (r: Reading, key: "rssKiB" | "pssKiB", pids?: number[]) =>
  [...r].filter(([pid]) => !pids || pids.includes(pid)).reduce((sum, [, p]) => sum + p[key], 0);
const mib = (kib: number) => `${(kib / 1024).toFixed(1)} MiB`;
const line = (name: string, r: Reading) =>
  `${name}: PSS ${mib(total(r, "pssKiB"))}, RSS ${mib(total(r, "rssKiB"))} in ${r.size} processes (${[...r]
    .map(([pid, p]) => `${p.exe}[${pid}] ${mib(p.pssKiB)}`)
    .join(", ")})`;
/** What one step added: the new processes' own memory, and what the processes already there grew by. */
const added = (name: string, before: Reading, after: Reading) => {
  const fresh = [...after.keys()].filter((pid) => !before.has(pid));
  const old = [...after.keys()].filter((pid) => before.has(pid));
  const own = total(after, "pssKiB", fresh);
  const grown = total(after, "pssKiB", old) - total(before, "pssKiB", old);
  return `${name}: its process PSS ${mib(own)} (RSS ${mib(total(after, "rssKiB", fresh))}), the others ${grown >= 0 ? "+" : ""}${mib(grown)}; together ${mib(own + grown)}`;
};

async function popOut(panel: string, ready: string): Promise<string> {
  const main = await s.current();
  const before = await s.handles();
  await s.run(`document.querySelector(args[0]).click();`, `section[data-panel=${panel}] ${POP_OUT}`);
  const handle = await until(`the ${panel} window`, async () => (await s.handles()).find((h) => !before.includes(h)), 20000);
  await s.switchTo(handle);
  await until(`the ${panel} window's content`, () => s.run<boolean>(ready), 30000);
  await s.switchTo(main);
  return handle;
}

it("resident memory with no pop-out and with the timeline and inspector popped out", async () => {
  s = await driver.start();
  await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("section[data-panel=program]");`), 60000);
  await restoreClipProject(s, { clip, width: W, height: H, rate: { num: 24, den: 1 }, frames: FRAMES });
  const main = await s.current();
  // The inspector shows a clip to grade, as when the user works in it.
  await s.run(`window.__splicewrightStore.applySelection(["cv"]);`);
  await s.run(
    `[...document.querySelectorAll("button")].find((b) => b.title === "Toggle the inspector (color / audio / transitions)").click();`,
  );
  await until("the docked inspector", () => s.run<boolean>(`return !!document.querySelector("section[data-panel=color]");`));
  const none = await settled();

  const timeline = await popOut(
    "timeline",
    `return window.__splicewrightStore?.session.doc.clips.length === 2 && !!document.querySelector("[data-testid=timeline-canvas] canvas");`,
  );
  const one = await settled();
  const color = await popOut(
    "color",
    `return window.__splicewrightStore?.selection().clipIds.includes("cv") && !document.body.textContent.includes("Select a clip");`,
  );
  const two = await settled();

  for (const handle of [timeline, color]) {
    await s.switchTo(handle);
    await s.closeWindow();
  }
  await s.switchTo(main);
  await until("both panels docked", () =>
    s.run<boolean>(
      `return !!document.querySelector("[data-region=timeline] section[data-panel=timeline]") && !!document.querySelector("section[data-panel=color]");`,
    ),
  );
  const closed = await settled();

  console.log(
    [
      line("no pop-out", none),
      line("timeline popped out", one),
      line("timeline and inspector popped out", two),
      line("both closed again", closed),
      added("added by the timeline window", none, one),
      added("added by the inspector window", one, two),
      `added by the two windows: PSS ${mib(total(two, "pssKiB") - total(none, "pssKiB"))} (${mib((total(two, "pssKiB") - total(none, "pssKiB")) / 2)} per window)`,
    ].join("\n"),
  );
}, 600_000);
