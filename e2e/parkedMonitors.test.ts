// The monitors show the frame under a parked playhead before anything was
// ever played, as the X server shows the window: two clips imported and
// placed with the real pointer and keyboard, a double-click in the bin, a
// click on the ruler.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { PNG } from "pngjs";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, sleep, until } from "./testing/harness";
import { ffmpegFrame, meanDiff } from "./testing/pictures";
import { buildXInput, xInput, xScreenPixels } from "./testing/xinput";
import { makeClip } from "./testing/media";

const W = 320;
const H = 180;
const RATE = 30;
const SECONDS = 6;
/** The clip's own frame 3 s in. */
const RULER_FRAME = 3 * RATE;

function clipOf(path: string, source: string, tone: number) {
  makeClip(path, {
    width: W,
    height: H,
    rate: RATE,
    seconds: SECONDS,
    pattern: source,
    tone,
    preset: "veryfast",
    gop: 30,
    bt709: true,
    aac: {},
    shortest: true,
    threads: 1,
  });
}

describe("parked monitors before any playback", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let helper = "";
  const clipA = () => join(dir, "harbour.mp4");
  const clipB = () => join(dir, "bridge.mp4");

  const windowRect = () => s.cmd<{ x: number; y: number }>("GET", "/window/rect");
  const boxOf = (selector: string) =>
    until(`${selector} on screen`, () =>
      s.run<{ x: number; y: number; w: number; h: number } | null>(
        `const e = document.querySelector(args[0]); if (!e) return null; const r = e.getBoundingClientRect();
         return r.width > 0 ? { x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) } : null;`,
        selector,
      ),
    );
  const clickAt = async (selector: string, double = false, atX?: number) => {
    const [win, box] = [await windowRect(), await boxOf(selector)];
    await xInput(
      helper,
      env,
      double ? "dblclick" : "click",
      win.x + box.x + (atX ?? Math.round(box.w / 2)),
      win.y + box.y + Math.round(box.h / 2),
    );
  };
  /** A double-click on a bin row's thumbnail (one on its name starts renaming it). */
  const openFromBin = async (row: string) => clickAt(row, true, 46);
  /** The X server's pixels of an element's box. */
  const xPixels = async (selector: string) => {
    const [win, box] = [await windowRect(), await boxOf(selector)];
    return { box, pixels: xScreenPixels(helper, env, win.x + box.x, win.y + box.y, box.w, box.h) };
  };
  /**
   * The smallest difference between the X server's pixels of the canvas and
   * ffmpeg's frame over a few seconds (a loaded machine draws late); a black
   * monitor stays far above the bound however long it is given.
   */
  const shownDiff = async (canvas: string, clip: string, frame: number) => {
    let best = Infinity;
    let last: { box: { w: number; h: number }; pixels: Uint8Array } | null = null;
    for (const end = Date.now() + 15000; best >= 12 && Date.now() < end;) {
      await sleep(300);
      last = await xPixels(canvas);
      best = Math.min(best, meanDiff(last.pixels, ffmpegFrame(clip, frame, last.box.w, last.box.h, { fit: true })));
    }
    return best;
  };
  /** The X server's picture of the whole window, as a PNG. */
  const xWindowPng = async () => {
    const win = await windowRect();
    const size = await s.run<{ w: number; h: number }>(`return { w: window.innerWidth, h: window.innerHeight };`);
    const rgb = xScreenPixels(helper, env, win.x, win.y, size.w, size.h);
    const png = new PNG({ width: size.w, height: size.h });
    for (let i = 0; i < size.w * size.h; i++) {
      png.data.set(rgb.subarray(i * 3, i * 3 + 3), i * 4);
      png.data[i * 4 + 3] = 255;
    }
    return PNG.sync.write(png);
  };
  /** The open sequence's video clips as [start, length], in start order. */
  const videoClips = () =>
    s.run<number[][]>(`const doc = window.__splicewrightStore.session.doc;
      return doc.tracksOf("video").flatMap((t) => doc.clipsOf(t.id)).sort((a, b) => a.recStart - b.recStart).map((c) => [c.recStart, c.recDur]);`);
  const playing = () => s.run<boolean>(`return window.__splicewrightStore.playing();`);

  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    clipOf(clipA(), "testsrc2", 440);
    clipOf(clipB(), "smptebars", 660);
    writeFileSync(join(dir, "answers.json"), JSON.stringify({ open: [[clipA(), clipB()]] }));
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${join(dir, "answers.json")}`]);
    await until(
      "the workspace",
      () => s.run<boolean>(`return !!document.querySelector("section[data-panel=program]") && !!window.__splicewrightStore;`),
      30000,
    );
  });

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail" && s) {
      writeFileSync(
        join(process.env.E2E_SHOTS ?? dir, "parked-monitors-failed.png"),
        Buffer.from(await s.cmd<string>("GET", "/screenshot"), "base64"),
      );
      writeFileSync(join(process.env.E2E_SHOTS ?? dir, "parked-monitors-failed-x.png"), await xWindowPng());
    }
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  const assetRow = (name: string) =>
    until(
      `${name} in the bin`,
      () =>
        s.run<string | null>(
          `const r = [...document.querySelectorAll("[data-bin-asset]")].find((x) => x.textContent.includes(args[0]));
         return r ? '[data-bin-asset="' + r.getAttribute("data-bin-asset") + '"]' : null;`,
          name,
        ),
      30000,
    );

  it("shows the opened clip's first frame in the source monitor after a double-click in the bin", async () => {
    await s.run(
      `[...document.querySelectorAll("[data-region=bin] button")].find((b) => b.textContent.trim() === "Import").setAttribute("data-e2e", "import");`,
    );
    await clickAt("[data-e2e=import]");
    const harbour = await assetRow("harbour");
    await assetRow("bridge");
    await openFromBin(harbour);
    await until(
      "the source monitor's picture",
      () => s.run<boolean>(`const c = document.querySelector("[data-testid=source-monitor] canvas"); return !!c && c.width === ${W};`),
      30000,
    );
    // Against ffmpeg's frame at the same size: about 2 on a good picture; black is over 60.
    expect(await shownDiff("[data-testid=source-monitor] canvas", clipA(), 0)).toBeLessThan(12);
    expect(await playing()).toBe(false);
  });

  it("shows the frame under the playhead in the program monitor after a click on the ruler, before any playback", async () => {
    // The open clip inserted at the playhead, the second dragged from the bin to where the first ends.
    await xInput(helper, env, "key", "comma");
    await until("the first clip placed", async () => (await videoClips()).length === 1, 15000);
    const [first] = await videoClips();
    const [win, lanes] = [await windowRect(), await boxOf("[data-testid=timeline-canvas] canvas")];
    const view = await s.run<{
      zoom: number;
      scroll: number;
      fps: number;
    }>(`const st = window.__splicewrightStore; const r = st.session.doc.settings.frameRate;
      return { zoom: st.zoom(), scroll: st.scrollFrame(), fps: r.num / r.den };`);
    const xOf = (frame: number) => Math.round(win.x + lanes.x + (frame - view.scroll) * view.zoom);
    const from = await boxOf(await assetRow("bridge"));
    await xInput(
      helper,
      env,
      "pointer-drag",
      win.x + from.x + 46,
      win.y + from.y + Math.round(from.h / 2),
      xOf(first[1]) + 3,
      win.y + lanes.y + 48,
    );
    await until("both clips placed", async () => (await videoClips()).length === 2, 15000);
    const [, second] = await videoClips();
    expect(second[0]).toBeGreaterThanOrEqual(first[1]);

    // A click on the ruler where 3 s is: 3 s into the first clip.
    const at = Math.round(3 * view.fps);
    await xInput(helper, env, "click", xOf(at), win.y + lanes.y + 12);
    await until("the playhead at 3 s", () => s.run<boolean>(`return window.__splicewrightStore.playhead() === ${at};`));
    expect(await playing()).toBe(false);
    expect(await shownDiff("[data-testid=program-canvas]", clipA(), RULER_FRAME)).toBeLessThan(12);
  });
});
