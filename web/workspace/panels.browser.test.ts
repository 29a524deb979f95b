// Each panel over a small fixed project in Chromium, against committed
// reference pictures, so a layout break shows as a pixel difference.
import tailwindcss from "@tailwindcss/vite";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import pixelmatch from "pixelmatch";
import { PNG } from "pngjs";
import { build } from "vite";
import solid from "vite-plugin-solid";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowserPage, type BrowserPage } from "../playback/testing/chromium";

const HERE = import.meta.dirname;
const REFERENCES = join(HERE, "testing", "references");
const UPDATE = process.env.UPDATE_REFERENCES === "1";

async function bundle(): Promise<{ js: string; css: string }> {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    root: join(HERE, "..", ".."),
    plugins: [solid(), tailwindcss()],
    resolve: { conditions: ["browser"] },
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      write: false,
      minify: false,
      cssCodeSplit: false,
      lib: { entry: join(HERE, "testing", "panelHarness.tsx"), formats: ["iife"], name: "panels" },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  let js = "";
  let css = "";
  for (const out of outputs) {
    if (!("output" in out)) continue;
    for (const item of out.output) {
      if (item.type === "chunk") js = item.code;
      else if (item.fileName.endsWith(".css")) css = String(item.source);
    }
  }
  if (!js || !css) throw new Error("the panel harness did not build");
  return { js, css };
}

let chrome: BrowserPage;
let built: { js: string; css: string };

beforeAll(async () => {
  built = await bundle();
  chrome = await openBrowserPage();
});

afterAll(async () => {
  await chrome?.close();
});

// What a user does before the picture: open a menu.
const BEFORE: Record<string, string | undefined> = {
  switchers: '[title="Switch sequence, or start a new one"]',
};

const CASES = ["inspector", "markers", "marker-editor", "deliverables", "bin", "keymap", "settings", "switchers", "overlay"];

describe("panel pictures", () => {
  it.each(CASES)("%s matches its reference within the bound", async (name) => {
    const page = chrome.page;
    await page.setContent(
      `<!doctype html><html class="dark"><head><style>${built.css}</style></head><body style="margin:0;background:#0c0c0f"><div id="root"></div></body></html>`,
    );
    await page.addScriptTag({ content: built.js });
    type Harness = { panels: { mount(n: string): { width: number; height: number } } };
    const size = await page.evaluate((n: string) => (window as unknown as Harness).panels.mount(n), name);
    // Dialogs centre in the window: the window is the picture.
    await page.setViewportSize(size);
    const click = BEFORE[name];
    if (click) await page.click(click);
    await page.waitForTimeout(100);
    const shot = await page.locator("#shot").screenshot({ animations: "disabled" });
    const actual = PNG.sync.read(shot);
    const file = join(REFERENCES, `${name}.png`);
    if (UPDATE || !existsSync(file)) {
      mkdirSync(REFERENCES, { recursive: true });
      writeFileSync(file, shot);
      expect.fail(`reference written to ${file}; look at it and commit it`);
    }
    const expected = PNG.sync.read(readFileSync(file));
    expect([actual.width, actual.height]).toEqual([expected.width, expected.height]);
    const diff = pixelmatch(actual.data, expected.data, undefined, actual.width, actual.height, { threshold: 0.1 });
    // Text antialiasing may differ a little between font setups.
    expect(diff / (actual.width * actual.height)).toBeLessThan(0.004);
  });
});

describe("transport sizes", () => {
  it("buttons, the play button and the timecode field have their sizes, compact and not", async () => {
    const page = chrome.page;
    await page.setContent(
      `<!doctype html><html class="dark"><head><style>${built.css}</style></head><body style="margin:0"><div id="root"></div></body></html>`,
    );
    await page.addScriptTag({ content: built.js });
    const sizes = await page.evaluate(() => {
      (window as unknown as { panels: { mount(n: string): unknown } }).panels.mount("transport");
      const box = (e: Element) => `${e.getBoundingClientRect().height}×${e.getBoundingClientRect().width}`;
      return Object.fromEntries(
        [...document.querySelectorAll("[data-compact]")].map((row) => [
          row.getAttribute("data-compact") === "true" ? "compact" : "full",
          [...row.querySelectorAll("[data-testid=transport] > *")].map(box),
        ]),
      );
    });
    // Height × width, in CSS pixels: six buttons around the wider play button, then the field.
    const row = (button: string, play: string, field: string) => [button, button, button, play, button, button, button, field];
    expect(sizes).toEqual({ compact: row("24×28", "24×36", "24×96"), full: row("32×36", "32×48", "32×112") });
  });
});

