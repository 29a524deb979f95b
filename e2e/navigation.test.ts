// The window's navigation policy in the real program: web addresses a page
// loads by itself (a frame, a script's location change, a meta refresh, a
// script's click, a form a script sends) open nothing; a user's click on a
// link, here or to another window, goes to the system's handler. The handler here
// is a recorder registered as the desktop's default for http and https in
// the private XDG tree.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { BINARY, Driver, privateEnv, removeDir, type Session, until } from "./testing/harness";
import { UserInput } from "./testing/ui";
import { buildXInput } from "./testing/xinput";

describe("navigation policy", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver | undefined;
  let s: Session;
  let ui: UserInput;
  let opened = "";

  const openedUrls = () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);

  beforeAll(async () => {
    expect(existsSync(BINARY), "build the shell first (make build)").toBe(true);
    ({ dir, env } = privateEnv());
    opened = join(dir, "opened.txt");
    const recorder = join(dir, "recorder.sh");
    writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
    chmodSync(recorder, 0o755);
    mkdirSync(join(dir, "data", "applications"), { recursive: true });
    writeFileSync(
      join(dir, "data", "applications", "sw-recorder.desktop"),
      `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
    );
    writeFileSync(
      join(dir, "config", "mimeapps.list"),
      "[Default Applications]\nx-scheme-handler/http=sw-recorder.desktop\nx-scheme-handler/https=sw-recorder.desktop\n",
    );
    const helper = buildXInput(dir);
    driver = new Driver(env);
    s = await driver.start();
    ui = new UserInput(s, helper, env);
    await until("the page", () => s.run<boolean>(`return document.readyState === "complete" && !!window.__SWFW_INTERNALS__;`));
  }, 120_000);

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail" && driver) await ui.screenshot(dir, "navigation-failed").catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("opens nothing for loads the page starts by itself, and the link a user clicks", async () => {
    const page = await s.run<string>(`return location.href;`);
    const cases: [string, string][] = [
      ["a frame", `const f = document.createElement("iframe"); f.src = url; document.body.append(f);`],
      ["a script's location change", `location.href = url;`],
      [
        "a meta refresh",
        `const m = document.createElement("meta"); m.httpEquiv = "refresh"; m.content = "0;url=" + url; document.head.append(m);`,
      ],
      [
        "a script's click on a link",
        `const a = document.createElement("a"); a.href = url; document.body.append(a); setTimeout(() => a.click(), 0);`,
      ],
      [
        "a form sent by a script",
        `const f = document.createElement("form"); f.method = "post"; f.action = url; document.body.append(f); setTimeout(() => f.submit(), 0);`,
      ],
    ];
    // (A script's click on a link to another window never gets this far: the webview blocks the pop-up itself.)
    for (const [what, script] of cases) {
      const url = `https://example.com/${what.replace(/\W+/g, "-")}`;
      await s.run(`const url = args[0]; ${script}`, url);
      await until(
        `the shell's refusal of ${what}`,
        async () => driver!.log.includes(`refused a load of ${url} that no click asked for`),
        20000,
      );
    }
    expect(openedUrls()).toEqual([]);

    // What the user clicks, above everything else: a link in this window, and one to another window.
    await s.run(`
      const shown = document.createElement("div");
      shown.style.cssText = "position:fixed;left:40px;top:40px;z-index:2147483647;display:flex;gap:40px;background:#fff;padding:20px;font-size:20px";
      shown.innerHTML = '<a id="nav-here" href="https://example.com/clicked">a link</a>' +
        '<a id="nav-window" target="elsewhere" href="https://example.com/clicked-window">a window</a>';
      document.body.append(shown);`);
    await ui.click("#nav-here");
    await until("the clicked link opened", async () => openedUrls().includes("https://example.com/clicked"), 20000);
    await ui.click("#nav-window");
    await until("the clicked window's link opened", async () => openedUrls().includes("https://example.com/clicked-window"), 20000);
    expect(openedUrls()).toEqual(["https://example.com/clicked", "https://example.com/clicked-window"]);
    // The window still shows the program's own page, and is the only one.
    expect(await s.run<string>(`return location.href;`)).toBe(page);
    expect(await s.handles()).toHaveLength(1);
  });
});
