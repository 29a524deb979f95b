// The page's start-up guard, exercised in Chromium on the real web/index.html:
// only the entry script is swapped for each case's own.
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";

const PAGE = readFileSync(join(import.meta.dirname, "index.html"), "utf8");
const DIST = join(import.meta.dirname, "dist");
const ENTRY = 'src="/main.tsx"';
if (PAGE.split(ENTRY).length !== 2) throw new Error("web/index.html must load /main.tsx exactly once");

const HEADING = "Splicewright failed to start:\n\n";

// Entry scripts by case; a case without one has an entry that cannot be fetched.
const ENTRIES: Record<string, string> = {
  throws: `const e = new TypeError("boom"); window.__stack = e.stack; throw e;`,
  "rejects-string": `Promise.reject("network down");`,
  "rejects-object": `Promise.reject({ message: "bad answer" });`,
  "rejects-undefined": `Promise.reject(undefined);`,
  "bad-stylesheet": `const l = document.createElement("link"); l.rel = "stylesheet"; l.href = "/nope.css"; document.head.append(l);`,
  idle: ``,
  "renders-late": `setTimeout(() => document.getElementById("root").append(document.createElement("main")), 7900);`,
  "renders-then-fails": `
    window.__seen = [];
    addEventListener("error", (e) => __seen.push(e.type), true);
    addEventListener("unhandledrejection", (e) => __seen.push(e.type));
    document.getElementById("root").append(document.createElement("main"));
    const img = document.createElement("img"); img.src = "/missing.png"; document.body.append(img);
    Promise.reject("late rejection");
    const s = document.createElement("script"); s.textContent = 'throw new Error("late error")'; document.body.append(s);`,
};

let server: Server;
let origin = "";
let profile = "";
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  server = createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://x").pathname;
    const [, name, file] = path.split("/");
    // The built page, for its stylesheet.
    if (path === "/index.html" || (name === "assets" && /^[\w.-]+$/.test(file ?? ""))) {
      const built = join(DIST, path);
      if (existsSync(built)) {
        const type = path.endsWith(".html") ? "text/html" : path.endsWith(".css") ? "text/css" : "text/javascript";
        res.writeHead(200, { "Content-Type": type });
        res.end(readFileSync(built));
        return;
      }
    }
    if (file === "index.html") {
      res.writeHead(200, { "Content-Type": "text/html" });
      res.end(PAGE.replace(ENTRY, `src="/${name}/entry.js"`));
    } else if (file === "entry.js" && name in ENTRIES) {
      res.writeHead(200, { "Content-Type": "text/javascript" });
      res.end(ENTRIES[name]);
    } else {
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("not found");
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  profile = mkdtempSync(join(tmpdir(), "sw-guard-chromium-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--disable-quic",
    ],
  });
  // A paused fake clock for every page: the guard's 8 s timer fires only when a test moves time on.
  await context.clock.install({ time: new Date("2026-01-01T00:00:00Z") });
  await context.clock.pauseAt(new Date("2026-01-01T01:00:00Z"));
});

afterEach(async () => {
  await page?.close();
});