describe("dialog stacking", () => {
  it("the backup dialog opens above the settings dialog", async () => {
    const page = chrome.page;
    await page.setContent(
      `<!doctype html><html class="dark"><head><style>${built.css}</style></head><body style="margin:0"><div id="root"></div></body></html>`,
    );
    await page.addScriptTag({ content: built.js });
    await page.setViewportSize({ width: 700, height: 500 });
    const top = await page.evaluate(() => {
      (window as unknown as { panels: { mount(n: string): unknown } }).panels.mount("stacking");
      const box = document.querySelector("[role=dialog][aria-label='Back up to project']")!.getBoundingClientRect();
      const hit = (x: number, y: number) =>
        document.elementFromPoint(x, y)?.closest("[role=dialog], [data-testid=backup-dialog], [data-settings-backdrop]");
      const name = (e: Element | null | undefined) =>
        e?.getAttribute("aria-label") ?? e?.getAttribute("data-testid") ?? (e ? "settings backdrop" : "nothing");
      // Inside the backup box, and on its backdrop beside it.
      return [name(hit(box.left + box.width / 2, box.top + 10)), name(hit(4, 4))];
    });
    expect(top).toEqual(["Back up to project", "backup-dialog"]);
  });
});

describe("browser pop-up of a panel", () => {
  it("takes clicks and keys in the pop-up, follows the title, and docks when it closes", async () => {
    const page = chrome.page;
    // A fresh document: setContent reopens the old one, whose listeners go while its delegation marks stay.
    await page.goto(`${chrome.origin}/__blank`);
    await page.setContent(
      `<!doctype html><html class="dark"><head><style>${built.css}</style></head><body style="margin:0"><div id="root"></div></body></html>`,
    );
    await page.addScriptTag({ content: built.js });
    await page.evaluate(() => (window as unknown as { panels: { mount(n: string): unknown } }).panels.mount("popup"));
    type Probe = { popupProbe: { clicks: number; keys: string[]; setTitle(t: string): void; mode(): string } };
    const probe = () =>
      page.evaluate(() => {
        const p = (window as unknown as Probe).popupProbe;
        return { clicks: p.clicks, keys: [...p.keys], mode: p.mode() };
      });
    const popOut = async () => {
      const [popup] = await Promise.all([
        page.context().waitForEvent("page"),
        page.click("button[title='Open in its own window (drag to another monitor)']"),
      ]);
      return popup;
    };

    const popup = await popOut();
    expect(await popup.title()).toBe("Splicewright — Assistant");
    expect(await page.locator("section[data-panel=assistant]").count()).toBe(0);
    await popup.click("text=Send");
    await popup.keyboard.press("j");
    expect(await probe()).toEqual({ clicks: 1, keys: ["j"], mode: "windowed" });
    await page.evaluate(() => (window as unknown as Probe).popupProbe.setTitle("Assistant — Harbour"));
    expect(await popup.title()).toBe("Splicewright — Assistant — Harbour");
    expect(await popup.locator("span[title]").textContent()).toBe("Assistant — Harbour");
    // The pop-up's header carries the page's styles: its title is drawn in upper case.
    expect(await popup.locator("span[title]").evaluate((e) => getComputedStyle(e).textTransform)).toBe("uppercase");

    const closed = popup.waitForEvent("close");
    // The click closes the pop-up, which can end the click's own bookkeeping with it.
    await popup.click("button[title='Return to the workspace']").catch((e: unknown) => {
      if (!popup.isClosed()) throw e;
    });
    await closed;
    expect((await probe()).mode).toBe("docked");
    expect(await page.locator("section[data-panel=assistant]").count()).toBe(1);

    // Closed by the user: the panel docks.
    const again = await popOut();
    await again.close({ runBeforeUnload: true });
    await expect.poll(async () => (await probe()).mode).toBe("docked");
  });
});
