// Playback in the real editor window against the bare page, in one run.
// The editor (the release build, its page as a user sees it) holds a 200-clip,
// 8-track timeline on screen and plays 10 s of a graded 720p30 and a graded
// 1080p30 sequence; the bare page (bench/webkitPage.ts) plays the same file
// through the same compositor into a canvas of the same output size, shown at
// the size the editor's program monitor has. Rounds alternate the two, so the
// machine's load meets both alike, and treat them alike: each round starts
// each program anew and plays twice, so the first play after a start (the
// script engine and the decoder not yet warm) is set beside the bare page's
// own first play, and the second beside its second.
// Run: npx vitest run --config bench/vitest.editorPlayback.config.ts
// (BEFORE=<path of an older build's splicewright> adds that build's editor to
// every round, for a before-and-after in the same run).
// Goals: the editor's drop rate within 5 points of the bare page's, its
// display-frame interval p50 within 1.2× the bare page's.
// Also printed: how often the editor page repaints while one 4×4 px element
// moves each frame (idle, not playing) against an empty page, and the work of
// one played frame: clip-layer and playhead-layer redraws of the timeline per
// move of the playhead, and the program's processor time per second played.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, renameSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { BINARY, Driver, privateEnv, processesOf, removeDir, type Session, until } from "../e2e/harness";
import { putLocalSnapshot, snapshotOf } from "../e2e/localProject";
import { openWebKitPage, type WebKitPage } from "./webkitPage";

const DIR = join(tmpdir(), "splicewright-editor-playback-bench");
const SECONDS = 10;
const ROUNDS = Number(process.env.ROUNDS) || 2;
const GRADE = { exposure: 0.3, contrast: 1.1, saturation: 1.2, temperature: 10, tint: 0 };
const SIZES = [
  { name: "720p", width: 1280, height: 720 },
  { name: "1080p", width: 1920, height: 1080 },
] as const;
type Size = (typeof SIZES)[number];
// 12 s of media: the played 10 s and the clips after them.
const MEDIA_FRAMES = 360;

function clipFile(size: Size): string {
  const path = join(DIR, `graded-${size.name}.mp4`);
  if (existsSync(path)) return path;
  mkdirSync(DIR, { recursive: true });
  const temp = `${path}.${process.pid}.mp4`;
  execFileSync("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", `testsrc2=size=${size.width}x${size.height}:rate=30:duration=${MEDIA_FRAMES / 30}`,
    "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${MEDIA_FRAMES / 30}`,
    "-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p",
    "-c:a", "aac", "-b:a", "96k", temp,
  ]);
  renameSync(temp, path);
  return path;
}

/**
 * Four video and four audio tracks of 25 clips each, 12 frames a clip. V1 and A1
 * cut the first 10 s of the file end to end, graded; the other tracks hold
 * clips from 10 s on, so the whole timeline is on screen while only one video
 * layer plays, as on the bare page.
 */
function timelineSnapshot(size: Size, clip: string) {
  const { snapshot, assetId } = snapshotOf({ clip, width: size.width, height: size.height, rate: { num: 30, den: 1 }, frames: MEDIA_FRAMES });
  const tracks = [];
  const clips = [];
  for (const kind of ["video", "audio"] as const) {
    for (let i = 0; i < 4; i++) {
      const id = `${kind === "video" ? "V" : "A"}${i + 1}`;
      tracks.push({ id, kind, index: i, name: id, muted: false, solo: false, locked: false });
      for (let n = 0; n < 25; n++) {
        const recStart = (i === 0 ? 0 : SECONDS * 30 + (i - 1) * 4) + n * 12;
        clips.push({
          id: `${id}-${n}`, trackId: id, mediaId: assetId, role: kind, recStart, recDur: 12, srcIn: Math.min(recStart, MEDIA_FRAMES - 12),
          linkedGroupId: i === 0 ? `g${n}` : null, gainDb: 0, opacity: 1, color: kind === "video" ? GRADE : null,
          transform: null, keyframes: null, speed: null, label: `${id} ${n}`,
        });
      }
    }
  }
  return { ...snapshot, doc: { ...snapshot.doc, tracks, clips }, targets: { video: "V1", audio: "A1" } };
}