afterAll(async () => {
  await context?.close();
  await new Promise((resolve) => server?.close(resolve));
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function open(name: string, query = ""): Promise<string> {
  page = await context.newPage();
  const url = `${origin}/${name}/index.html${query}`;
  await page.goto(url, { waitUntil: "load" });
  // Real time for module evaluation, rejection tracking and load errors to settle
  // (the page's own timers stand still).
  await page.waitForTimeout(150);
  return url;
}

const blocks = () => page.$$eval("body > pre", (els) => els.map((e) => e.textContent));

describe("start-up guard", () => {
  test("an entry script that cannot be fetched names its full address", async () => {
    await open("missing");
    expect(await blocks()).toEqual([`${HEADING}could not load ${origin}/missing/entry.js`]);
  });

  test("an entry script that throws shows name, message, a blank line and the stack", async () => {
    await open("throws");
    const stack = await page.evaluate(() => (window as unknown as { __stack: string }).__stack);
    expect(stack).toContain("entry.js");
    expect(await blocks()).toEqual([`${HEADING}TypeError: boom\n\n${stack}`]);
  });

  test.each([
    ["rejects-string", "network down"],
    ["rejects-object", "Error: bad answer\n\n"],
    ["rejects-undefined", "undefined"],
  ])("an early rejection (%s) shows its reason", async (name, text) => {
    await open(name);
    expect(await blocks()).toEqual([HEADING + text]);
  });

  test("a stylesheet that fails shows the event's text form", async () => {
    await open("bad-stylesheet");
    await expect.poll(blocks).toEqual([`${HEADING}[object Event]`]);
  });

  test("the block covers the window in red monospace above the page", async () => {
    await open("missing");
    const style = await page.$eval("body > pre", (el) => {
      const s = getComputedStyle(el);
      return [
        s.position,
        s.top,
        s.right,
        s.bottom,
        s.left,
        s.overflow,
        s.zIndex,
        s.color,
        s.padding,
        s.whiteSpace,
        s.fontSize,
        s.fontFamily.split(",")[0],
      ];
    });
    expect(style).toEqual([
      "fixed",
      "0px",
      "0px",
      "0px",
      "0px",
      "auto",
      "99998",
      "rgb(248, 113, 113)",
      "24px",
      "pre-wrap",
      "12px",
      "ui-monospace",
    ]);
  });

  test("nothing rendered: silent until 8 s, then the ready state and the address", async () => {
    // A pop-out window loads the same page with its query, and has the same guard.
    const url = await open("idle", "?panel=bin");
    await page.clock.runFor(7999);
    expect(await blocks()).toEqual([]);
    await page.clock.runFor(1);
    expect(await blocks()).toEqual([`${HEADING}nothing rendered after 8s (complete, ${url})`]);
  });

  test("a render at 7.9 s keeps the page silent, also at 8 s", async () => {
    await open("renders-late");
    await page.clock.runFor(7900);
    expect(await page.$$eval("#root > main", (els) => els.length)).toBe(1);
    await page.clock.runFor(1000);
    expect(await blocks()).toEqual([]);
  });

  test("a load error and then the timer give two blocks, the timer's on top", async () => {
    const url = await open("missing");
    await page.clock.runFor(8000);
    expect(await blocks()).toEqual([
      `${HEADING}could not load ${origin}/missing/entry.js`,
      `${HEADING}nothing rendered after 8s (complete, ${url})`,
    ]);
    const top = await page.evaluate(() => document.elementFromPoint(innerWidth / 2, innerHeight / 2)?.textContent);
    expect(top).toContain("nothing rendered after 8s");
  });

  test("after the page has rendered, errors, rejections and the timer show nothing", async () => {
    await open("renders-then-fails");
    await page.clock.runFor(9000);
    await page.waitForTimeout(100);
    const seen = await page.evaluate(() => (window as unknown as { __seen: string[] }).__seen.sort());
    expect(seen).toEqual(["error", "error", "unhandledrejection"]);
    expect(await blocks()).toEqual([]);
    expect(await page.$$eval("#root > main", (els) => els.length)).toBe(1);
  });
});

describe("the built page", () => {
  test("keeps the guard exactly as written", () => {
    const guard = /<script>[\s\S]*?<\/script>/.exec(PAGE)?.[0];
    expect(guard).toContain("Splicewright failed to start:");
    expect(readFileSync(join(DIST, "index.html"), "utf8")).toContain(guard);
  });

  test("the page never scrolls and the accent utilities read the custom properties", async () => {
    expect(existsSync(join(DIST, "index.html")), "build the page first (npx vite build)").toBe(true);
    page = await context.newPage();
    await page.setViewportSize({ width: 320, height: 200 });
    await page.goto(`${origin}/index.html`, { waitUntil: "load" });
    await expect.poll(() => page.$$eval("#root > *", (els) => els.length)).toBe(1);
    const layout = await page.evaluate(() => {
      const tall = document.createElement("div");
      tall.style.height = "5000px";
      document.getElementById("root")!.append(tall);
      scrollTo(0, 1000);
      const css = (el: Element) => getComputedStyle(el);
      return {
        overflow: [document.documentElement, document.body, document.getElementById("root")!].map((el) => css(el).overflow),
        rootHeight: document.getElementById("root")!.getBoundingClientRect().height,
        margin: css(document.body).margin,
        scrollY,
        background: css(document.body).backgroundColor,
        scheme: css(document.documentElement).colorScheme,
      };
    });
    expect(layout).toEqual({
      overflow: ["hidden", "hidden", "hidden"],
      rootHeight: 200,
      margin: "0px",
      scrollY: 0,
      background: "rgb(12, 12, 15)",
      scheme: "dark",
    });

    const colours = await page.evaluate(() => {
      const probe = (cls: string) => {
        const el = document.createElement("div");
        el.className = cls;
        document.body.append(el);
        const s = getComputedStyle(el);
        return [s.backgroundColor, s.color, s.backgroundImage].join(" | ");
      };
      const before = probe("bg-accent-15");
      const root = document.documentElement.style;
      root.setProperty("--sw-accent-rgb", "10 20 30");
      root.setProperty("--sw-accent-soft-rgb", "40 50 60");
      root.setProperty("--sw-accent-strong-rgb", "70 80 90");
      root.setProperty("--sw-accent-any-contrast", "rgb(1, 2, 3)");
      return {
        before,
        bg: probe("bg-accent-15"),
        soft: probe("text-accent-soft-80"),
        strong: probe("bg-accent-strong"),
        any: probe("text-accent-any-contrast"),
        gradient: probe("bg-accent-gradient"),
      };
    });
    expect(colours.before.startsWith("rgba(0, 0, 0, 0) |")).toBe(true);
    expect(colours.bg.startsWith("rgba(10, 20, 30, 0.15) |")).toBe(true);
    expect(colours.soft.split(" | ")[1]).toBe("rgba(40, 50, 60, 0.8)");
    expect(colours.strong.startsWith("rgb(70, 80, 90) |")).toBe(true);
    expect(colours.any.split(" | ")[1]).toBe("rgb(1, 2, 3)");
    expect(colours.gradient.split(" | ")[2]).toBe("linear-gradient(to right, rgb(70, 80, 90), rgb(10, 20, 30))");
  });
});
