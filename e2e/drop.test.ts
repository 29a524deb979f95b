// A file dragged onto the main window reaches the page with its native path.
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, until } from "./harness";

describe("dropped files", () => {
  let dir = "";
  let driver: Driver;
  let s: Session;
  let helper = "";

  beforeAll(async () => {
    const p = privateEnv();
    dir = p.dir;
    helper = join(dir, "drag-source");
    const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "xtst", "x11"], { encoding: "utf8" });
    execFileSync("sh", ["-c", `cc -O1 -o '${helper}' '${join(__dirname, "drag-source.c")}' ${flags}`]);
    driver = new Driver(p.env);
    s = await driver.start();
    await until("the page", () => s.run<boolean>(`return document.readyState === "complete" && !!window.__SWFW_INTERNALS__;`));
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("delivers a drop event with the native paths and the drop position", async () => {
    await s.run(`
      window.__drops = [];
      window.__SWFW_INTERNALS__.listeners.set("drag-drop://drop", new Set([(m) => window.__drops.push(m.payload)]));
      await window.__SWFW_INTERNALS__.invoke("plugin:event|listen", { event: "drag-drop://drop" });`);
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const files = ["/media/Day 1/take #3.mov", "/media/ünïcode.mp4"];
    const drag = spawn(helper, [String(rect.x + 300), String(rect.y + 200), ...files], { env: driver.env, stdio: "inherit" });
    const code = await new Promise((ok) => drag.once("exit", ok));
    expect(code).toBe(0);
    const drops = await until("the drop", () => s.run<unknown[]>(`return window.__drops.length ? window.__drops : null;`));
    expect(drops).toEqual([{ paths: files, position: { x: 300, y: 200 } }]);
  });
});
