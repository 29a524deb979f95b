// Closing the window as the window manager does and starting again: the
// playhead and the program monitor's picture come back as they were left.
// Then, in the restarted window, the on-picture rotate knob of a full-frame
// clip and the header's "shortcut only" buttons.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { alive, BINARY, Driver, privateEnv, removeDir, Session, sleep, until } from "./testing/harness";
import { restoreSnapshot, savedLocalSnapshot, snapshotOf } from "./testing/localProject";
import { UserInput } from "./testing/ui";
import { ffmpegFrame, meanDiff } from "./testing/pictures";
import { buildXInput, xInput, xScreenPixels } from "./testing/xinput";
import { makeClip } from "./testing/media";

const W = 320;
const H = 180;
const RATE = { num: 30, den: 1 };
const FRAMES = 300;

describe("a restart after the window manager's close", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let ui: UserInput;
  let helper = "";
  let clip = "";

  const PROGRAM_TC = "[data-panel=program] [data-testid=transport] input";
  const timecode = () => s.run<string>(`return document.querySelector(args[0])?.value ?? "";`, PROGRAM_TC);
  const jumpTo = async (typed: string, shown: string) => {
    await ui.click(PROGRAM_TC);
    await until("the timecode field's focus", () =>
      s.run<boolean>(`return document.activeElement === document.querySelector(args[0]);`, PROGRAM_TC),
    );
    await ui.key("Control_L+a");
    await ui.type(typed);
    await ui.key("Return");
    await until(`the playhead at ${shown}`, async () => (await timecode()) === shown);
  };
  const headerButton = (label: string) => ui.click(`[data-testid=workspace-header] button[aria-label='${label}']`);

  /** The program canvas on the screen: its rectangle in screen pixels. */
  const programOnScreen = async () => {
    const win = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const box = await s.run<{ x: number; y: number; w: number; h: number }>(`
      const b = document.querySelector("[data-testid=program-canvas]").getBoundingClientRect();
      return { x: Math.round(b.left), y: Math.round(b.top), w: Math.round(b.width), h: Math.round(b.height) };`);
    return { x: win.x + box.x, y: win.y + box.y, w: box.w, h: box.h };
  };

  /** The window manager's close, then a new start that has restored the sequence. */
  const restartByClose = async () => {
    const pid = driver.appPid;
    await xInput(helper, env, "close", pid);
    await until("the app to end by itself", async () => !alive(pid), 15000);
    await driver.stop();
    driver = new Driver(env);
    s = await driver.start();
    ui = new UserInput(s, helper, env);
    await until(
      "the restored sequence",
      () => s.run<boolean>(`const b = document.querySelector("[data-testid=export-mp4]"); return !!b && !b.disabled;`),
      30000,
    );
  };

  beforeAll(async () => {
    expect(existsSync(BINARY), "build the shell first (make build)").toBe(true);
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    clip = join(dir, "clip.mp4");
    makeClip(clip, {
      width: W,
      height: H,
      rate: 30,
      seconds: FRAMES / 30,
      tone: 440,
      preset: "veryfast",
      gop: 30,
      bt709: true,
      aac: {},
      shortest: true,
    });
    driver = new Driver(env);
    s = await driver.start();
    ui = new UserInput(s, helper, env);
    await restoreSnapshot(s, snapshotOf({ clip, width: W, height: H, rate: RATE, frames: FRAMES }).snapshot);
  });

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail")
      await ui.screenshot(dir, `restart-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("comes back with the playhead and the program picture where they were left", async () => {
    // The inspector opened at 3:00 writes a layout (and its view) at that moment.
    await jumpTo("300", "00:00:03:00");
    await headerButton("Inspector");
    await until("the inspector", () => s.run<boolean>(`return !!document.querySelector("[data-region=color]");`));
    await jumpTo("600", "00:00:06:00");
    // At once, before the snapshot's own 800 ms: the close itself must save.
    await restartByClose();
    expect((await savedLocalSnapshot<{ playhead: number }>(s))?.playhead).toBe(180);
    await until("the restored playhead", async () => (await timecode()) === "00:00:06:00");

    // The X server's pixels of the monitor against ffmpeg's frame 180 (and not frame 90).
    const at = await programOnScreen();
    expect(at.w).toBeGreaterThan(100);
    const want = ffmpegFrame(clip, 180, at.w, at.h);
    const stale = ffmpegFrame(clip, 90, at.w, at.h);
    const diff = await until(
      "the picture of 6:00 on the screen",
      async () => {
        const d = meanDiff(xScreenPixels(helper, env, at.x, at.y, at.w, at.h), want);
        return d < 12 && d;
      },
      30000,
    );
    const shown = xScreenPixels(helper, env, at.x, at.y, at.w, at.h);
    expect(meanDiff(shown, stale)).toBeGreaterThan(diff + 2);
    expect(await timecode()).toBe("00:00:06:00");
    await ui.screenshot(dir, "restart-restored");
  });

  it("shows the picture at the start of the sequence after a restart there", async () => {
    // The playhead stays at frame 0 through the restore, so only the restore's
    // own redraw brings the picture: the first draw, of the sequence before
    // it was restored, is black.
    await jumpTo("0", "00:00:00:00");
    await restartByClose();
    expect(await timecode()).toBe("00:00:00:00");
    const at = await programOnScreen();
    const want = ffmpegFrame(clip, 0, at.w, at.h);
    await until(
      "the picture of frame 0 on the screen",
      async () => meanDiff(xScreenPixels(helper, env, at.x, at.y, at.w, at.h), want) < 12,
      30000,
    );
  });

  it("rotates a full-frame clip by a real drag of the knob", async () => {
    await ui.clickAt(`
      const c = document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect();
      return { getBoundingClientRect: () => new DOMRect(c.left + 30, c.top + 40, 20, 16), scrollIntoView() {} };`);
    const KNOB = `return document.querySelector("[data-viewer-overlay] [data-handle=rotate]");`;
    // The knob is drawn inside the monitor area, where the pointer lands on it.
    await until("the knob under the pointer", () =>
      s.run<boolean>(`
        const k = (() => { ${KNOB} })();
        if (!k) return false;
        const r = k.getBoundingClientRect();
        return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === k;`),
    );
    await ui.dragBy(KNOB, 120, 0);
    const saved = async () => {
      const doc = (await savedLocalSnapshot<{ doc: { clips: { id: string; transform: { rotation?: number } | null }[] } }>(s))?.doc;
      return doc?.clips.find((c) => c.id === "cv")?.transform?.rotation ?? 0;
    };
    // An autosave in the middle of a slow drag holds a part of the turn: wait
    // for the saved angle to stay put across more than one autosave's delay.
    let last = Number.NaN;
    const rotation = await until("the rotation to settle", async () => {
      const r = await saved();
      const settled = r !== 0 && r === last;
      last = r;
      if (!settled) await sleep(2000);
      return settled && r;
    });
    expect(rotation).toBeGreaterThan(5);
    expect(rotation).toBeLessThan(90);
    await ui.screenshot(dir, "restart-rotated");
  });

  it("draws the header buttons with shortcuts only: no icon, and a label where a button has no shortcut", async () => {
    await headerButton("Settings");
    const dialog = "[role=dialog][aria-label=Settings]";
    await until("the settings", () => s.run<boolean>(`return !!document.querySelector(args[0]);`, dialog));
    await ui.clickAt(`return [...document.querySelectorAll(args[0] + " button")].find((b) => b.textContent.trim() === "Toolbar");`, dialog);
    for (const flag of ["Icons", "Labels"]) {
      await ui.clickAt(
        `return [...document.querySelectorAll(args[0] + " [data-settings-tab] button")].find((b) => b.textContent.trim() === args[1]);`,
        dialog,
        flag,
      );
    }
    const prefs = () =>
      s.run<{ showIcons: boolean; showLabels: boolean; showKeys: boolean }>(
        `return JSON.parse(localStorage.getItem("tolvo-wrenly-toolbar"));`,
      );
    await until("shortcut only", async () => {
      const p = await prefs();
      return !p.showIcons && !p.showLabels && p.showKeys;
    });
    await ui.key("Escape");
    const buttons = await s.run<[string, string, boolean][]>(
      `return [...document.querySelectorAll("[data-testid=workspace-header] button[aria-label]")].map((b) => [b.getAttribute("aria-label"), b.textContent, !!b.querySelector("svg")]);`,
    );
    const shown = Object.fromEntries(buttons.map(([label, text, icon]) => [label, { text, icon }]));
    expect(shown.Select).toEqual({ text: "V", icon: false });
    expect(shown.Undo).toEqual({ text: "Ctrl+Z", icon: false });
    expect(shown["Export MP4"]).toEqual({ text: "Export MP4", icon: false });
    // Only the settings button keeps its icon: it has nothing else to show.
    expect(buttons.filter(([, , icon]) => icon).map(([label]) => label)).toEqual(["Settings"]);
    await ui.screenshot(dir, "restart-shortcut-only");
  });
});
