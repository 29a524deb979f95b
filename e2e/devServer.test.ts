// The development build against the Vite dev server: the page comes from the
// server, and the app scheme's IPC answers that origin across origins and no other.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createConnection } from "node:net";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { BINARY, DEV_BINARY, Driver, privateEnv, removeDir, request, sleep, until, type Session } from "./testing/harness";

const DEV_ORIGIN = "http://localhost:5183";

function portTaken(port: number): Promise<boolean> {
  return new Promise((ok) => {
    const socket = createConnection({ port, host: "localhost" });
    socket.once("connect", () => {
      socket.destroy();
      ok(true);
    });
    socket.once("error", () => ok(false));
  });
}

const workspaceShown = (s: Session) =>
  until(
    "the page",
    () => s.run<boolean>(`return document.readyState === "complete" && !!document.querySelector("#root [data-testid=workspace]");`),
    90000,
  );

describe("the development build", () => {
  let server: ChildProcess | undefined;
  let dir = "";
  let env: NodeJS.ProcessEnv = {};
  let driver: Driver | undefined;

  beforeAll(async () => {
    // The development build knows one address; another user of the port (the webview's export
    // tests, a benchmark) may be about to finish.
    // Another test run on this machine may take the port between the check and the start: then
    // this server ends at once, and the port is waited for again. Only this server's own "ready"
    // counts, so a page served by another run's server is never taken for this one's.
    const end = Date.now() + 900_000;
    for (;;) {
      await until("port 5183 to be free for the dev server", async () => !(await portTaken(5183)), Math.max(1000, end - Date.now()));
      const started = spawn(
        process.execPath,
        ["node_modules/vite/bin/vite.js", "--port", "5183", "--strictPort", "--clearScreen", "false"],
        {
          stdio: ["ignore", "pipe", "inherit"],
        },
      );
      const ready = await new Promise<boolean>((done) => {
        let out = "";
        started.stdout!.on("data", (chunk: Buffer) => {
          out += chunk.toString();
          if (/ready in/.test(out)) done(true);
        });
        started.once("exit", () => done(false));
      });
      if (ready) {
        server = started;
        break;
      }
      if (Date.now() > end) throw new Error("port 5183 stayed taken by another dev server");
    }
    await until("the dev server", async () => (await request(`${DEV_ORIGIN}/`)).ok, 60000);
  }, 1_000_000);

  afterAll(async () => {
    if (server && server.exitCode === null) {
      const exited = new Promise((r) => server!.once("exit", r));
      server.kill("SIGTERM");
      await Promise.race([exited, sleep(5000)]);
    }
  });

  afterEach(async () => {
    await driver?.stop();
    driver = undefined;
    removeDir(dir);
  });

  it("shows the page from the dev server and answers its IPC across origins", async () => {
    expect(existsSync(DEV_BINARY)).toBe(true);
    ({ dir, env } = privateEnv());
    driver = new Driver(env, DEV_BINARY);
    const s = await driver.start();
    await workspaceShown(s);
    expect(await s.run(`return location.origin;`)).toBe(DEV_ORIGIN);
    // The bridge's own calls: the origin is the dev server's, the endpoint the app scheme's.
    expect(await s.invoke("plugin:app|version")).toEqual({ ok: "1.0.0" });
    expect(await s.invoke("no_such_command")).toEqual({ err: "Command no_such_command not found" });

    // A raw-body command from the page itself runs; the same call from a frame of
    // another origin (an opaque one: a sandboxed frame) is not answered and does nothing.
    const own = join(dir, "from-dev-page.txt");
    const foreign = join(dir, "from-foreign-frame.txt");
    const write = `async (path) => {
      try {
        const res = await fetch("app://localhost/__ipc/write_file", {
          method: "POST", headers: { "Content-Type": "application/octet-stream", path: encodeURIComponent(path) }, body: "written",
        });
        return "status " + res.status + " " + (await res.text());
      } catch (e) { return "failed: " + e.name; }
    }`;
    expect(await s.run(`return (${write})(args[0]);`, own)).toBe("status 200 null");
    expect(readFileSync(own, "utf8")).toBe("written");

    const framed = await s.run<string>(
      `const frame = document.createElement("iframe");
       frame.sandbox = "allow-scripts";
       frame.style.display = "none";
       const answer = new Promise((ok) => addEventListener("message", (e) => { if (e.source === frame.contentWindow) ok(e.data); }));
       frame.srcdoc = "<script>(" + ${JSON.stringify(write)} + ")(" + JSON.stringify(args[0]) + ").then((r) => parent.postMessage(r, '*'));<" + "/script>";
       document.body.append(frame);
       const r = await Promise.race([answer, new Promise((ok) => setTimeout(() => ok("no answer"), 10000))]);
       frame.remove();
       return r;`,
      foreign,
    );
    expect(framed).toBe("failed: TypeError");
    expect(existsSync(foreign)).toBe(false);
  });

  it("a release build ignores the running dev server", async () => {
    ({ dir, env } = privateEnv());
    driver = new Driver(env, BINARY);
    const s = await driver.start();
    await workspaceShown(s);
    expect(await s.run(`return location.href;`)).toBe("app://localhost/index.html?app=splicewright-linux");
  });
});
