// Playback in the real editor window against the bare page and the system's
// own video players, in one run. The editor (the release build, its page as a
// user sees it) holds a 200-clip, 8-track timeline on screen and plays 10 s of
// a graded 720p30 and a graded 1080p30 sequence with its sound; the bare page
// (bench/webkitPage.ts) plays the same file, pictures and sound, through the
// same monitor player, compositor and audio engine into a canvas shown at the
// size the editor's program monitor has; mpv (its GL output, through the same
// software renderer, with its own contrast, saturation and brightness in its
// shader) and ffplay (SDL) play the file in a borderless window of that size.
// Rounds take each in turn, so the machine's load meets all alike, and treat
// them alike: each round starts each program anew and plays twice, so the
// first play after a start (the script engine and the decoder not yet warm)
// is set beside the others' first play, and the second beside their second.
//
// A frame counts as shown when the X server showed it: the media carry their
// frame number burnt in (e2e/testing/frameStamp.ts), and ffmpeg records the picture's
// stamp band off the screen 60 times a second while it plays. The page's own
// draw calls are printed beside it. Processor time is read per thread from
// /proc and divided by the frames shown: the decoder's threads and the page's
// main thread, each against the bare page's; the software renderer's threads
// (llvmpipe) per 10 s played, beside the players'.
//
// Run: taskset -c 0-5 env LOAD=3 npx vitest run --config bench/vitest.editorPlayback.config.ts
//   (six cores, three of them busy: the busy loops inherit the cores). Needs
//   Debian's mpv (apt-get install mpv) for its player; without it only ffplay
//   (from ffmpeg) plays beside the editor.
//   ROUNDS=3 (default 3), LOAD=<busy processes> or LOAD=half (half the cores)
//   for a CPU load on the other cores while everything runs, BEFORE=<path of
//   an older build's splicewright> (or <label>=<path>,… for several) adds
//   that build's editor to every round.
// Goals: the editor's first play within 5 points of its second; the editor
// within 5 points of the bare page, and of each player in every round; its
// decoder's processor time per shown frame at most 1.2× the bare page's. A round in which the empty page
// repaints under 30 Hz says nothing about playback: it is said so, and done
// again (at most ROUNDS more times).
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { recordStamps, shownFrames, stampFilter, type ScreenRect } from "../e2e/testing/frameStamp";
import { BINARY, Driver, privateEnv, removeDir, type Session, until } from "../e2e/testing/harness";
import { putLocalSnapshot, snapshotOf } from "../e2e/testing/localProject";
import { openWebKitPage, PAGE_MAIN_THREAD, threadTicksOf, type WebKitPage } from "./webkitPage";
import { keptFile, makeClip } from "../e2e/testing/media";

const DIR = join(tmpdir(), "splicewright-editor-playback-bench");
const SECONDS = 10;
const ROUNDS = Number(process.env.ROUNDS) || 3;
const GRADE = { exposure: 0.3, contrast: 1.1, saturation: 1.2, temperature: 10, tint: 0 };
const SIZES = [
  { name: "720p", width: 1280, height: 720 },
  { name: "1080p", width: 1920, height: 1080 },
] as const;
type Size = (typeof SIZES)[number];
// 12 s of media: the played 10 s and the clips after them.
const MEDIA_FRAMES = 360;
/** Below this an empty page's repaint rate says the machine, not the program, sets the pace. */
const MEANINGFUL_HZ = 30;
/** The webview's decoding threads (its "VideoDecoder queue" and GStreamer's libav ones). */
const DECODER_THREAD = /decoder|avdec|h264|libav/i;
/** Mesa's software renderer's threads. */
const SOFTWARE_GL_THREAD = /llvmpipe/i;

