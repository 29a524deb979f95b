// The first press of play after a start, in the real program: a fresh program
// each round opens a one-clip sequence with sound, its first picture on
// screen, and the program monitor's play button is pressed with the real
// pointer, once its sound's PCM and the other derived media have settled.
// Printed, as medians of the rounds: from the press to the page's
// first scheduled sound (the page's own work: the command, the player, the
// audio engine's first buffers) and from there to the moment the webview's
// sound output plays it (its audio context starting up), and the two together.
// Run: npx vitest run --config bench/vitest.firstPlay.config.ts (SW_ROUNDS, default 5)
import { loadavg } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { Driver, privateEnv, removeDir, until } from "../e2e/testing/harness";
import { restoreClipProject } from "../e2e/testing/localProject";
import { buildXInput, xInput } from "../e2e/testing/xinput";
import { makeClip } from "../e2e/testing/media";

const W = 1280;
const H = 720;
const FRAMES = 300;
const ROUNDS = Number(process.env.SW_ROUNDS ?? 5);
const PLAY = `section[data-panel=program] button[title="Play/Pause (Space)"]`;

let dir = "";
let clip = "";
let helper = "";

beforeAll(() => {
  ({ dir } = privateEnv());
  helper = buildXInput(dir);
  clip = join(dir, "clip.mp4");
  makeClip(clip, {
    width: W,
    height: H,
    rate: 30,
    tone: 440,
    frames: { count: FRAMES, seconds: 10 },
    preset: "veryfast",
    gop: 30,
    aac: { channels: 2 },
  });
});
afterAll(() => {
  if (dir) removeDir(dir);
});

// Notes the press and the first sound source the page starts, and answers,
// once the context's clock has passed it, where on the page's clock it played.
const WATCH = `
  window.__firstPlay = { press: null, scheduled: null, when: 0, context: null };
  const note = window.__firstPlay;
  addEventListener("pointerdown", (e) => { if (note.press === null) note.press = e.timeStamp; }, true);
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when = 0, ...rest) {
    if (note.scheduled === null && note.press !== null) {
      note.scheduled = performance.now();
      note.when = when;
      note.context = this.context;
    }
    return start.call(this, when, ...rest);
  };`;
const HEARD = `
  const note = window.__firstPlay;
  if (note.scheduled === null) return null;
  const ctx = note.context;
  if (ctx.state !== "running" || ctx.currentTime < note.when + 0.05) return null;
  const ts = ctx.getOutputTimestamp();
  const sounded = ts.performanceTime + (Math.max(note.when, 0) - ts.contextTime) * 1000;
  return { press: note.press, scheduled: note.scheduled, sounded: Math.max(sounded, note.scheduled) };`;

it("times the first press of play to its sound", async () => {
  const page: number[] = [];
  const output: number[] = [];
  const total: number[] = [];
  const loads: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const { dir: home, env } = privateEnv();
    const driver = new Driver(env);
    try {
      const s = await driver.start();
      await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=workspace]");`), 60000);
      await restoreClipProject(s, { clip, width: W, height: H, rate: { num: 30, den: 1 }, frames: FRAMES });
      // The first picture on screen and the machine settled a moment, as a user would see it before pressing.
      await until(
        "the first picture",
        // Drawn at the size it is shown at, up to the output size.
        () =>
          s.run<boolean>(
            `const c = document.querySelector("[data-testid=program-canvas]"); return !!c && c.clientWidth > 0 && c.width === Math.min(${W}, Math.round(c.clientWidth * devicePixelRatio));`,
          ),
        60000,
      );
      // The sound's PCM, the filmstrip and the peaks settle first, as they have when a user presses play:
      // until the derived media have not changed for 3 s (at most 90 s).
      await s.run(`
        const store = window.__splicewrightStore;
        let version = store.derived.version();
        let since = performance.now();
        for (const end = performance.now() + 90000; performance.now() < end && performance.now() - since < 3000; ) {
          await new Promise((r) => setTimeout(r, 250));
          if (store.derived.version() !== version) {
            version = store.derived.version();
            since = performance.now();
          }
        }`);
      await s.run(WATCH);
      const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
      const at = await until("the play button", () =>
        s.run<{ x: number; y: number } | null>(
          `const b = document.querySelector(args[0]); if (!b) return null; const r = b.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
          PLAY,
        ),
      );
      loads.push(loadavg()[0]);
      await xInput(helper, env, "click", rect.x + at.x, rect.y + at.y);
      const r = await until(
        "the first sound",
        () => s.run<{ press: number; scheduled: number; sounded: number } | null>(HEARD),
        60000,
      ).catch(async (e) => {
        const seen = await s.run(
          `const n = window.__firstPlay; return { press: n.press, scheduled: n.scheduled, when: n.when, state: n.context && n.context.state, time: n.context && n.context.currentTime };`,
        );
        throw new Error(`${String(e)}: ${JSON.stringify(seen)}`);
      });
      page.push(r.scheduled - r.press);
      output.push(r.sounded - r.scheduled);
      total.push(r.sounded - r.press);
    } finally {
      await driver.stop();
      removeDir(home);
    }
  }
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const ms = (xs: number[]) => `${median(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(", ")})`;
  console.log(
    `first press of play, ${ROUNDS} fresh starts, 720p30 with sound: press to sound ${ms(total)}; ` +
      `press to the first scheduled sound ${ms(page)}; from there to the sound output ${ms(output)}; ` +
      `load average (1 min) ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)}`,
  );
  expect(total).toHaveLength(ROUNDS);
});
