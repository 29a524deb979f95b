import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { PNG } from "pngjs";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { alive, BINARY, Driver, privateEnv, removeDir, Session, until } from "./testing/harness";
import { buildXInput, windowIcons } from "./testing/xinput";

describe("the shell", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv = {};
  let driver: Driver;
  let s: Session;

  beforeEach(async () => {
    ({ dir, env } = privateEnv());
    driver = new Driver(env);
    s = await driver.start();
    await until("the page", () =>
      s.run<boolean>(`return document.readyState === "complete" && !!document.querySelector("#root [data-testid=workspace]");`),
    );
  });

  afterEach(async () => {
    await driver.stop();
    removeDir(dir);
  });

  it("shows the page from the embedded files, with no dev server", async () => {
    const page = await s.run<{ href: string; title: string; css: string; guard: boolean; size: number[] }>(`
      return {
        size: [innerWidth, innerHeight],
        href: location.href,
        title: document.title,
        css: getComputedStyle(document.body).backgroundColor,
        guard: document.body.innerText.includes("failed to start"),
      };`);
    expect(page.href).toBe("app://localhost/index.html?app=splicewright-linux"); // the feedback mount tags the address
    expect(page.title).toBe("Splicewright");
    expect(page.css).toBe("rgb(12, 12, 15)");
    expect(page.guard).toBe(false);
    expect(page.size).toEqual([1440, 900]);
    const served = await s.run<{ type: string | null; status: number }>(`
      const res = await fetch("/index.html");
      return { type: res.headers.get("content-type"), status: res.status };`);
    expect(served).toEqual({ type: "text/html; charset=utf-8", status: 200 });
  });

  it("keeps the view on the app's own pages", async () => {
    const before = await s.handles();
    await s.run(`location.href = "app://elsewhere/index.html";`);
    await s.run(`window.open("app://localhost/index.html?panel=bin"); return null;`);
    await new Promise((r) => setTimeout(r, 700));
    expect(await s.run(`return location.href;`)).toBe("app://localhost/index.html?app=splicewright-linux");
    expect(await s.handles()).toEqual(before);
  });

  it("rejects an unknown command and a refused service operation with their messages", async () => {
    expect(await s.invoke("no_such_command")).toEqual({ err: "Command no_such_command not found" });
    expect(await s.invoke("plugin:window|set_title", { title: "x" })).toEqual({
      err: 'window|set_title is not allowed for the window "main"',
    });
    expect(await s.invoke("plugin:menu|new")).toEqual({ err: "Command plugin:menu|new not found" });
    expect(await s.invoke("plugin:app|version")).toEqual({ ok: "1.0.0" });
    expect(await s.invoke("plugin:opener|open_url", { url: "file:///etc/passwd" })).toEqual({
      err: "Not allowed to open url file:///etc/passwd",
    });
    expect(await s.invoke("plugin:opener|reveal_item_in_dir", { paths: ["/no/such/clip.mp4"] })).toEqual({
      err: "cannot show /no/such/clip.mp4: no such file",
    });
    expect(await s.invoke("plugin:webview|create_webview_window", { label: "panel-x", url: "https://example.com/" })).toEqual({
      err: "a window shows only the app's own pages, not https://example.com/",
    });
    expect(await s.invoke("plugin:http|fetch_send", { rid: 999 })).toEqual({
      err: "http|fetch_send: no request with the id 999",
    });
  });

  it("opens a panel window with the program's icon through the window service and delivers an event to it", async () => {
    const main = await s.current();
    await s.run(`
      window.__seen = [];
      window.__SWFW_INTERNALS__.listeners.set("window://created", new Set([(m) => window.__seen.push(m)]));
      window.__SWFW_INTERNALS__.listeners.set("window://destroyed", new Set([(m) => window.__seen.push(m)]));
      await window.__SWFW_INTERNALS__.invoke("plugin:event|listen", { event: "window://created" });
      await window.__SWFW_INTERNALS__.invoke("plugin:event|listen", { event: "window://destroyed" });`);
    const created = await s.invoke("plugin:webview|create_webview_window", {
      label: "panel-bin",
      url: "index.html?panel=bin",
      title: "Splicewright — Bin",
      width: 380,
      height: 640,
    });
    expect(created).toEqual({ ok: { label: "panel-bin" } });
    expect(await s.invoke("plugin:webview|create_webview_window", { label: "panel-bin" })).toEqual({
      err: 'a window with the label "panel-bin" already exists',
    });
    expect(await s.invoke("plugin:window|get_all_windows")).toEqual({ ok: ["main", "panel-bin"] });

    // Both windows show the program's icon: the 32 px render of its drawing, as the build wrote it beside the program.
    const helper = buildXInput(dir);
    const windows = await until("both windows", async () => {
      const found = windowIcons(helper, env, driver.appPid);
      return found.length === 2 && found;
    });
    const png = PNG.sync.read(readFileSync(join(dirname(BINARY), "icons", "32x32.png")));
    const drawn: number[] = [];
    for (let i = 0; i < 32 * 32; i++) {
      const [r, g, b, a] = png.data.subarray(i * 4, i * 4 + 4);
      drawn.push(((a << 24) | (r << 16) | (g << 8) | b) >>> 0);
    }
    expect(windows.map((w) => w.title).sort()).toEqual(["Splicewright", "Splicewright — Bin"]);
    for (const w of windows) {
      expect(
        w.images.map((i) => [i.width, i.height]),
        w.title,
      ).toEqual([[32, 32]]);
      expect(w.images[0].argb, w.title).toEqual(drawn);
    }

    const panel = await until("the panel's handle", async () => (await s.handles()).find((h) => h !== main));
    await s.switchTo(panel);
    await until("the panel page", () => s.run<boolean>(`return document.readyState === "complete";`));
    expect(await s.run(`return [location.href, window.__SWFW_INTERNALS__.label];`)).toEqual([
      "app://localhost/index.html?panel=bin",
      "panel-bin",
    ]);
    await s.run(`
      window.__got = [];
      window.__SWFW_INTERNALS__.listeners.set("probe:state", new Set([(m) => window.__got.push(m)]));
      await window.__SWFW_INTERNALS__.invoke("plugin:event|listen", { event: "probe:state" });`);

    // An event the editor itself never sends: its own panel sync runs meanwhile and must not mix in.
    await s.switchTo(main);
    expect(
      await s.invoke("plugin:event|emit_to", { target: "panel-bin", event: "probe:state", payload: { v: 1, name: "“Cut” 1" } }),
    ).toEqual({ ok: null });
    await s.switchTo(panel);
    const got = await until("the event in the panel", () => s.run<unknown[]>(`return window.__got.length ? window.__got : null;`));
    // The sender's label comes with every event a page emits.
    expect(got).toEqual([{ event: "probe:state", payload: { v: 1, name: "“Cut” 1" }, source: "main" }]);

    // The panel closes itself; the main window hears of it.
    // Asked after the script returns: the page that asks goes away with its window.
    await s.run(`setTimeout(() => window.__SWFW_INTERNALS__.invoke("plugin:window|close"), 200); return true;`);
    await s.switchTo(main);
    const seen = await until("the destroyed event", () => s.run<unknown[]>(`return window.__seen.length >= 2 ? window.__seen : null;`));
    expect(seen).toEqual([
      { event: "window://created", payload: { label: "panel-bin" } },
      { event: "window://destroyed", payload: { label: "panel-bin" } },
    ]);
    expect(alive(driver.appPid)).toBe(true);
  });

  it("hands a second launch's link to the running instance", async () => {
    await s.run(`
      window.__links = [];
      window.__SWFW_INTERNALS__.listeners.set("deep-link://new-url", new Set([(m) => window.__links.push(m.payload)]));
      await window.__SWFW_INTERNALS__.invoke("plugin:event|listen", { event: "deep-link://new-url" });`);
    const link = "lwkwrenly://auth/callback?code=Zx9";
    const second = spawn(BINARY, [link], { env, stdio: "ignore" });
    const code = await new Promise<number | null>((ok) => second.once("exit", ok));
    expect(code).toBe(0);
    const links = await until("the deep link", () => s.run<unknown[]>(`return window.__links.length ? window.__links : null;`));
    expect(links).toEqual([[link]]);
    expect(await s.invoke("plugin:deep-link|get_current")).toEqual({ ok: [link] });

    // Arguments that are not exactly one link hand over without an event.
    const plain = spawn(BINARY, [], { env, stdio: "ignore" });
    expect(await new Promise((ok) => plain.once("exit", ok))).toBe(0);
    await new Promise((r) => setTimeout(r, 300)); // the hand-over is handled after the second process ends
    expect(await s.run(`return window.__links.length;`)).toBe(1);
  });

  it("ends the process when its last window closes", async () => {
    const pid = driver.appPid;
    expect(pid).toBeGreaterThan(0);
    expect(alive(pid)).toBe(true);
    await s.closeWindow();
    await until("the process to end", async () => !alive(pid));
  });
});