// 24 px of ruler and 8 lanes of 48 px with their 2 px gaps.
const TIMELINE_HEIGHT = 24 + 8 * 50;

const MOVE_ONE_ELEMENT = `
  const ms = args[0];
  const d = document.createElement("div");
  d.style.cssText = "position:fixed;left:0;top:0;width:4px;height:4px;background:#f00;z-index:2147483647;pointer-events:none";
  document.body.append(d);
  const gaps = [];
  let last = performance.now(), i = 0;
  const end = last + ms;
  await new Promise((done) => {
    const step = () => {
      const t = performance.now();
      gaps.push(t - last);
      last = t;
      d.style.transform = "translate(" + (i++ % 200) + "px, 300px)";
      if (t < end) requestAnimationFrame(step);
      else done();
    };
    requestAnimationFrame(step);
  });
  d.remove();
  gaps.sort((a, b) => a - b);
  return { hz: gaps.length / (ms / 1000), p50: gaps[gaps.length >> 1] };`;

// Counts what one played frame costs the page: the frames the program
// canvas was drawn for (its WebGL draw calls, keyed by the playhead then),
// the timeline's clip-layer and playhead-layer redraws, display-frame gaps.
const PLAY = `
  const store = window.__splicewrightStore;
  const seconds = args[0];
  const program = document.querySelector("[data-testid=program-canvas]");
  const [clips, playheadLayer] = document.querySelectorAll("[data-testid=timeline-canvas] canvas");
  store.scrubTo(0);
  await new Promise((r) => setTimeout(r, 1500));
  const drawn = new Set();
  let clipDraws = 0;
  let playheadDraws = 0;
  const gl = WebGL2RenderingContext.prototype;
  const originals = { drawArrays: gl.drawArrays, drawElements: gl.drawElements };
  for (const name of ["drawArrays", "drawElements"]) {
    gl[name] = function (...a) {
      if (this.canvas === program) drawn.add(store.playhead());
      return originals[name].apply(this, a);
    };
  }
  const c2d = CanvasRenderingContext2D.prototype;
  const fillRect = c2d.fillRect;
  const clearRect = c2d.clearRect;
  // A clip-layer redraw starts by filling the whole canvas; a playhead-layer redraw starts by clearing it.
  c2d.fillRect = function (x, y, w, h) {
    if (this.canvas === clips && x === 0 && y === 0 && h > 24) clipDraws++;
    return fillRect.call(this, x, y, w, h);
  };
  c2d.clearRect = function (...a) {
    if (this.canvas === playheadLayer) playheadDraws++;
    return clearRect.apply(this, a);
  };
  const gaps = [];
  let last = performance.now();
  let on = true;
  let moves = 0;
  let seen = store.playhead();
  const onFrame = () => {
    const t = performance.now();
    gaps.push(t - last);
    last = t;
    if (store.playhead() !== seen) {
      seen = store.playhead();
      moves++;
    }
    if (on) requestAnimationFrame(onFrame);
  };
  requestAnimationFrame(onFrame);
  store.togglePlay();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const reached = store.playhead();
  store.togglePlay();
  on = false;
  Object.assign(gl, originals);
  c2d.fillRect = fillRect;
  c2d.clearRect = clearRect;
  gaps.sort((a, b) => a - b);
  return { reached, drawn: drawn.size, clipDraws, playheadDraws, moves, rafP50: gaps[gaps.length >> 1] };`;

interface Played {
  dropRate: number;
  rafP50: number;
  reached: number;
  clipDraws?: number;
  playheadDraws?: number;
  /** Processor time of the program's processes per second played. */
  cpuMsPerSecond: number;
}

