// The page's server link in the real window against a running stand-in: the
// project list comes through the shell's HTTP service, and a clear token of an
// earlier version rests protected after start-up.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";

import { Driver, freePort, privateEnv, removeDir, request, sleep, until } from "./testing/harness";

const SERVICE = resolve("scripts", "service");
const DATA_DIR = "com.larkspurworks.splicewright";

function serviceCli(env: NodeJS.ProcessEnv, ...args: string[]): string {
  const r = spawnSync(SERVICE, args, { env, encoding: "utf8", timeout: 60000 });
  if (r.status !== 0) throw new Error(`service ${args.join(" ")}: ${r.stderr}`);
  return r.stdout.trim();
}

describe("server link", () => {
  let dir = "";
  let serviceDir = "";
  let driver: Driver | undefined;
  let service: ChildProcess | undefined;

  afterEach(async () => {
    await driver?.stop();
    driver = undefined;
    if (service && service.exitCode === null && service.signalCode === null) {
      const exited = new Promise((r) => service!.once("exit", r));
      try {
        process.kill(-service.pid!, "SIGTERM");
      } catch {
        /* already gone */
      }
      await Promise.race([exited, sleep(5000)]);
    }
    service = undefined;
    if (dir) removeDir(dir);
    if (serviceDir) removeDir(serviceDir);
    dir = serviceDir = "";
  });

  it("lists the pairing's projects through the shell and keeps the migrated token protected", async () => {
    serviceDir = mkdtempSync(join(tmpdir(), "sw-e2e-service-"));
    const port = await freePort();
    const serviceEnv = { ...process.env, PORT: String(port), SPLICEWRIGHT_SERVICE_DB: join(serviceDir, "service.sqlite") };
    const token = serviceCli(serviceEnv, "--new-token", "acct-e2e");
    serviceCli(serviceEnv, "--new-project", "acct-e2e", "Harbour Night Shoot");
    expect(token).toMatch(/\S{16,}/);

    // Its own process group: npx and tsx stand between the script and the service.
    service = spawn(SERVICE, [], { env: serviceEnv, stdio: ["ignore", "ignore", "inherit"], detached: true });
    const serverUrl = `http://127.0.0.1:${port}`;
    // tsx compiles the service before it listens: on a loaded two-core machine that took over 30 s.
    await until("the service", async () => (await request(`${serverUrl}/api/project`)).status === 401, 120_000);

    let env: NodeJS.ProcessEnv;
    ({ dir, env } = privateEnv());
    // No Secret Service in the private tree: the shell keeps its key in the key file.
    delete env.DBUS_SESSION_BUS_ADDRESS;
    driver = new Driver(env);
    const s = await driver.start();
    await until("the page", () =>
      s.run<boolean>(`return document.readyState === "complete" && !!document.querySelector("[data-testid=workspace]");`),
    );
    expect(await s.run(`return document.querySelector("[data-project-switcher]") === null;`)).toBe(true);

    // A pairing as earlier versions kept it: server and token in the clear.
    await s.run(
      `localStorage.clear();
       localStorage.setItem("lwkwrenly-server", args[0]);
       localStorage.setItem("lwkwrenly-token", args[1]);
       setTimeout(() => location.reload(), 0);`,
      serverUrl,
      token,
    );
    const titles = await until(
      "the project list",
      () =>
        s.run<string[] | null>(`const switcher = document.querySelector("[data-project-switcher]");
        if (!switcher) return null;
        if (!switcher.querySelector("[role=menu]")) switcher.querySelector("button").click();
        const names = [...switcher.querySelectorAll("[role=menuitem]")].map((o) => o.textContent);
        if (!names.length) switcher.querySelector("button").click();
        return names.length ? names : null;`),
      20000,
    );
    expect(titles).toEqual(["Harbour Night Shoot"]);

    const stored = await until("the protected pairing", () =>
      s.run<Record<string, string> | null>(`if (localStorage.getItem("lwkwrenly-token") !== null) return null;
        const out = {};
        for (let i = 0; i < localStorage.length; i++) { const k = localStorage.key(i); out[k] = localStorage.getItem(k); }
        return out;`),
    );
    for (const [key, value] of Object.entries(stored)) expect(value.includes(token), key).toBe(false);
    const accounts = JSON.parse(stored["lwkwrenly-accounts"]) as { serverUrl: string; token: string }[];
    expect(accounts).toHaveLength(1);
    expect(accounts[0].serverUrl).toBe(serverUrl);
    expect(accounts[0].token.startsWith("swsec1:")).toBe(true);
    expect(stored["lwkwrenly-active"]).toBe("0");
    expect(statSync(join(dir, "data", DATA_DIR, "secret.key")).mode & 0o777).toBe(0o600);

    // The sealed token opens again with the shell's key.
    expect(await s.invoke("plugin:secret|unprotect", { text: accounts[0].token.slice("swsec1:".length) })).toEqual({
      ok: token,
    });
  });
});
