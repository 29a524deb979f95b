// The page's process dies under the window (a crash of the graphics driver,
// say): the window loads the page again, which comes back with the project,
// the playhead and the picture, and the crash reaches the service as a report.
// A page that keeps dying is not loaded again and again: the window says so.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, sleep, until, webProcessesOf } from "./testing/harness";
import { restoreSnapshot, savedLocalSnapshot, snapshotOf } from "./testing/localProject";
import { makeClip } from "./testing/media";
import { ffmpegFrame, meanDiff } from "./testing/pictures";
import { StandIn, useServer } from "./testing/standIn";
import { UserInput } from "./testing/ui";
import { buildXInput, xScreenPixels } from "./testing/xinput";

type Db = { prepare(sql: string): { all(): unknown[] }; close(): void };
const Database = createRequire(resolve("service", "package.json"))("better-sqlite3") as new (path: string, o: { readonly: boolean }) => Db;

const DATA_DIR = "com.larkspurworks.splicewright";
const W = 320;
const H = 180;
const FRAMES = 300;

describe("a page whose process dies", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let ui: UserInput;
  let helper = "";
  let clip = "";
  const service = new StandIn();

  const PROGRAM_TC = "[data-panel=program] [data-testid=transport] input";
  const timecode = () => s.run<string>(`return document.querySelector(args[0])?.value ?? "";`, PROGRAM_TC);
  const reports = () => {
    const db = new Database(service.dbPath, { readonly: true });
    try {
      return db.prepare("SELECT operation, body FROM error_reports").all() as { operation: string; body: string }[];
    } finally {
      db.close();
    }
  };

  /** Kills the page's process as a crash would; answers the processes it killed. */
  const killPage = async () => {
    const before = webProcessesOf(env);
    expect(before.length).toBeGreaterThan(0);
    for (const pid of before) process.kill(pid, "SIGKILL");
    return before;
  };

  beforeAll(async () => {
    await service.start();
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    clip = join(dir, "clip.mp4");
    makeClip(clip, {
      ...{ width: W, height: H, rate: 30, seconds: FRAMES / 30, tone: 440 },
      ...{ preset: "veryfast", gop: 30, bt709: true, aac: {}, shortest: true },
    });
    driver = new Driver(env);
    s = await driver.start();
    ui = new UserInput(s, helper, env);
    await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=open-settings]");`));
    await useServer(s, service.url);
    await restoreSnapshot(s, snapshotOf({ clip, width: W, height: H, rate: { num: 30, den: 1 }, frames: FRAMES }).snapshot);
  });

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail")
      await ui.screenshot(dir, `web-process-crash-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    await service.stop();
    if (dir) removeDir(dir);
  });

  // The automation session ends with the page's process, so what follows a
  // crash is seen from outside: the diagnostics log, the screen, the service.
  const starts = () => {
    const log = join(dir, "data", DATA_DIR, "logs", "splicewright.log");
    return existsSync(log)
      ? readFileSync(log, "utf8")
          .split("\n")
          .filter((l) => l.includes("Splicewright desktop started")).length
      : 0;
  };
  let at = { x: 0, y: 0, w: 0, h: 0 };
  let win = { x: 0, y: 0, width: 0, height: 0 };
  /** Crash files the recorder wrote that no page has taken yet. */
  const crashFiles = () => {
    const crashes = join(dir, "data", DATA_DIR, "telemetry", "crashes");
    return existsSync(crashes) ? readdirSync(crashes).map((f) => readFileSync(join(crashes, f), "utf8")) : [];
  };
  const shown = () => xScreenPixels(helper, env, at.x, at.y, at.w, at.h);

  it("loads the page again with the project, the playhead and the picture, and reports the crash", async () => {
    await ui.click(PROGRAM_TC);
    await until("the timecode field's focus", () =>
      s.run<boolean>(`return document.activeElement === document.querySelector(args[0]);`, PROGRAM_TC),
    );
    await ui.key("Control_L+a");
    await ui.type("600");
    await ui.key("Return");
    await until("the playhead at 6:00", async () => (await timecode()) === "00:00:06:00");
    await until("the saved playhead", async () => (await savedLocalSnapshot<{ playhead: number }>(s))?.playhead === 180);
    win = await s.cmd<{ x: number; y: number; width: number; height: number }>("GET", "/window/rect");
    const box = await s.run<{ x: number; y: number; w: number; h: number }>(`
      const b = document.querySelector("[data-testid=program-canvas]").getBoundingClientRect();
      return { x: Math.round(b.left), y: Math.round(b.top), w: Math.round(b.width), h: Math.round(b.height) };`);
    at = { x: win.x + box.x, y: win.y + box.y, w: box.w, h: box.h };
    expect(at.w).toBeGreaterThan(100);
    const want = ffmpegFrame(clip, 180, at.w, at.h);
    const stale = ffmpegFrame(clip, 90, at.w, at.h);
    await until("the picture of 6:00 before the crash", async () => meanDiff(shown(), want) < 12, 60000);
    const startedBefore = starts();
    expect(startedBefore).toBeGreaterThan(0);

    const dead = await killPage();
    await until("a new web process", async () => webProcessesOf(env).some((pid) => !dead.includes(pid)), 60000);
    await until("the page's next start", async () => starts() > startedBefore, 120000);
    // The project came back at its playhead: the picture of frame 180, not black and not another frame.
    const diff = await until(
      "the picture of 6:00 after the crash",
      async () => {
        const d = meanDiff(shown(), want);
        return d < 12 && d;
      },
      120000,
    );
    expect(meanDiff(shown(), stale)).toBeGreaterThan(diff + 2);

    // The shell recorded the crash; the page loaded again reported it.
    const crash = await until("the crash report", async () =>
      reports().find((r) => r.operation === "app.crash" && r.body.includes("web process")),
    );
    expect(JSON.parse(crash.body).message).toBe(
      'Splicewright 1.0.0 panicked: the web process of the window "main" crashed; its page was loaded again',
    );
  });

  it("stops loading a page that keeps dying and says so in the window", async () => {
    // The first test's crash counts too, while it was a short while ago: at
    // most three more ends, and the window gives up instead of loading again.
    let kills = 0;
    let ended = false;
    while (!ended) {
      const before = starts();
      const dead = await killPage();
      kills += 1;
      expect(kills).toBeLessThanOrEqual(4);
      await until("a new web process", async () => webProcessesOf(env).some((pid) => !dead.includes(pid)), 60000);
      const refused = () =>
        crashFiles().some((t) => t.startsWith('the web process of the window "main" crashed; its page was not loaded again\n'));
      // Either the page starts again, or the shell gives up on it and records
      // so: that crash file waits for a later start to be reported.
      const next = await until(
        "the page's next start, or the shell giving up",
        async () => (starts() > before ? "loaded" : refused() ? "ended" : null),
        120000,
      );
      ended = next === "ended";
    }
    // And it stays: the page does not start by itself again.
    await until("the window's message", async () => messageShown(), 60000);
    const count = starts();
    await sleep(5000);
    expect(starts()).toBe(count);
    expect(messageShown()).toBe(true);
  });

  /** The window's message page: its flat background right of the message, where the editor has its monitors. */
  function messageShown(): boolean {
    const px = xScreenPixels(helper, env, win.x + 640, win.y + 40, 200, 120);
    for (let i = 0; i < px.length; i += 3)
      if (Math.abs(px[i] - 0x16) > 3 || Math.abs(px[i + 1] - 0x18) > 3 || Math.abs(px[i + 2] - 0x1c) > 3) return false;
    return true;
  }
});
