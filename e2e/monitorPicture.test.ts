// The monitor's picture in the program's own webview: drawn at the size the
// canvas is shown at, it must look like the output-size picture (what an
// export draws) scaled down to that size, and be drawn again, as sharp, when
// the panel or the window changes that size.
import { makeClip } from "./testing/media";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openWebKitPage, type WebKitPage } from "../bench/webkitPage";
import { privateEnv, removeDir, until } from "./testing/harness";

/** The mean difference, of 255, allowed against the output-size picture averaged down to the shown size. */
const MEAN_DIFFERENCE = 2;
/** The share of that picture's detail (neighbouring-pixel differences) the monitor's must keep. */
const DETAIL_KEPT = 0.85;

interface Compared {
  drawn: [number, number];
  shown: [number, number];
  difference: number;
  detail: number;
}

// Waits for a picture drawn at the size the canvas is laid out at, then compares it.
const COMPARE = `
  const m = window.__monitor;
  const { averagedDown, meanDifference, detail } = await window.__load("/e2e/monitorPicturePage.ts");
  const want = m.shown();
  const w = Math.min(m.output.width, Math.round(want.width));
  const h = Math.min(m.output.height, Math.round(want.height));
  for (const end = performance.now() + 60000; performance.now() < end; ) {
    const last = m.drawn[m.drawn.length - 1];
    if (last && last.width === w && last.height === h) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  const last = m.drawn[m.drawn.length - 1];
  if (!last) return null;
  const ref = averagedDown(await m.atOutputSize(), last.width, last.height);
  return {
    drawn: [last.width, last.height],
    shown: [w, h],
    difference: meanDifference(last, ref),
    detail: detail(last) / detail(ref),
  };`;

describe("the monitor's picture at the size it is shown at", () => {
  let dir = "";
  let page: WebKitPage;

  beforeAll(async () => {
    ({ dir } = privateEnv());
    const clip = join(dir, "clip.mp4");
    // Fine detail (testsrc2's pattern and text), so that aliasing or blur shows.
    makeClip(clip, { width: 1280, height: 720, rate: 30, seconds: 1, preset: "veryfast", gop: 30, threads: 1 });
    page = await openWebKitPage({ "clip.mp4": clip });
    await page.session.cmd("POST", "/window/rect", { width: 1400, height: 900 });
  });

  afterAll(async () => {
    await page?.session.run(`window.__monitor?.close();`).catch(() => undefined);
    await page?.close();
    if (dir) removeDir(dir);
  });

  const compare = async () => {
    const got = await page.session.run<Compared | null>(COMPARE);
    expect(got, "a picture drawn").not.toBeNull();
    return got!;
  };

  it("draws the shown pixels, looks like the export's picture scaled down, and is drawn again when the panel or the window resizes", async () => {
    await page.session.run(`
      const { openMonitor } = await window.__load("/e2e/monitorPicturePage.ts");
      window.__monitor = await openMonitor("clip.mp4", "26vw", 12);`);

    // Shown at about half the output size: minified, through a mip level.
    const first = await compare();
    expect(first.drawn).toEqual(first.shown);
    expect(first.drawn[0]).toBeLessThan(1280);
    expect(first.difference).toBeLessThanOrEqual(MEAN_DIFFERENCE);
    expect(first.detail).toBeGreaterThanOrEqual(DETAIL_KEPT);

    // The panel made larger: a new picture at each new size, as sharp. At about
    // two texels a pixel (a 1080p sequence in a default program monitor) the
    // picture is minified without a mip level.
    const panels: Compared[] = [];
    for (const width of ["44vw", "70vw"]) {
      await page.session.run(`window.__monitor.canvas.style.width = args[0];`, width);
      const panel = await compare();
      expect(panel.drawn).toEqual(panel.shown);
      expect(panel.drawn[0]).toBeGreaterThan((panels.at(-1) ?? first).drawn[0]);
      expect(panel.difference).toBeLessThanOrEqual(MEAN_DIFFERENCE);
      expect(panel.detail).toBeGreaterThanOrEqual(DETAIL_KEPT);
      panels.push(panel);
    }
    const panel = panels.at(-1)!;

    // The window made smaller shrinks the canvas with it.
    await page.session.cmd("POST", "/window/rect", { width: 900, height: 700 });
    await until("the canvas to shrink with the window", async () => {
      const w = await page.session.run<number>(`return window.__monitor.shown().width;`);
      return w < panel.drawn[0] - 100;
    });
    const window = await compare();
    expect(window.drawn).toEqual(window.shown);
    expect(window.difference).toBeLessThanOrEqual(MEAN_DIFFERENCE);
    expect(window.detail).toBeGreaterThanOrEqual(DETAIL_KEPT);
    console.log(`monitor picture against the export's, averaged down: ${JSON.stringify({ first, panels, window })}`);
  });
});
