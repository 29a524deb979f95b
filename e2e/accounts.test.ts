// Accounts in the real window against the stand-in: sign-in by e-mail code,
// binding a project whose edits reach the service, a sign-in link nobody
// asked for, signing out, and an address whose guesses are used up.
import { createHash, randomBytes } from "node:crypto";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { spawnSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { BINARY, Driver, privateEnv, removeDir, Session, sleep, until } from "./testing/harness";
import { StandIn, useServer } from "./testing/standIn";
import { UserInput } from "./testing/ui";
import { buildXInput } from "./testing/xinput";

const DATA_DIR = "com.larkspurworks.splicewright";
const ACCOUNT = "editor@example.com";

/** Every file under the directory that holds the text. */
function filesHolding(dir: string, text: string): string[] {
  const found: string[] = [];
  const needle = Buffer.from(text);
  const walk = (d: string) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      const st = statSync(p, { throwIfNoEntry: false });
      if (!st) continue;
      if (st.isDirectory()) walk(p);
      else if (st.isFile() && st.size < 64 * 1024 * 1024 && readFileSync(p).includes(needle)) found.push(p);
    }
  };
  walk(dir);
  return found;
}

describe("accounts", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let helper = "";
  let driver: Driver | undefined;
  let s: Session;
  let ui: UserInput;
  const service = new StandIn();

  const workspace = () =>
    until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=open-settings]");`), 30000);
  const stored = () =>
    s.run<{
      accounts: { serverUrl: string; token: string; projectId: string | null; lastProjectId?: string; lastSequenceId?: string }[];
      all: Record<string, string>;
    }>(`
      const all = {};
      for (let i = 0; i < localStorage.length; i++) { const k = localStorage.key(i); all[k] = localStorage.getItem(k); }
      return { accounts: JSON.parse(localStorage.getItem("lwkwrenly-accounts") || "[]"), all };`);
  const openAccountTab = async () => {
    const settingsOpen = () => s.run<boolean>(`return !!document.querySelector("[role=dialog][aria-label=Settings]");`);
    if (!(await settingsOpen())) await ui.clickSelectorUntil("the settings", "[data-testid=open-settings]", settingsOpen);
    await ui.clickTextUntil("the Account tab", "Account", "[role=dialog]", () =>
      s.run<boolean>(`return !!document.querySelector("[data-testid=account-settings]");`),
    );
  };

  beforeAll(async () => {
    await service.start();
    ({ dir, env } = privateEnv());
    // No Secret Service in the private tree: the shell keeps its key in the key file.
    delete env.DBUS_SESSION_BUS_ADDRESS;
    helper = buildXInput(dir);
    driver = new Driver(env);
    s = await driver.start();
    ui = new UserInput(s, helper, env);
    await workspace();
    // The Account tab's server field starts at the stand-in.
    await useServer(s, service.url);
  });

  afterAll(async () => {
    await driver?.stop();
    await service.stop();
    if (dir) removeDir(dir);
  });

  it("signs in with the e-mail code from the service's log, binds a project and autosaves an edit there", async () => {
    const projectId = service.cli("--new-project", ACCOUNT, "Harbour Night Shoot");
    const ownToken = service.cli("--new-token", ACCOUNT);
    const sequence = await service.api<{ id: string }>("/api/sequence", { token: ownToken, method: "POST", body: { projectId } });

    await openAccountTab();
    expect(await s.run<string>(`return document.querySelector("[data-testid=account-settings]").textContent;`)).toContain("Not connected");
    await ui.typeInto("[data-testid=sign-in-email]", ACCOUNT);
    await ui.key("Return");
    const code = await until("the e-mail code", async () => service.emailCode(ACCOUNT));
    await ui.typeInto("[data-testid=sign-in-code]", code);
    await ui.key("Return");
    await until("the project picker", () =>
      s.run<boolean>(
        `return [...document.querySelectorAll("[data-testid=project-picker] button")].some((b) => b.textContent === "Harbour Night Shoot");`,
      ),
    );
    await ui.screenshot(dir, "account-signed-in");
    const signedIn = await stored();
    expect(signedIn.accounts).toHaveLength(1);
    expect(signedIn.accounts[0]).toMatchObject({ serverUrl: service.url, projectId: null });
    expect(signedIn.accounts[0].token.startsWith("swsec1:")).toBe(true);

    await ui.clickTextUntil(
      "the binding",
      "Harbour Night Shoot",
      "[data-testid=project-picker]",
      async () => (await stored()).accounts[0]?.lastProjectId === projectId,
    );
    // The project's one sequence opens, and the pairing remembers it.
    await until("the sequence to open", async () => (await stored()).accounts[0]?.lastSequenceId === sequence.data.id);
    await ui.key("Escape");
    await sleep(300);
    // An edit: the in mark at the playhead.
    await ui.click("[data-testid=workspace] [data-panel=timeline]");
    await ui.key("i");
    const saved = await until(
      "the autosave",
      async () => {
        const r = await service.api<{ docRevision: number; doc: { marks?: { inFrame?: number | null } } }>(
          `/api/sequence?id=${sequence.data.id}`,
          { token: ownToken },
        );
        return r.data.docRevision > 1 ? r.data : null;
      },
      20000,
    );
    expect(saved.docRevision).toBe(2);
    await ui.screenshot(dir, "account-bound");
  });

  it("a second launch with a sign-in link nobody waits for changes nothing and spends no code", async () => {
    const verifier = randomBytes(32).toString("base64url");
    const challenge = createHash("sha256").update(verifier).digest("base64url");
    const code = await service.browserHandoff("browser@example.com", challenge);
    const before = (await stored()).all;

    const second = spawnSync(BINARY, [`lwkwrenly://signin?code=${code}`], { env, encoding: "utf8", timeout: 20000 });
    expect(second.status).toBe(0);
    const logFile = join(dir, "data", DATA_DIR, "logs", "splicewright.log");
    await until("the log line", async () =>
      readFileSync(logFile, "utf8").includes("a sign-in link arrived while no sign-in was waiting; ignored"),
    );
    expect(readFileSync(logFile, "utf8")).not.toContain(code);
    expect((await stored()).all).toEqual(before);
    // The page never spent the code: its owner still can.
    const exchanged = await service.api<{ token: string }>("/api/mobile-session-exchange", {
      method: "POST",
      body: { code, codeVerifier: verifier },
    });
    expect(exchanged.status).toBe(200);
  });

  it("signing out leaves no token anywhere in the program's storage", async () => {
    const sealed = (await stored()).accounts[0].token;
    const clear = await s.invoke("plugin:secret|unprotect", { text: sealed.slice("swsec1:".length) });
    expect(typeof clear.ok).toBe("string");
    await openAccountTab();
    await ui.clickTextUntil(
      "the sign-out",
      "Sign out",
      "[data-testid=account-settings]",
      async () => (await stored()).accounts.length === 0,
    );
    await until("the page to show it", () =>
      s.run<boolean>(`return document.querySelector("[data-testid=account-settings]").textContent.includes("Not connected");`),
    );
    await ui.screenshot(dir, "account-signed-out");
    const after = await stored();
    for (const [key, value] of Object.entries(after.all)) expect(value.includes(String(clear.ok)), key).toBe(false);
    expect(after.all["lwkwrenly-active"]).toBe("-1");
    await driver!.stop();
    driver = undefined;
    expect(filesHolding(dir, String(clear.ok))).toEqual([]);
  });

  it("says how long to wait when the address's wrong codes are used up, and judges not even the right one", async () => {
    // Someone else has guessed at the address: two codes' worth of wrong answers.
    const address = "guessed@example.com";
    const wrong = () => (service.emailCode(address) === "000000" ? "111111" : "000000");
    const id = (await service.api<{ id: string }>("/api/app-email-code", { method: "POST", body: { email: address, app: "wrenly" } })).data
      .id;
    const judged: (string | undefined)[] = [];
    for (let n = 0; n < 10; n++) {
      if (n === 5) await service.api("/api/app-email-code-resend", { method: "POST", body: { id } });
      judged.push((await service.api("/api/app-email-code-verify", { method: "POST", body: { id, code: wrong() } })).error);
    }
    expect(judged.filter((e) => e === "That code is not right")).toHaveLength(8);

    if (!driver) {
      driver = new Driver(env);
      s = await driver.start();
      ui = new UserInput(s, helper, env);
      await workspace();
    }
    await openAccountTab();
    const before = service.log.filter((l) => l.startsWith(`sign-in code for ${address}: `)).length;
    // Just after a start the tab may still be settling: the field is clicked until it has the focus.
    const field = "[data-testid=sign-in-email]";
    await until("the e-mail field's focus", async () => {
      await ui.click(field);
      return until(
        "the focus",
        () => s.run<boolean>(`return document.activeElement === document.querySelector(args[0]);`, field),
        5000,
      ).catch(() => false);
    });
    await ui.typeInto(field, address);
    await ui.key("Return");
    await until("the new code", async () => service.log.filter((l) => l.startsWith(`sign-in code for ${address}: `)).length > before);
    await ui.typeInto("[data-testid=sign-in-code]", service.emailCode(address)!);
    await ui.key("Return");
    await until("the throttled answer", () =>
      s.run<boolean>(
        `return document.querySelector("[data-testid=sign-in-panel]").textContent.includes("Too many wrong codes — try again in 60 minutes");`,
      ),
    );
    await ui.screenshot(dir, "account-throttled");
    expect((await stored()).accounts).toEqual([]);
  });
});
