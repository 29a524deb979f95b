// What the user does with the native parts: drags files onto the window, answers dialogs.
import { spawn } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, until } from "./testing/harness";
import { buildXInput } from "./testing/xinput";

describe("native input", () => {
  let dir = "";
  let driver: Driver;
  let s: Session;
  let helper = "";

  beforeAll(async () => {
    const p = privateEnv();
    dir = p.dir;
    helper = buildXInput(dir);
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
    const drag = spawn(helper, ["drag", String(rect.x + 300), String(rect.y + 200), ...files], { env: driver.env, stdio: "inherit" });
    const code = await new Promise((ok) => drag.once("exit", ok));
    expect(code).toBe(0);
    const drops = await until("the drop", () => s.run<unknown[]>(`return window.__drops.length ? window.__drops : null;`));
    expect(drops).toEqual([{ paths: files, position: { x: 300, y: 200 } }]);
  });

  it("answers the message box and the file dialog with what the user chose", async () => {
    const press = async (key: string) => {
      await new Promise((r) => setTimeout(r, 700)); // the dialog maps and takes the focus
      const p = spawn(helper, ["key", key], { env: driver.env, stdio: "inherit" });
      expect(await new Promise((ok) => p.once("exit", ok))).toBe(0);
    };
    const ask = (command: string, args: unknown) =>
      s.run(
        `window.__answer = undefined;
         window.__SWFW_INTERNALS__.invoke(args[0], args[1]).then((v) => (window.__answer = { ok: v }), (e) => (window.__answer = { err: e }));`,
        command,
        args,
      );
    const answer = () => until("the answer", () => s.run(`return window.__answer;`));

    await ask("plugin:dialog|message", { message: "Reload the project?", buttons: "OkCancel" });
    await press("Escape");
    expect(await answer()).toEqual({ ok: "Cancel" });

    await ask("plugin:dialog|message", { message: "Reload the project?", buttons: "YesNo" });
    await press("Return");
    expect(await answer()).toEqual({ ok: "Yes" });

    await ask("plugin:dialog|open", { title: "Import footage", multiple: true });
    await press("Escape");
    expect(await answer()).toEqual({ ok: null });
  });
});