function clipFile(size: Size): string {
  const path = join(DIR, `stamped-${size.name}.mp4`);
  return keptFile(path, (temp) => {
    makeClip(temp, {
      width: size.width,
      height: size.height,
      rate: 30,
      seconds: MEDIA_FRAMES / 30,
      tone: 440,
      filterComplex: stampFilter(size.width, size.height),
      preset: "veryfast",
      gop: 30,
      aac: { bitrate: "96k" },
    });
  });
}

/**
 * Four video and four audio tracks of 25 clips each, 12 frames a clip. V1 and A1
 * cut the first 10 s of the file end to end, graded; the other tracks hold
 * clips from 10 s on, so the whole timeline is on screen while only one video
 * layer plays, as on the bare page.
 */
function timelineSnapshot(size: Size, clip: string) {
  const { snapshot, assetId } = snapshotOf({
    clip,
    width: size.width,
    height: size.height,
    rate: { num: 30, den: 1 },
    frames: MEDIA_FRAMES,
  });
  const tracks = [];
  const clips = [];
  for (const kind of ["video", "audio"] as const) {
    for (let i = 0; i < 4; i++) {
      const id = `${kind === "video" ? "V" : "A"}${i + 1}`;
      tracks.push({ id, kind, index: i, name: id, muted: false, solo: false, locked: false });
      for (let n = 0; n < 25; n++) {
        const recStart = (i === 0 ? 0 : SECONDS * 30 + (i - 1) * 4) + n * 12;
        clips.push({
          id: `${id}-${n}`,
          trackId: id,
          mediaId: assetId,
          role: kind,
          recStart,
          recDur: 12,
          srcIn: Math.min(recStart, MEDIA_FRAMES - 12),
          linkedGroupId: i === 0 ? `g${n}` : null,
          gainDb: 0,
          opacity: 1,
          color: kind === "video" ? GRADE : null,
          transform: null,
          keyframes: null,
          speed: null,
          label: `${id} ${n}`,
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
// What the page asks for while it plays: video and audio chunks given to the
// decoders, and shell commands with the bytes they answered. Installed before
// a play and read (and removed) after it, in either page.
const COUNT_WORK = `
  const w = { video: 0, audio: 0, ipc: {}, ipcBytes: 0 };
  const vd = VideoDecoder.prototype.decode;
  const ad = AudioDecoder.prototype.decode;
  const f = window.fetch;
  VideoDecoder.prototype.decode = function (c) { w.video++; return vd.call(this, c); };
  AudioDecoder.prototype.decode = function (c) { w.audio++; return ad.call(this, c); };
  window.fetch = async function (url, init) {
    const m = /__ipc\\/([^?]+)/.exec(String(url));
    const res = await f.call(this, url, init);
    if (m) {
      const name = decodeURIComponent(m[1]);
      w.ipc[name] = (w.ipc[name] || 0) + 1;
      const n = Number(res.headers.get("content-length"));
      if (n) w.ipcBytes += n;
    }
    return res;
  };
  window.__work = () => {
    VideoDecoder.prototype.decode = vd;
    AudioDecoder.prototype.decode = ad;
    window.fetch = f;
    return w;
  };`;
const WORK = `return window.__work();`;
interface Work {
  video: number;
  audio: number;
  ipc: Record<string, number>;
  ipcBytes: number;
}
const workLine = (w: Work) =>
  `${w.video} video and ${w.audio} audio chunks decoded, shell calls ${
    Object.entries(w.ipc)
      .map(([k, v]) => `${k} ${v}`)
      .join(" ") || "none"
  } (${(w.ipcBytes / 1e6).toFixed(1)} MB)`;

const PARK = `
  window.__splicewrightStore.scrubTo(0);
  await new Promise((r) => setTimeout(r, 1500));`;
const PLAY = `
  const store = window.__splicewrightStore;
  const seconds = args[0];
  const program = document.querySelector("[data-testid=program-canvas]");
  const [clips, playheadLayer] = document.querySelectorAll("[data-testid=timeline-canvas] canvas");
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
  /** Share of the frames played that the X server never showed. */
  dropRate: number;
  /** The same by the page's own draw calls (the editor only). */
  drawDropRate?: number;
  rafP50: number;
  reached: number;
  shown: number;
  clipDraws?: number;
  playheadDraws?: number;
  /** Processor time of the program's processes per second played. */
  cpuMsPerSecond: number;
  /** Processor time per shown frame: the decoder's threads, the page's main thread. */
  decoderMsPerShown: number;
  mainMsPerShown: number;
  /** The software renderer's processor time per 10 s played. */
  glMsPer10s: number;
  /** The busiest threads of the play, ms. */
  threads: [string, number][];
  work: Work;
}
const TICK_MS = 10;

/** What a play cost the program's threads, from two readings of threadTicksOf. */
function threadCost(before: Record<string, number>, after: Record<string, number>, shown: number) {
  const threads = Object.entries(after)
    .map(([k, v]) => [k, (v - (before[k] ?? 0)) * TICK_MS] as [string, number])
    .filter(([, v]) => v > 0)
    .sort((a, b) => b[1] - a[1]);
  const sum = (pick: (name: string) => boolean) => threads.filter(([k]) => pick(k)).reduce((s, [, v]) => s + v, 0);
  const per = Math.max(1, shown);
  return {
    cpuMsPerSecond: sum(() => true) / SECONDS,
    glMsPer10s: (sum((k) => SOFTWARE_GL_THREAD.test(k)) * 10) / SECONDS,
    decoderMsPerShown: sum((k) => DECODER_THREAD.test(k)) / per,
    mainMsPerShown: sum((k) => k === PAGE_MAIN_THREAD) / per,
    threads: threads.slice(0, 6),
  };
}

/** Where a page's element is on the X server's screen. */
async function screenRectOf(s: Session, selector: string): Promise<ScreenRect> {
  const box = await s.run<{ x: number; y: number; width: number; height: number }>(
    `const b = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: Math.round(b.left), y: Math.round(b.top), width: Math.round(b.width), height: Math.round(b.height) };`,
  );
  const win = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
  return { ...box, x: win.x + box.x, y: win.y + box.y };
}

/** Plays with the screen recorded; the frames shown are counted in 0..reached. */
async function recorded<T extends { reached: number }>(env: NodeJS.ProcessEnv, rect: ScreenRect, play: () => Promise<T>) {
  const before = threadTicksOf(env);
  const recording = recordStamps(env, rect);
  const r = await play();
  const read = await recording.stop();
  const shown = shownFrames(read, 0, r.reached + 1);
  return { r, shown, cost: threadCost(before, threadTicksOf(env), shown) };
}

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
    await until(
      "the editor",
      () => this.s!.run<boolean>(`return !!document.querySelector("[data-testid=timeline-canvas] canvas");`),
      60000,
    );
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
      "the timeline and the program monitor drawn at its shown size",
      () =>
        s.run<boolean>(`
          const t = document.querySelector("[data-testid=timeline-canvas] canvas");
          const p = document.querySelector("[data-testid=program-canvas]");
          const at = (css, most) => Math.min(most, Math.round(css * devicePixelRatio));
          return !!t && !!p && t.clientHeight === ${TIMELINE_HEIGHT} && p.clientWidth > 0 && p.width === at(p.clientWidth, ${size.width}) && p.height === at(p.clientHeight, ${size.height}) && !!window.__splicewrightStore;`),
      120000,
    ).catch(async (e) => {
      throw new Error(`${String(e)}: ${await state()}`);
    });
    // The first picture, the sound's PCM, the filmstrip and the peaks settle first: wait until
    // the medium has its peaks and its whole filmstrip (a tile a second) and the derived media
    // have not changed for 3 s (at most 90 s). Peaks are published once, when the whole
    // track is decoded, so a quiet spell alone can end while they are still being made.
    await s.run(`
      const store = window.__splicewrightStore;
      const id = store.session.doc.clips[0].mediaId;
      const done = () => !!store.derived.peaks(id) && (store.derived.strip(id)?.frames.length ?? 0) >= ${Math.ceil(MEDIA_FRAMES / 30)};
      let version = store.derived.version();
      let since = performance.now();
      for (const end = performance.now() + 90000; performance.now() < end && (!done() || performance.now() - since < 3000); ) {
        await new Promise((r) => setTimeout(r, 250));
        if (store.derived.version() !== version) {
          version = store.derived.version();
          since = performance.now();
        }
      }`);
    return s.run(
      `const b = document.querySelector("[data-testid=program-canvas]").getBoundingClientRect(); return { width: Math.round(b.width), height: Math.round(b.height) };`,
    );
  }

  idleRepaint(): Promise<{ hz: number; p50: number }> {
    return this.s!.run(MOVE_ONE_ELEMENT, 3000);
  }

  async play(): Promise<Played> {
    await this.s!.run(PARK);
    await this.s!.run(COUNT_WORK);
    const rect = await screenRectOf(this.s!, "[data-testid=program-canvas]");
    const { r, shown, cost } = await recorded(this.home.env, rect, () =>
      this.s!.run<{ reached: number; drawn: number; clipDraws: number; playheadDraws: number; moves: number; rafP50: number }>(
        PLAY,
        SECONDS,
      ),
    );
    const played = Math.max(1, r.reached + 1);
    const work = await this.s!.run<Work>(WORK);
    return {
      work,
      dropRate: 1 - shown / played,
      drawDropRate: 1 - r.drawn / played,
      rafP50: r.rafP50,
      reached: r.reached,
      shown,
      clipDraws: r.clipDraws / Math.max(1, r.moves),
      playheadDraws: r.playheadDraws / Math.max(1, r.moves),
      ...cost,
    };
  }

  async close() {
    await this.driver?.stop();
    removeDir(this.home.dir);
  }
}

let bare: WebKitPage | undefined;
const editors: { label: string; editor: Editor }[] = [];
const load: ChildProcess[] = [];

function startLoad(): number {
  const asked = process.env.LOAD;
  if (!asked) return 0;
  const n = asked === "half" ? Math.max(1, Math.floor(availableParallelism() / 2)) : Math.max(0, Math.floor(Number(asked)) || 0);
  for (let i = 0; i < n; i++) load.push(spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
  return n;
}

beforeAll(async () => {
  for (const size of SIZES) clipFile(size);
  editors.push({ label: "editor", editor: new Editor(BINARY) });
  // BEFORE=<path> or BEFORE=<label>=<path>,<label>=<path>…
  for (const entry of (process.env.BEFORE ?? "").split(",").filter(Boolean)) {
    const at = entry.indexOf("=");
    editors.push({
      label: at < 0 ? "editor before" : `editor ${entry.slice(0, at)}`,
      editor: new Editor(at < 0 ? entry : entry.slice(at + 1)),
    });
  }
}, 600_000);
afterAll(async () => {
  for (const p of load) p.kill("SIGKILL");
  for (const e of editors) await e.editor.close();
  await bare?.close();
});

interface BarePlayed {
  expected: number;
  drawn: number;
  rafMs: { p50: number };
}

async function barePlay(page: WebKitPage, size: Size, shown: { width: number; height: number }): Promise<Played> {
  await page.evaluate(
    async ({ name, shown, output }) => {
      const loaded = await (
        globalThis as unknown as { __load(p: string): Promise<{ preparePlayback: (...a: unknown[]) => Promise<unknown> }> }
      ).__load("/bench/playbackPage.ts");
      (globalThis as unknown as { __bare: unknown }).__bare = await loaded.preparePlayback(name, shown, false, false, output, true, true);
    },
    { name: `${size.name}.mp4`, shown, output: { width: size.width, height: size.height } },
  );
  await page.session.run(COUNT_WORK);
  const win = await page.session.cmd<{ x: number; y: number }>("GET", "/window/rect");
  const {
    r,
    shown: seen,
    cost,
  } = await recorded(page.env, { x: win.x, y: win.y, ...shown }, async () => {
    const p = await page.evaluate(
      (seconds) => (globalThis as unknown as { __bare: { play(s: number): Promise<BarePlayed> } }).__bare.play(seconds),
      SECONDS,
    );
    return { ...p, reached: p.expected };
  });
  const work = await page.session.run<Work>(WORK);
  return { dropRate: 1 - seen / Math.max(1, r.reached + 1), rafP50: r.rafMs.p50, reached: r.reached, shown: seen, work, ...cost };
}

/** The system's players, each in a borderless window of the monitor's shown size at the screen's top left. */
interface Player {
  label: string;
  command: string;
  args: (file: string, shown: { width: number; height: number }) => string[];
  env?: NodeJS.ProcessEnv;
}
const PLAYERS: Player[] = [
  {
    label: "mpv",
    command: "mpv",
    // Its GL output through the same software renderer; the equaliser runs in its shader, as the grade runs in ours.
    args: (file, { width, height }) => [
      ...["--no-config", "--really-quiet", "--vo=gpu", "--gpu-context=x11egl", "--ao=null", "--no-border", "--osd-level=0"],
      ...[`--geometry=${width}x${height}+0+0`, `--end=${SECONDS}`, "--contrast=10", "--saturation=20", "--brightness=5", file],
    ],
  },
  {
    label: "ffplay",
    command: "ffplay",
    args: (file, { width, height }) => [
      ...["-hide_banner", "-loglevel", "error", "-nostats", "-autoexit", "-noborder", "-left", "0", "-top", "0"],
      ...["-x", String(width), "-y", String(height), "-t", String(SECONDS), file],
    ],
    env: { SDL_AUDIODRIVER: "dummy" },
  },
];

function installed(command: string): boolean {
  try {
    execFileSync("sh", ["-c", `command -v ${command}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

/** Plays the first SECONDS of the file in a player, the screen recorded; its threads read while it runs. */
async function playerPlay(player: Player, size: Size, shown: { width: number; height: number }): Promise<Played> {
  const home = privateEnv();
  const env = { ...home.env, ...player.env };
  try {
    const before = threadTicksOf(env);
    const recording = recordStamps(env, { x: 0, y: 0, ...shown });
    const child = spawn(player.command, player.args(clipFile(size), shown), { env, stdio: "ignore" });
    const ended = new Promise<void>((resolve) => child.once("close", () => resolve()));
    // Read while it runs (a process that has ended has no threads left to read), each thread at its highest.
    const last = { ...before };
    let running = true;
    void ended.then(() => void (running = false));
    const limit = Date.now() + (SECONDS + 60) * 1000;
    while (running && Date.now() < limit) {
      for (const [k, v] of Object.entries(threadTicksOf(env))) last[k] = Math.max(last[k] ?? 0, v);
      await sleep(100);
    }
    if (running) child.kill("SIGKILL");
    await ended;
    const read = await recording.stop();
    const played = SECONDS * 30;
    const shownFrames_ = shownFrames(read, 0, played);
    return {
      dropRate: 1 - shownFrames_ / played,
      rafP50: 0,
      reached: played - 1,
      shown: shownFrames_,
      work: { video: 0, audio: 0, ipc: {}, ipcBytes: 0 },
      ...threadCost(before, last, shownFrames_),
    };
  } finally {
    removeDir(home.dir);
  }
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (x: number) => `${(x * 100).toFixed(0)} %`;
const load3 = () =>
  loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");

const PLAYS = ["first", "second"] as const;

const players = PLAYERS.filter((p) => installed(p.command));

it("editor playback against the bare page and the system's players", async () => {
  const busy = startLoad();
  const rounds: Map<string, Played>[] = [];
  const loadAtStart = load3();
  const results = new Map<string, Played[]>();
  const idle = new Map<string, number[]>();
  const note = (key: string, r: Played) => results.set(key, [...(results.get(key) ?? []), r]);
  const idleNote = (key: string, hz: number) => idle.set(key, [...(idle.get(key) ?? []), hz]);
  const perPlay: string[] = [];
  let done = 0;
  let repeated = 0;
  while (done < ROUNDS && repeated <= ROUNDS) {
    const round = new Map<string, Played>();
    const roundIdle = new Map<string, number>();
    let emptyHz = Infinity;
    for (const size of SIZES) {
      let shown = { width: 876, height: 493 };
      for (const { label, editor } of editors) {
        shown = await editor.open(size);
        roundIdle.set(`${label} ${size.name}`, (await editor.idleRepaint()).hz);
        for (const play of PLAYS) round.set(`${label} ${size.name} ${play}`, await editor.play());
        // Closed before the next one plays: an open program beside it would share the processor.
        await editor.close();
      }
      bare = await openWebKitPage({ [`${size.name}.mp4`]: clipFile(size) });
      const hz = (await bare.session.run<{ hz: number }>(MOVE_ONE_ELEMENT, 3000)).hz;
      emptyHz = Math.min(emptyHz, hz);
      roundIdle.set(`empty page ${size.name}`, hz);
      for (const play of PLAYS) round.set(`bare ${size.name} ${play}`, await barePlay(bare, size, shown));
      await bare.close();
      bare = undefined;
      for (const player of players) {
        for (const play of PLAYS) round.set(`${player.label} ${size.name} ${play}`, await playerPlay(player, size, shown));
      }
    }
    const meaningful = emptyHz >= MEANINGFUL_HZ;
    perPlay.push(
      `round ${done + repeated + 1} (load ${load3()}; empty page ${emptyHz.toFixed(0)} Hz${meaningful ? "" : `: under ${MEANINGFUL_HZ} Hz, the machine sets the pace; not counted, done again`})`,
    );
    for (const [key, r] of round) {
      perPlay.push(
        `  ${key}: shown ${r.shown} of ${r.reached + 1}${r.drawDropRate === undefined ? "" : ` (drawn by the page ${pct(1 - r.drawDropRate)})`}, ` +
          `decoder ${r.decoderMsPerShown.toFixed(1)} ms and page ${r.mainMsPerShown.toFixed(1)} ms per shown frame, software GL ${(r.glMsPer10s / 1000).toFixed(1)} s; ` +
          r.threads.map(([k, v]) => `${k} ${v}`).join(", ") +
          `; ${workLine(r.work)}`,
      );
    }
    if (!meaningful) {
      repeated++;
      continue;
    }
    for (const [key, r] of round) note(key, r);
    rounds.push(round);
    for (const [key, hz] of roundIdle) idleNote(key.replace(/ (720p|1080p)$/, ""), hz);
    done++;
  }
  const lines: string[] = [
    `${done} rounds of ${SECONDS} s (${repeated} done again), medians; ${busy} busy processes on ${availableParallelism()} cores; load ${loadAtStart} at the start, ${load3()} at the end`,
    "frames shown = different frame numbers the X server showed (60 samples/s); the monitors draw at the size the editor's program monitor shows; " +
      `players: ${players.map((p) => p.label).join(", ") || "none installed"}`,
  ];
  if (done === 0) lines.push(`no round where the machine let an empty page repaint at ${MEANINGFUL_HZ} Hz: nothing to compare`);
  for (const size of done === 0 ? [] : SIZES) {
    for (const play of PLAYS) {
      const b = results.get(`bare ${size.name} ${play}`)!;
      const bDrop = median(b.map((r) => r.dropRate));
      const bDec = median(b.map((r) => r.decoderMsPerShown));
      const bMain = median(b.map((r) => r.mainMsPerShown));
      lines.push(
        `${size.name}, ${play} play after a start: bare page drops ${pct(bDrop)}, decoder ${bDec.toFixed(1)} ms and page ${bMain.toFixed(1)} ms per shown frame, ` +
          `display-frame p50 ${median(b.map((r) => r.rafP50)).toFixed(1)} ms, processor ${median(b.map((r) => r.cpuMsPerSecond)).toFixed(0)} ms/s`,
      );
      for (const { label } of editors) {
        const e = results.get(`${label} ${size.name} ${play}`)!;
        const drop = median(e.map((r) => r.dropRate));
        const dec = median(e.map((r) => r.decoderMsPerShown));
        const main = median(e.map((r) => r.mainMsPerShown));
        const second = median(results.get(`${label} ${size.name} second`)!.map((r) => r.dropRate));
        const vsSecond = play === "first" ? `, ${((drop - second) * 100).toFixed(1)} points over its second (goal ≤ 5)` : "";
        lines.push(
          `  ${label}: drops ${pct(drop)}${vsSecond}, ${((drop - bDrop) * 100).toFixed(1)} points over the bare page (goal ≤ 5); by its own draws ${pct(median(e.map((r) => r.drawDropRate ?? 0)))}; ` +
            `decoder ${dec.toFixed(1)} ms per shown frame (${(dec / Math.max(0.01, bDec)).toFixed(2)}× the bare page's; goal ≤ 1.2×), page ${main.toFixed(1)} ms (${(main / Math.max(0.01, bMain)).toFixed(2)}×); ` +
            `display-frame p50 ${median(e.map((r) => r.rafP50)).toFixed(1)} ms, ` +
            `per playhead move ${median(e.map((r) => r.clipDraws ?? 0)).toFixed(2)} clip-layer and ${median(e.map((r) => r.playheadDraws ?? 0)).toFixed(2)} playhead-layer redraws, ` +
            `processor ${median(e.map((r) => r.cpuMsPerSecond)).toFixed(0)} ms/s`,
        );
      }
    }
  }
  if (done > 0) {
    lines.push(
      "",
      "| play | editor drops | bare page | " +
        players.map((p) => `${p.label} |`).join(" ") +
        " editor over the players, worst round (goal ≤ 5) | software GL per 10 s: editor, bare page, " +
        players.map((p) => p.label).join(", ") +
        " |",
    );
    lines.push("|---|---|---|" + players.map(() => "---|").join("") + "---|---|");
    for (const size of SIZES) {
      for (const play of PLAYS) {
        const key = (label: string) => `${label} ${size.name} ${play}`;
        const drop = (label: string) => median(results.get(key(label))!.map((r) => r.dropRate));
        const gl = (label: string) => `${(median(results.get(key(label))!.map((r) => r.glMsPer10s)) / 1000).toFixed(1)} s`;
        const worst = Math.max(
          ...rounds.flatMap((round) => players.map((p) => round.get(key("editor"))!.dropRate - round.get(key(p.label))!.dropRate)),
        );
        lines.push(
          `| ${size.name}, ${play} | ${pct(drop("editor"))} | ${pct(drop("bare"))} | ${players.map((p) => `${pct(drop(p.label))} |`).join(" ")} ` +
            `${players.length ? `${(worst * 100).toFixed(1)} points` : "—"} | ${["editor", "bare", ...players.map((p) => p.label)].map(gl).join(", ")} |`,
        );
      }
    }
  }
  const idleLine = [...idle.entries()].map(([k, v]) => `${k} ${median(v).toFixed(0)} Hz`).join(", ");
  if (idleLine) lines.push(`one 4×4 px element moved each frame, not playing: ${idleLine}`);
  console.log([...perPlay, "", ...lines].join("\n"));
});