function ticksOf(env: NodeJS.ProcessEnv): number {
  let sum = 0;
  for (const pid of processesOf(env)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      sum += Number(f[11]) + Number(f[12]);
    } catch {
      /* gone */
    }
  }
  return sum;
}
const TICK_MS = 10;

/** One program with the editor, seeded with a size's timeline (the page restores it at start). */
class Editor {
  private driver?: Driver;
  private s?: Session;
  private home = privateEnv();
  constructor(readonly binary: string) {}

  async open(size: Size): Promise<{ width: number; height: number }> {
    // A fresh profile each time: a running editor saves its own project and could write over the seed.
    await this.close();
    this.home = privateEnv();
    this.driver = new Driver(this.home.env, this.binary);
    this.s = await this.driver.start();
    await until("the editor", () => this.s!.run<boolean>(`return !!document.querySelector("[data-testid=timeline-canvas] canvas");`), 60000);
    await putLocalSnapshot(this.s, timelineSnapshot(size, clipFile(size)));
    // Ended at once, so that no save on unload writes over the seed.
    process.kill(this.driver.appPid, "SIGKILL");
    await this.driver.stop();
    this.driver = new Driver(this.home.env, this.binary);
    this.s = await this.driver.start();
    const s = this.s;
    const state = () =>
      s.run<string>(`
        const t = document.querySelector("[data-testid=timeline-canvas] canvas");
        const p = document.querySelector("[data-testid=program-canvas]");
        const st = window.__splicewrightStore;
        return JSON.stringify({ timeline: t && t.clientHeight, program: p && [p.width, p.height], clips: st && st.session.doc.clips.length });`);
    await until(
      "the timeline and the program monitor at the output size",
      () =>
        s.run<boolean>(`
          const t = document.querySelector("[data-testid=timeline-canvas] canvas");
          const p = document.querySelector("[data-testid=program-canvas]");
          return !!t && !!p && t.clientHeight === ${TIMELINE_HEIGHT} && p.width === ${size.width} && p.height === ${size.height} && !!window.__splicewrightStore;`),
      120000,
    ).catch(async (e) => {
      throw new Error(`${String(e)}: ${await state()}`);
    });
    // The first picture, the sound's PCM, the filmstrip and the peaks settle first: wait until
    // the derived media have not changed for 3 s (at most 90 s).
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
    return s.run(`const b = document.querySelector("[data-testid=program-canvas]").getBoundingClientRect(); return { width: Math.round(b.width), height: Math.round(b.height) };`);
  }

  idleRepaint(): Promise<{ hz: number; p50: number }> {
    return this.s!.run(MOVE_ONE_ELEMENT, 3000);
  }

  async play(): Promise<Played> {
    const t0 = ticksOf(this.home.env);
    const r = await this.s!.run<{ reached: number; drawn: number; clipDraws: number; playheadDraws: number; moves: number; rafP50: number }>(PLAY, SECONDS);
    const ticks = ticksOf(this.home.env) - t0;
    return {
      dropRate: 1 - r.drawn / Math.max(1, r.reached),
      rafP50: r.rafP50,
      reached: r.reached,
      clipDraws: r.clipDraws / Math.max(1, r.moves),
      playheadDraws: r.playheadDraws / Math.max(1, r.moves),
      cpuMsPerSecond: (ticks * TICK_MS) / SECONDS,
    };
  }

  async close() {
    await this.driver?.stop();
    removeDir(this.home.dir);
  }
}

let bare: WebKitPage | undefined;
const editors: { label: string; editor: Editor }[] = [];

beforeAll(async () => {
  for (const size of SIZES) clipFile(size);
  editors.push({ label: "editor", editor: new Editor(BINARY) });
  if (process.env.BEFORE) editors.push({ label: "editor before", editor: new Editor(process.env.BEFORE) });
}, 600_000);
afterAll(async () => {
  for (const e of editors) await e.editor.close();
  await bare?.close();
});

