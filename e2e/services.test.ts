// Framework services through the real shell: HTTP with its scope, scripted dialogs.
import { createServer, type Server } from "node:http";
import { mkdtempSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, until } from "./testing/harness";

describe("framework services", () => {
  let dir = "";
  let driver: Driver | undefined;
  let server: Server | undefined;
  let answersDir = "";

  let env: NodeJS.ProcessEnv = {};
  async function open(args: string[] = [], again = false): Promise<Session> {
    if (!again) ({ dir, env } = privateEnv());
    driver = new Driver(env);
    const s = await driver.start(args);
    await until("the page", () => s.run<boolean>(`return document.readyState === "complete" && !!window.__SWFW_INTERNALS__;`));
    return s;
  }

  afterEach(async () => {
    await driver?.stop();
    driver = undefined;
    server?.close();
    server = undefined;
    if (dir) removeDir(dir);
    if (answersDir) removeDir(answersDir);
    answersDir = "";
  });

  it("fetches inside the HTTP scope with a raw body and refuses outside it", async () => {
    server = createServer((req, res) => {
      const chunks: Buffer[] = [];
      req.on("data", (c: Buffer) => chunks.push(c));
      req.on("end", () => {
        res.writeHead(201, "Made", { "content-type": "text/plain", "x-seen": req.headers["authorization"] ?? "" });
        res.end(`${req.method} ${req.url} ${Buffer.concat(chunks).toString("hex")}`);
      });
    });
    await new Promise<void>((ok) => server!.listen(0, "127.0.0.1", ok));
    const port = (server.address() as { port: number }).port;
    const s = await open();
    const result = await s.run<unknown>(
      `const [url] = args;
       const call = async (command, init) => {
         const res = await fetch("app://localhost/__ipc/" + encodeURIComponent(command), { method: "POST", ...init });
         const type = res.headers.get("content-type") ?? "";
         const value = type.startsWith("application/octet-stream") ? new TextDecoder().decode(await res.arrayBuffer()) : await res.json();
         if (!res.ok) throw value.error;
         return value;
       };
       const json = (command, body) => call(command, { headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
       const line = (u) => encodeURIComponent(JSON.stringify({ method: "POST", url: u, headers: [["authorization", "Bearer t"]] }));
       const { rid } = await call("plugin:http|fetch", {
         headers: { "Content-Type": "application/octet-stream", "swfw-fetch": line(url) },
         body: new Uint8Array([0, 1, 254, 255]),
       });
       const head = await json("plugin:http|fetch_send", { rid });
       let body = "";
       for (;;) { const chunk = await json("plugin:http|fetch_read_body", { rid }); if (chunk === "") break; body += chunk; }
       let refused = null;
       try { await call("plugin:http|fetch", { headers: { "swfw-fetch": line("http://example.com/x") }, body: "" }); }
       catch (e) { refused = e; }
       return { status: head.status, statusText: head.statusText, seen: head.headers.find(([k]) => k === "x-seen")[1], body, refused };`,
      `http://127.0.0.1:${port}/upload?x=1`,
    );
    expect(result).toEqual({
      status: 201,
      statusText: "Made",
      seen: "Bearer t",
      body: "POST /upload?x=1 0001feff",
      refused: "url not allowed on the configured scope: http://example.com/x",
    });
  });

  it("keeps the page's storage across restarts under the user's data directory", async () => {
    let s = await open();
    await s.run(`localStorage.setItem("k", "v1");`);
    await driver!.stop();
    s = await open([], true);
    expect(await s.run(`return localStorage.getItem("k");`)).toBe("v1");
    expect(readdirSync(join(dir, "data", "com.larkspurworks.splicewright")).length).toBeGreaterThan(0);
  });

  it("answers dialogs from the scripted answers in automation mode, and refuses confirm()", async () => {
    answersDir = mkdtempSync(join(tmpdir(), "sw-e2e-answers-"));
    const answers = join(answersDir, "answers.json");
    writeFileSync(answers, JSON.stringify({ open: [["/m/a.mp4", "/m/b.mov"], null], save: ["/out/cut.mp4"], message: ["Cancel", "Ok"] }));
    const s = await open([`--dialog-answers=${answers}`]);
    expect(await s.invoke("plugin:dialog|open", { multiple: true })).toEqual({ ok: ["/m/a.mp4", "/m/b.mov"] });
    expect(await s.invoke("plugin:dialog|open", { directory: true })).toEqual({ ok: null });
    expect(await s.invoke("plugin:dialog|open")).toEqual({ err: "no scripted answer left for the open dialog" });
    expect(await s.invoke("plugin:dialog|save", { defaultPath: "cut.mp4" })).toEqual({ ok: "/out/cut.mp4" });
    expect(await s.invoke("plugin:dialog|message", { message: "Reload?", buttons: "OkCancel" })).toEqual({ ok: "Cancel" });
    // alert() is the message box; confirm() asks for an operation nobody is granted.
    expect(await s.run(`return (await window.alert("hi")) === undefined;`)).toBe(true);
    expect(await s.invoke("plugin:dialog|message", { message: "again" })).toEqual({
      err: "no scripted answer left for the message dialog",
    });
    expect(await s.run(`try { await window.confirm("sure?"); return "resolved"; } catch (e) { return e; }`)).toBe(
      'dialog|confirm is not allowed for the window "main"',
    );
  });

  it("hands link clicks that ask for a new window to the opener, and leaves others to the page", async () => {
    const s = await open();
    const cancelled = await s.run<boolean[]>(`
      const click = (href, target, init = {}) => {
        const a = document.createElement("a");
        a.href = href;
        if (target) a.target = target;
        a.append(document.createElement("span"));
        document.body.append(a);
        const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init });
        a.firstChild.dispatchEvent(event);
        a.remove();
        return event.defaultPrevented;
      };
      return [
        click("mailto:someone@example.com", "_blank"),
        click("tel:+15550100", "", { ctrlKey: true }),
        click("mailto:someone@example.com", ""),
        click("mailto:someone@example.com", "_blank", { altKey: true }),
        click("mailto:someone@example.com", "_blank", { button: 1 }),
        click("app://localhost/index.html#x", "_blank"),
      ];`);
    expect(cancelled).toEqual([true, true, false, false, false, false]);
  });
});
