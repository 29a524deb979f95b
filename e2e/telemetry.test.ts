// Telemetry in the real window: reports queued while the service is away
// and delivered at the next start, the Diagnostics tab with the log tail and
// the capability verdict, and feedback sent from the widget.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, freePort, privateEnv, removeDir, Session, sleep, until } from "./testing/harness";
import { StandIn, useServer } from "./testing/standIn";
import { UserInput } from "./testing/ui";
import { buildXInput } from "./testing/xinput";

const DATA_DIR = "com.larkspurworks.splicewright";
// The stand-in's own SQLite driver, to read what it received.
type Db = { prepare(sql: string): { all(): unknown[] }; close(): void };
const Database = createRequire(resolve("service", "package.json"))("better-sqlite3") as new (path: string, o: { readonly: boolean }) => Db;

/** The feedback service the page was built with (the build's settings). */
const FEEDBACK_SERVICE_URL =
  process.env.VITE_FEEDBACK_SERVICE_URL ?? /^VITE_FEEDBACK_SERVICE_URL=(.*)$/m.exec(readFileSync(".env", "utf8"))?.[1] ?? "";

const portFree = (port: number) =>
  new Promise<boolean>((ok) => {
    const server = createServer();
    server.once("error", () => ok(false));
    server.listen(port, "127.0.0.1", () => server.close(() => ok(true)));
  });

describe("telemetry", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver | undefined;
  let s: Session;
  let ui: UserInput;
  let port = 0;
  const service = new StandIn();
  // A stand-in at the feedback service's address: the widget sends there, not to the page's server.
  const feedbackService = new StandIn();

  const workspace = () =>
    until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=open-settings]");`), 30000);
  const rows = (sql: string, of = service) => {
    const db = new Database(of.dbPath, { readonly: true });
    try {
      return db.prepare(sql).all() as Record<string, string>[];
    } finally {
      db.close();
    }
  };
  const openTab = async (label: string) => {
    if (!(await s.run<boolean>(`return !!document.querySelector("[role=dialog][aria-label=Settings]");`)))
      await ui.click("[data-testid=open-settings]");
    await ui.clickText(label, "[role=dialog]");
  };

  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    delete env.DBUS_SESSION_BUS_ADDRESS;
    const helper = buildXInput(dir);
    port = await freePort();
    driver = new Driver(env);
    s = await driver.start();
    ui = new UserInput(s, helper, env);
    await workspace();
    // The service is not there yet: the page's server is a port nobody answers on.
    await useServer(s, `http://127.0.0.1:${port}`);
  });

  afterAll(async () => {
    await driver?.stop();
    await service.stop();
    await feedbackService.stop();
    if (dir) removeDir(dir);
  });

  it("keeps a report while the service is away and delivers it at the next start", async () => {
    const queue = join(dir, "data", DATA_DIR, "telemetry", "queue");
    let n = 0;
    // Reports count once the telemetry service runs; until then they are dropped.
    await until(
      "a queued report",
      async () => {
        n += 1;
        await s.run(`setTimeout(() => { throw new Error("e2e: while the service was away #" + args[0]); }, 0);`, n);
        await sleep(300);
        return existsSync(queue) && readdirSync(queue).some((f) => f.endsWith(".json"));
      },
      20000,
    );
    await service.start(port);
    await s.run(`setTimeout(() => location.reload(), 0);`);
    await sleep(500);
    await workspace();
    const delivered = await until("the delivered report", async () => {
      const found = rows("SELECT operation, body FROM error_reports").filter((r) => r.operation === "app.uncaught");
      return found.length > 0 ? found : null;
    });
    const report = JSON.parse(delivered[0].body);
    expect(report.message).toMatch(/^e2e: while the service was away #\d+$/);
    expect(report.metadata).toMatchObject({ app: "wrenly-desktop", platform: "linux", app_version: "1.0.0" });
    await until("the queue to empty", async () => readdirSync(queue).filter((f) => f.endsWith(".json")).length === 0);
  });

  it("shows the log's tail and this webview's capability verdict", async () => {
    await openTab("Diagnostics");
    await ui.clickText("View log", "[data-testid=diagnostics-tab]");
    const tail = await until("the log tail", () =>
      s.run<string | null>(`return document.querySelector("[data-testid=log-tail]")?.textContent ?? null;`),
    );
    expect(tail).toContain("[app] Splicewright desktop started — server");
    expect(await s.run<string>(`return document.querySelector("[data-testid=diagnostics-tab]").textContent;`)).toContain(
      join(dir, "data", DATA_DIR, "logs", "splicewright.log"),
    );
    await ui.screenshot(dir, "diagnostics-tab");
    await ui.clickText("Run capability report", "[data-testid=diagnostics-tab]");
    const verdict = await until(
      "the verdict",
      () => s.run<string | null>(`return document.querySelector("[data-testid=verdict]")?.textContent ?? null;`),
      20000,
    );
    // WebKitGTK here decodes and encodes H.264 and AAC and draws WebGL2.
    expect(verdict).toBe("verdict: full — preview + in-webview export");
    expect(await s.run<string>(`return document.querySelector("[data-testid=capability-probe]").textContent;`)).toContain("webkit");
    await ui.screenshot(dir, "capability-probe");
    await ui.clickText("← Back to the editor");
    await workspace();
  });

  it("sends feedback from the widget to the feedback service, not to the page's server", async () => {
    const feedbackPort = Number(new URL(FEEDBACK_SERVICE_URL).port);
    // Another run may hold the port for a moment.
    await until(`port ${feedbackPort} free`, () => portFree(feedbackPort), 120000);
    await feedbackService.start(feedbackPort);
    await until("the widget", () =>
      s.run<boolean>(`return !!document.querySelector("[data-qaid-slot] [data-qaid-embed]")?.shadowRoot?.querySelector(".qaid-btn-down");`),
    );
    await ui.clickAt(`return document.querySelector("[data-qaid-slot] [data-qaid-embed]").shadowRoot.querySelector(".qaid-btn-down");`);
    await until(
      "the feedback dialog",
      () => s.run<boolean>(`return !!document.querySelector("[data-qaid-dialog]")?.shadowRoot?.querySelector("textarea");`),
      60000,
    );
    await ui.clickAt(`return document.querySelector("[data-qaid-dialog]").shadowRoot.querySelector("textarea");`);
    await ui.type("The blade tool missed the cut");
    await ui.screenshot(dir, "feedback-dialog");
    await ui.clickAt(`return document.querySelector("[data-qaid-dialog]").shadowRoot.querySelector(".qaid-submit");`);
    // The page's screenshot travels with it through the shell's HTTP service: slow on a loaded machine.
    const sent = await until(
      "the feedback at the service",
      async () => {
        const found = rows("SELECT body FROM feedback", feedbackService);
        return found.length > 0 ? JSON.parse(found[0].body) : null;
      },
      180_000,
    ).catch(async (error: Error) => {
      const status = await s.run<string | null>(
        `return document.querySelector("[data-qaid-dialog]")?.shadowRoot?.querySelector(".qaid-status")?.textContent ?? null;`,
      );
      throw new Error(`${error.message}; the dialog says ${JSON.stringify(status)}`);
    });
    expect(sent).toMatchObject({ kind: "down", message: "The blade tool missed the cut" });
    expect(new URL(sent.pageUrl).searchParams.get("app")).toBe("splicewright-linux");
    expect(sent.screenshot).toMatch(/^data:image\/png;base64,/);
    // The page's own server got none of it.
    expect(rows("SELECT body FROM feedback")).toEqual([]);
  });
});
