// Playback in the window: a generated clip imported through the bin, its
// frames in the source monitor against ffmpeg's, play that keeps the page's
// clock and shows the frame its playhead reports, and the waveform peaks of
// its tone.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { PNG } from "pngjs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, sleep, until } from "./testing/harness";
import { buildXInput, xInput, xScreenPixels } from "./testing/xinput";
import { ffmpegRaw, makeClip, readFrame, readSamples } from "./testing/media";

const W = 320;
const H = 180;
const FRAMES = 300;
const TONE_AMPLITUDE = 0.5;
/**
 * How far the shown picture may trail the playhead while playing, in frames
 * (0.4 s at 30 fps): a draw, a composite and the audio output's steps on a
 * busy machine, with room to spare.
 */
const TRAIL_FRAMES = 12;

const BT709_TO_RGB = "scale=in_color_matrix=bt709:out_range=full";

/** ffmpeg's RGB picture of frame n. */
const ffmpegFrame = (path: string, n: number): Uint8Array => readFrame(path, n, { filter: BT709_TO_RGB });

/** ffmpeg's RGB pictures of every frame, one after another. */
const ffmpegFrames = (path: string): Uint8Array => ffmpegRaw(path, ["-vf", BT709_TO_RGB, "-pix_fmt", "rgb24"]);

/** The frame in from..to whose ffmpeg picture is nearest the given RGB pixels. */
function nearestFrame(pixels: Uint8Array, all: Uint8Array, from: number, to: number): { frame: number; diff: number } {
  const size = W * H * 3;
  let best = { frame: -1, diff: Infinity };
  for (let n = from; n <= to; n++) {
    let sum = 0;
    for (let i = 0; i < size; i++) sum += Math.abs(pixels[i] - all[n * size + i]);
    if (sum / size < best.diff) best = { frame: n, diff: sum / size };
  }
  return best;
}

/** Largest maximum of a stored "SWPK" buffer's finest level. */
function peakMax(bytes: Uint8Array): number {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (v.getUint32(0) !== 0x5357504b) throw new Error("not a peaks buffer");
  const n = v.getUint32(18);
  let max = -128;
  for (let i = 0; i < n; i++) max = Math.max(max, v.getInt8(22 + n + i));
  return max;
}

