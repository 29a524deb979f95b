// The editor in the window: the workspace renders, its splitters move with
// the real pointer, and a layout change survives a restart.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import pixelmatch from "pixelmatch";
import { PNG } from "pngjs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, until } from "./testing/harness";
import { buildXInput, xInput } from "./testing/xinput";

describe("the workspace", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let helper = "";

  const open = async () => {
    driver = new Driver(env);
    s = await driver.start();
    await until(
      "the workspace",
      () => s.run<boolean>(`return !!document.querySelector("[data-testid=workspace] section[data-panel=program]");`),
      30000,
    );
  };

  const screenshot = async (name: string) => {
    const png = await s.cmd<string>("GET", "/screenshot");
    writeFileSync(join(process.env.E2E_SHOTS ?? dir, `${name}.png`), Buffer.from(png, "base64"));
  };

  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    await open();
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("opens the editor with its header and docked panels, dark", async () => {
    const page = await s.run<{ regions: string[]; titles: string[]; bg: string; guard: boolean; buttons: string[] }>(`
      const ws = document.querySelector("[data-testid=workspace]");
      return {
        regions: [...ws.querySelectorAll("[data-region]")].map((e) => e.dataset.region),
        titles: [...ws.querySelectorAll("section[data-panel]")].map((e) => e.querySelector("span").textContent),
        bg: getComputedStyle(document.body).backgroundColor,
        guard: document.body.innerText.includes("failed to start"),
        buttons: [...document.querySelectorAll("[data-testid=workspace-header] button")].map((b) => b.getAttribute("aria-label") ?? b.textContent.trim()),
      };`);
    expect(page.guard).toBe(false);
    expect(page.bg).toBe("rgb(12, 12, 15)");
    expect(page.regions).toEqual(["bin", "monitors", "program", "bottom", "timeline"]);
    expect(page.titles).toEqual(["Project Bin", "Program", "Timeline"]);
    expect(page.buttons).toEqual([
      "Select",
      "Blade",
      "Trim",
      "Snap",
      "Transition",
      "Undo",
      "Redo",
      "Export MP4",
      "Still",
      "Send to…▾",
      "Inspector",
      "Deliverables",
      "Assistant",
      "Settings",
    ]);
  });

  it("looks like the committed picture of the whole window at 1440×900", async () => {
    const reference = join(__dirname, "reference", "workspace-1440x900.png");
    // On a loaded machine the first picture can still be missing its fonts or
    // late panels: take it once they are in and two frames have been drawn.
    await s.run(`await document.fonts.ready; await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`);
    const shot = PNG.sync.read(Buffer.from(await s.cmd<string>("GET", "/screenshot"), "base64"));
    expect([shot.width, shot.height]).toEqual([1440, 900]);
    // Refreshed only on purpose: UPDATE_REFERENCE=1 writes the current picture.
    if (process.env.UPDATE_REFERENCE === "1") writeFileSync(reference, PNG.sync.write(shot));
    const want = PNG.sync.read(readFileSync(reference));
    const diff = new PNG({ width: want.width, height: want.height });
    const differing = pixelmatch(shot.data, want.data, diff.data, want.width, want.height, { threshold: 0.1 });
    if (differing > 0) writeFileSync(join(process.env.E2E_SHOTS ?? dir, "workspace-diff.png"), PNG.sync.write(diff));
    expect(differing / (want.width * want.height)).toBeLessThan(0.005);
  });

  it("resizes the bin with the real pointer and keeps the width across a restart", async () => {
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const bar = await s.run<{ x: number; y: number; width: number }>(`
      const b = document.querySelector("[data-testid=split-bin]").getBoundingClientRect();
      return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2),
               width: document.querySelector("[data-region=bin]").getBoundingClientRect().width };`);
    expect(bar.width).toBe(256);
    await xInput(helper, env, "pointer-drag", rect.x + bar.x, rect.y + bar.y, rect.x + bar.x + 500, rect.y + bar.y);
    const width = await until("the new width", () =>
      s.run<number | null>(
        `const w = document.querySelector("[data-region=bin]").getBoundingClientRect().width; return w !== 256 ? w : null;`,
      ),
    );
    // Dragged 500 px right: stopped at the widest bin.
    expect(width).toBe(560);
    const stored = await s.run<{ binWidth: number }>(`return JSON.parse(localStorage.getItem("tolvo-wrenly-layout")).sizes;`);
    expect(stored.binWidth).toBe(560);

    await driver.stop();
    await open();
    expect(await s.run(`return document.querySelector("[data-region=bin]").getBoundingClientRect().width;`)).toBe(560);
    await screenshot("workspace-wide-bin");
  });

  it("toggles the inspector from the header with a click", async () => {
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const at = await s.run<{ x: number; y: number }>(`
      const b = document.querySelector("[data-testid=workspace-header] button[aria-label=Inspector]").getBoundingClientRect();
      return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`);
    await xInput(helper, env, "click", rect.x + at.x, rect.y + at.y);
    const text = await until("the inspector", () =>
      s.run<string | null>(`const r = document.querySelector("[data-region=color]"); return r ? r.textContent : null;`),
    );
    expect(text).toContain("Inspector");
    expect(text).toContain("No clip selected.");
  });
});
