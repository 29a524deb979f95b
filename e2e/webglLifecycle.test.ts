// The page's WebGL over and over, on the software renderer of the test
// display: exports made in the page, a pop-out window with its monitor
// opened and closed, plays, and bare pages closed while their canvas draws.
// Whatever the page does with its contexts, its process never dies of it.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { openWebKitPage } from "../bench/webkitPage";
import { Driver, privateEnv, removeDir, Session, sleep, until, webProcessesOf } from "./testing/harness";
import { audioDeliverable, restoreClipProject } from "./testing/localProject";
import { makeClip } from "./testing/media";
import { buildXInput, xInput } from "./testing/xinput";

const W = 320;
const H = 180;
const FRAMES = 60;
const ROUNDS = 5;
const DATA_DIR = "com.larkspurworks.splicewright";

describe("the page's WebGL life cycle, many times over", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let helper = "";
  let mainHandle = "";
  const out = (name: string) => join(dir, "out", name);
  const POP_OUT = `button[title="Open in its own window (drag to another monitor)"]`;

  const click = async (selector: string, how: "click" | "dblclick" = "click") => {
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const at = await until(`${selector} to show`, () =>
      s.run<{ x: number; y: number } | null>(
        `const e = document.querySelector(args[0]);
         if (!e || e.disabled) return null;
         const b = e.getBoundingClientRect();
         return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`,
        selector,
      ),
    );
    await xInput(helper, env, how, rect.x + at.x, rect.y + at.y);
  };
  const written = (name: string) =>
    until(`${name} to be written`, async () => existsSync(out(name)) && statSync(out(name)).size > 0, 120000).catch((e: Error) => {
      throw new Error(`${e.message} (written: ${readdirSync(join(dir, "out")).join(", ")})`);
    });
  const starts = () => {
    const log = join(dir, "data", DATA_DIR, "logs", "splicewright.log");
    return existsSync(log)
      ? readFileSync(log, "utf8")
          .split("\n")
          .filter((l) => l.includes("Splicewright desktop started")).length
      : 0;
  };

  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    execFileSync("mkdir", ["-p", join(dir, "out")]);
    const clip = join(dir, "clip.mp4");
    makeClip(clip, {
      ...{ width: W, height: H, rate: 30, frames: { count: FRAMES, seconds: FRAMES / 30 }, tone: 440 },
      ...{ preset: "ultrafast", gop: 30, aac: { channels: 2 } },
    });
    const answers = join(dir, "answers.json");
    const save: string[] = [];
    for (let i = 0; i < ROUNDS; i++) save.push(out(`still-${i}.png`), out(`master-${i}.mp4`), out(`voice-${i}.wav`));
    writeFileSync(answers, JSON.stringify({ save }));
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${answers}`]);
    await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=workspace]");`), 60000);
    // A sound deliverable beside the master, so that "Export all" is offered.
    await restoreClipProject(s, {
      clip,
      width: W,
      height: H,
      rate: { num: 30, den: 1 },
      frames: FRAMES,
      deliverables: [audioDeliverable("dw", "Voice", "wav", 16, { width: W, height: H })],
    });
    mainHandle = await s.current();
  });

  afterEach(async (ctx) => {
    if (ctx.task.result?.state !== "fail" || !s) return;
    const png = await s.cmd<string>("GET", "/screenshot").catch(() => null);
    if (png) writeFileSync(join(process.env.E2E_SHOTS ?? dir, `webgl-lifecycle-failed.png`), Buffer.from(png, "base64"));
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("exports in the page, opens and closes a pop-out monitor and plays, round after round, in one web process", async () => {
    expect(webProcessesOf(env).length).toBeGreaterThan(0);
    const started = starts();
    for (let round = 0; round < ROUNDS; round++) {
      // A still and the master, both drawn by the page's export compositor;
      // each export starts once the one before has ended.
      await until("no export running", () => s.run<boolean>(`return window.__splicewrightStore.exporting() === null;`));
      await click(`[data-testid=workspace-header] button[aria-label=Still]`);
      await written(`still-${round}.png`);
      await until("no export running", () => s.run<boolean>(`return window.__splicewrightStore.exporting() === null;`));
      // The master and its sound deliverable, as the deliverables panel's "Export all" asks for them.
      await s.run(`window.__exported = window.__splicewrightStore.exportAllDeliverables().then(String, String);`);
      await written(`voice-${round}.wav`);
      expect(await s.run<string>(`return await window.__exported;`)).toBe("undefined");
      expect(statSync(out(`master-${round}.mp4`)).size).toBeGreaterThan(0);

      // The source monitor in a window of its own, then closed again.
      await click("[data-bin-asset]", "dblclick");
      await until("the source monitor", () => s.run<boolean>(`return window.__splicewrightStore.source.assetId() !== null;`));
      const before = await s.handles();
      await click(`section[data-panel=source] ${POP_OUT}`);
      const popped = await until("the source window", async () => (await s.handles()).find((h) => !before.includes(h)), 30000);
      await s.switchTo(popped);
      await until(
        "the source window's picture",
        () => s.run<boolean>(`return document.querySelector("[data-testid=source-window] canvas")?.width === ${W};`),
        60000,
      );
      await s.closeWindow();
      await s.switchTo(mainHandle);
      await until("one window again", async () => (await s.handles()).length === 1);

      // A play of the program monitor, stopped while it draws.
      await click("[data-testid=workspace] [data-panel=timeline]");
      await xInput(helper, env, "key", "space");
      await until("the play", () => s.run<boolean>(`return window.__splicewrightStore.playing();`));
      await sleep(700);
      await xInput(helper, env, "key", "space");
      await until("the pause", () => s.run<boolean>(`return !window.__splicewrightStore.playing();`));
    }
    // The same page all along: a page whose process died would have been
    // loaded again (a second start in the log), and its session ended.
    expect(starts()).toBe(started);
    expect(await s.run<boolean>(`return !!document.querySelector("[data-testid=program-canvas]");`)).toBe(true);
  });

  it("closes bare pages while their canvases draw, one after another, in one web process", async () => {
    const page = await openWebKitPage();
    try {
      expect(webProcessesOf(page.env).length).toBeGreaterThan(0);
      for (let round = 0; round < 8; round++) {
        const drawn = await page.evaluate(async () => {
          const { Compositor } = await (
            window as unknown as { __load(p: string): Promise<typeof import("../web/playback/compositor")> }
          ).__load("/web/playback/compositor.ts");
          const canvas = document.createElement("canvas");
          canvas.width = 1280;
          canvas.height = 720;
          document.body.append(canvas);
          const picture = document.createElement("canvas");
          picture.width = 320;
          picture.height = 180;
          const paint = picture.getContext("2d")!;
          const compositor = new Compositor(canvas, { antialias: false });
          let frames = 0;
          await new Promise<void>((done) => {
            const step = () => {
              paint.fillStyle = `hsl(${frames * 12}, 80%, 50%)`;
              paint.fillRect(0, 0, 320, 180);
              compositor.render([{ frame: picture, width: 320, height: 180, rotation: 0, opacity: 1, color: null }], { fit: "letterbox" });
              if (++frames < 30) requestAnimationFrame(step);
              else done();
            };
            requestAnimationFrame(step);
          });
          // Left drawing: the next page comes while this canvas still has its context and frames queued.
          requestAnimationFrame(function again() {
            compositor.render([{ frame: picture, width: 320, height: 180, rotation: 0, opacity: 1, color: null }], { fit: "letterbox" });
            requestAnimationFrame(again);
          });
          return frames;
        }, null);
        expect(drawn).toBe(30);
        // The page is closed by loading the next one.
        await page.session.cmd("POST", "/url", { url: await page.session.cmd<string>("GET", "/url") });
        await until("the next page", () => page.session.run<boolean>(`return document.readyState === "complete";`));
        await page.session.run(`window.__load = (path) => import(path);`);
      }
      // The session lives as long as the page's process: it answers still.
      expect(await page.session.run<string>(`return document.readyState;`)).toBe("complete");
    } finally {
      await page.close();
    }
  });
});