async function barePlay(page: WebKitPage, size: Size, shown: { width: number; height: number }): Promise<Played> {
  const t0 = page.cpuTicks();
  const r = await page.evaluate(
    async ({ name, seconds, shown, output }) => {
      const loaded = await (globalThis as unknown as { __load(p: string): Promise<{ playback: (...a: unknown[]) => Promise<Record<string, unknown>> }> }).__load("/bench/playbackPage.ts");
      return loaded.playback(name, seconds, shown, false, false, output) as Promise<{ dropRate: number; expected: number; drawn: number; rafMs: { p50: number } }>;
    },
    { name: `${size.name}.mp4`, seconds: SECONDS, shown, output: { width: size.width, height: size.height } },
  );
  const ticks = page.cpuTicks() - t0;
  return { dropRate: r.dropRate, rafP50: r.rafMs.p50, reached: r.expected, cpuMsPerSecond: (ticks * TICK_MS) / SECONDS };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (x: number) => `${(x * 100).toFixed(0)} %`;

const PLAYS = ["first", "second"] as const;

it("editor playback against the bare page", async () => {
  const results = new Map<string, Played[]>();
  const idle = new Map<string, number[]>();
  const note = (key: string, r: Played) => results.set(key, [...(results.get(key) ?? []), r]);
  const idleNote = (key: string, hz: number) => idle.set(key, [...(idle.get(key) ?? []), hz]);
  for (let round = 0; round < ROUNDS; round++) {
    for (const size of SIZES) {
      let shown = { width: 876, height: 493 };
      for (const { label, editor } of editors) {
        shown = await editor.open(size);
        idleNote(label, (await editor.idleRepaint()).hz);
        for (const play of PLAYS) note(`${label} ${size.name} ${play}`, await editor.play());
        // Closed before the next one plays: an open program beside it would share the processor.
        await editor.close();
      }
      bare = await openWebKitPage({ [`${size.name}.mp4`]: clipFile(size) });
      idleNote("empty page", (await bare.session.run<{ hz: number }>(MOVE_ONE_ELEMENT, 3000)).hz);
      for (const play of PLAYS) note(`bare ${size.name} ${play}`, await barePlay(bare, size, shown));
      await bare.close();
      bare = undefined;
    }
  }
  const lines: string[] = [`${ROUNDS} rounds of ${SECONDS} s, medians; monitor canvas at the output size, shown as the editor's program monitor shows it`];
  for (const size of SIZES) {
    for (const play of PLAYS) {
      const b = results.get(`bare ${size.name} ${play}`)!;
      const bDrop = median(b.map((r) => r.dropRate));
      const bRaf = median(b.map((r) => r.rafP50));
      lines.push(`${size.name}, ${play} play after a start: bare page drops ${pct(bDrop)}, display-frame p50 ${bRaf.toFixed(1)} ms, processor ${median(b.map((r) => r.cpuMsPerSecond)).toFixed(0)} ms/s`);
      for (const { label } of editors) {
        const e = results.get(`${label} ${size.name} ${play}`)!;
        const drop = median(e.map((r) => r.dropRate));
        const raf = median(e.map((r) => r.rafP50));
        lines.push(
          `  ${label}: drops ${pct(drop)} (${((drop - bDrop) * 100).toFixed(1)} points over the bare page; goal ≤ 5), display-frame p50 ${raf.toFixed(1)} ms (${(raf / bRaf).toFixed(2)}×; goal ≤ 1.2×), ` +
            `per playhead move ${median(e.map((r) => r.clipDraws ?? 0)).toFixed(2)} clip-layer and ${median(e.map((r) => r.playheadDraws ?? 0)).toFixed(2)} playhead-layer redraws, ` +
            `processor ${median(e.map((r) => r.cpuMsPerSecond)).toFixed(0)} ms/s`,
        );
      }
    }
  }
  const idleLine = [...idle.entries()].map(([k, v]) => `${k} ${median(v).toFixed(0)} Hz`).join(", ");
  lines.push(`one 4×4 px element moved each frame, not playing: ${idleLine}`);
  console.log(lines.join("\n"));
});