describe("playback in the window", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let helper = "";
  let clip = "";
  /** ffmpeg's pictures of every frame of the clip. */
  let all: Uint8Array = new Uint8Array(0);

  const centre = (selector: string) =>
    s.run<{ x: number; y: number }>(
      `const b = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`,
    );
  const click = async (selector: string, double = false) => {
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const at = await centre(selector);
    // One helper run for both presses: two runs can fall outside the double-click time under load.
    await xInput(helper, env, double ? "dblclick" : "click", rect.x + at.x, rect.y + at.y);
  };
  const timecode = () =>
    s.run<string>(`return document.querySelector("[data-testid=source-monitor] [data-testid=transport] input").value;`);
  const frameOf = (tc: string) => {
    const [h, m, sec, f] = tc.split(/[:;]/).map(Number);
    return ((h * 60 + m) * 60 + sec) * 30 + f;
  };

  /** The source monitor's picture as the X server shows it, against ffmpeg's frame. */
  const shownDiff = async (n: number) => {
    const box = await s.run<{ x: number; y: number; w: number; h: number }>(`
      const b = document.querySelector("[data-testid=source-monitor] canvas").getBoundingClientRect();
      return { x: Math.round(b.left), y: Math.round(b.top), w: Math.round(b.width), h: Math.round(b.height) };`);
    expect([box.w, box.h]).toEqual([W, H]);
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const shown = xScreenPixels(helper, env, rect.x + box.x, rect.y + box.y, W, H);
    const want = ffmpegFrame(clip, n);
    let sum = 0;
    for (let i = 0; i < shown.length; i++) sum += Math.abs(shown[i] - want[i]);
    return sum / shown.length;
  };

  /** The smallest difference seen while the picture settles (a loaded machine draws the frame late). */
  const pictureDiff = async (n: number) => {
    await until(`frame ${n} on screen`, async () => frameOf(await timecode()) === n);
    let best = Infinity;
    for (const end = Date.now() + 15000; best >= 6 && Date.now() < end;) {
      await sleep(300);
      best = Math.min(best, await shownDiff(n));
    }
    return best;
  };

  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    clip = join(dir, "clip.mp4");
    makeClip(clip, {
      width: W,
      height: H,
      rate: 30,
      seconds: FRAMES / 30,
      tone: 440,
      volume: TONE_AMPLITUDE * 8,
      preset: "fast",
      gop: 30,
      bframes: 2,
      bt709: true,
      aac: { bitrate: "128k" },
      threads: 1,
    });
    all = ffmpegFrames(clip);
    const answers = join(dir, "answers.json");
    writeFileSync(answers, JSON.stringify({ open: [[clip]] }));
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${answers}`]);
    await until(
      "the workspace",
      () => s.run<boolean>(`return !!document.querySelector("[data-testid=workspace] [data-region=bin]");`),
      30000,
    );
  });

  afterAll(async () => {
    if (s && process.env.E2E_SHOTS)
      writeFileSync(join(process.env.E2E_SHOTS, "playback.png"), Buffer.from(await s.cmd<string>("GET", "/screenshot"), "base64"));
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  // Skipped: the dropped clip's peaks never reach the page's database in the window yet.
  it("stores waveform peaks that match the tone's level for a clip dropped on the window", async () => {
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    await xInput(helper, env, "drag", rect.x + 300, rect.y + 200, clip);
    const bytes = await until(
      "the stored peaks",
      () =>
        s.run<number[] | null>(`
          const db = await new Promise((ok, fail) => { const r = indexedDB.open("tolvo-wrenly"); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
          const value = await new Promise((ok) => { const r = db.transaction("peaks").objectStore("peaks").getAll(); r.onsuccess = () => ok(r.result[0] ?? null); r.onerror = () => ok(null); });
          db.close();
          return value ? [...new Uint8Array(value.buffer ?? value, value.byteOffset ?? 0, value.byteLength)] : null;`),
      30000,
    );
    // Against ffmpeg's decode of the same AAC: the encoder overshoots the tone a
    // little, and the webview's decoder lands a few hundredths from ffmpeg's there.
    const decoded = readSamples(clip);
    const level = decoded.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
    expect(Math.abs(peakMax(new Uint8Array(bytes)) - Math.round(level * 127))).toBeLessThanOrEqual(5);
  });

  describe("in the source monitor", () => {
    it("imports the clip and shows frames 0, 45 and the last as ffmpeg decodes them", async () => {
      await s.run(
        `[...document.querySelectorAll("[data-region=bin] button")].find((b) => b.textContent.trim() === "Import").setAttribute("data-e2e", "import");`,
      );
      await click("[data-e2e=import]");
      await until("the asset in the bin", () => s.run<boolean>(`return !!document.querySelector("[data-bin-asset]");`), 30000);
      await click("[data-bin-asset]", true);
      await until(
        "the source monitor",
        () => s.run<boolean>(`const c = document.querySelector("[data-testid=source-monitor] canvas"); return !!c && c.width === ${W};`),
        30000,
      );

      expect(await pictureDiff(0)).toBeLessThan(6);

      // A press on the scrub bar at the pixel that maps to frame 45.
      const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
      const bar = await s.run<{ x: number; y: number }>(`
        const b = document.querySelector("[data-testid=source-scrub-bar] canvas").getBoundingClientRect();
        let x = Math.floor(b.left + (45 / ${FRAMES}) * b.width);
        while (Math.round(((x - b.left) / b.width) * ${FRAMES}) < 45) x++;
        return { x, y: Math.round(b.top + b.height / 2) };`);
      await xInput(helper, env, "click", rect.x + bar.x, rect.y + bar.y);
      expect(await pictureDiff(45)).toBeLessThan(6);

      await click(`[data-testid=source-monitor] button[title="Go to end (End)"]`);
      expect(await pictureDiff(FRAMES - 1)).toBeLessThan(6);
    });

    it("plays at the page's own clock and shows the frame its playhead reports", async () => {
      await click(`[data-testid=source-monitor] button[title="Go to start (Home)"]`);
      await until("frame 0", async () => frameOf(await timecode()) === 0);
      await click(`[data-testid=source-monitor] button[title="Play/Pause (Space)"]`);
      // Two reads of the playhead, 2 s apart by the page's clock, each taken in
      // the display frame whose clock tick moved it (our callback runs after
      // the player's tick in the same frame), so a loaded machine's late
      // frames move both the reading and the playhead alike.
      const reads = await s.run<{ f: number; t: number }[]>(`
        const monitor = window.__splicewrightStore.source;
        const moved = () => new Promise((resolve) => {
          let last = monitor.playhead();
          const look = () => {
            const f = monitor.playhead();
            if (f !== last && f > 0) resolve({ f, t: performance.now() });
            else { last = f; requestAnimationFrame(look); }
          };
          requestAnimationFrame(look);
        });
        const first = await moved();
        await new Promise((r) => setTimeout(r, 2000));
        return [first, await moved()];`);
      const elapsedFrames = ((reads[1].t - reads[0].t) / 1000) * 30;
      // At normal speed the playhead is the audio output's clock rounded to a
      // frame at each tick: half a frame at each read, and the clock moves in
      // the audio output's steps, which a starved audio thread hands on late
      // (up to 3.5 frames seen on two busy cores): 5 frames, still well short
      // of a wrong rate (24 for 30 fps is 12 frames off here).
      expect(Math.abs(reads[1].f - reads[0].f - elapsedFrames)).toBeLessThanOrEqual(5);

      // While it plays (the first play since the program started): the X
      // server's picture is a frame of the clip, never one past the playhead
      // read after the shot, and at most TRAIL_FRAMES behind the playhead read
      // before it. The playhead is the audio output's clock; the picture
      // follows it by a draw and a composite, and a frame it cannot show in
      // time is skipped, so a picture seconds behind the sound is a fault.
      const box = await s.run<{ x: number; y: number; w: number; h: number }>(`
        const b = document.querySelector("[data-testid=source-monitor] canvas").getBoundingClientRect();
        return { x: Math.round(b.left), y: Math.round(b.top), w: Math.round(b.width), h: Math.round(b.height) };`);
      const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
      let checked = 0;
      for (let shot = 0; shot < 5; shot++) {
        const before = await s.run<number>(`return window.__splicewrightStore.source.playhead();`);
        const pixels = xScreenPixels(helper, env, rect.x + box.x, rect.y + box.y, W, H);
        const after = await s.run<number>(`return window.__splicewrightStore.source.playhead();`);
        // At the end the picture no longer moves: nothing left to compare.
        if (after >= FRAMES - 1) break;
        checked++;
        const shown = nearestFrame(pixels, all, 0, FRAMES - 1);
        expect(shown.diff, `a picture of the clip near frame ${before}`).toBeLessThan(6);
        expect(shown.frame).toBeLessThanOrEqual(after);
        expect(before - shown.frame, `frames the picture trails the playhead at frame ${before}`).toBeLessThanOrEqual(TRAIL_FRAMES);
        await sleep(150);
      }
      expect(checked).toBeGreaterThan(0);

      // Paused: the picture is the frame the playhead reports.
      if (await s.run<boolean>(`return window.__splicewrightStore.source.playing();`)) {
        await click(`[data-testid=source-monitor] button[title="Play/Pause (Space)"]`);
      }
      await until("playback stopped", async () => !(await s.run<boolean>(`return window.__splicewrightStore.source.playing();`)));
      const parked = await s.run<number>(`return window.__splicewrightStore.source.playhead();`);
      expect(frameOf(await timecode())).toBe(parked);
      expect(await pictureDiff(parked)).toBeLessThan(6);

      // The window is composited only where it changed: what the X server
      // shows is the page's own picture, with nothing left behind by the
      // frames played (an old picture, timecode or scrub-bar head).
      const size = await s.run<{ w: number; h: number }>(`return { w: window.innerWidth, h: window.innerHeight };`);
      let stale = Infinity;
      for (let attempt = 0; attempt < 5 && stale > 0; attempt++) {
        const page = PNG.sync.read(Buffer.from(await s.cmd<string>("GET", "/screenshot"), "base64"));
        const screen = xScreenPixels(helper, env, rect.x, rect.y, size.w, size.h);
        expect([page.width, page.height]).toEqual([size.w, size.h]);
        stale = 0;
        for (let i = 0; i < size.w * size.h; i++) {
          const d = Math.max(...[0, 1, 2].map((c) => Math.abs(screen[i * 3 + c] - page.data[i * 4 + c])));
          if (d > 16) stale++;
        }
        if (stale > 0) await sleep(300);
      }
      expect(stale, "pixels where the X server's window differs from the page's picture").toBe(0);
    });
  });
});
