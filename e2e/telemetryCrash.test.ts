// An export the program dies in: killed with SIGKILL while the movie renders,
// the next start reports it to the service as "app.crash".
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { alive, Driver, privateEnv, removeDir, Session, sleep, until } from "./harness";
import { restoreClipProject } from "./localProject";
import { StandIn, useServer } from "./standIn";
import { UserInput } from "./ui";
import { buildXInput } from "./xinput";

const DATA_DIR = "com.larkspurworks.splicewright";
// Long enough that the render is still running when the test kills the program.
const W = 640;
const H = 360;
const FRAMES = 1800;
type Db = { prepare(sql: string): { all(): unknown[] }; close(): void };
const Database = createRequire(resolve("service", "package.json"))("better-sqlite3") as new (path: string, o: { readonly: boolean }) => Db;

describe("an export the program dies in", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let helper = "";
  let driver: Driver | undefined;
  let s: Session;
  let answers = "";
  const service = new StandIn();
  const flightsDir = () => join(dir, "data", DATA_DIR, "telemetry", "flights");
  const flights = () => (existsSync(flightsDir()) ? readdirSync(flightsDir()).filter((f) => f.endsWith(".json")) : []);
  const reports = () => {
    const db = new Database(service.dbPath, { readonly: true });
    try {
      return db.prepare("SELECT operation, body FROM error_reports").all() as { operation: string; body: string }[];
    } finally {
      db.close();
    }
  };
  const workspace = () =>
    until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=open-settings]");`), 30000);

  beforeAll(async () => {
    await service.start();
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    mkdirSync(join(dir, "out"));
    const clip = join(dir, "clip.mp4");
    execFileSync("ffmpeg", [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      `testsrc2=size=${W}x${H}:rate=30`,
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:sample_rate=48000",
      "-frames:v",
      String(FRAMES),
      "-t",
      String(FRAMES / 30),
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-g",
      "30",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
      "-ac",
      "2",
      clip,
    ]);
    answers = join(dir, "answers.json");
    writeFileSync(answers, JSON.stringify({ save: [join(dir, "out", "master.mp4")] }));
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${answers}`]);
    await workspace();
    await useServer(s, service.url);
    await restoreClipProject(s, { clip, width: W, height: H, rate: { num: 30, den: 1 }, frames: FRAMES });
  });

  afterAll(async () => {
    await driver?.stop();
    await service.stop();
    if (dir) removeDir(dir);
  });

  it('reports "app.crash" for "wrenly.export.movie" at the next start', async () => {
    const ui = new UserInput(s, helper, env);
    await ui.click("[data-testid=export-mp4]");
    const name = await until("the export's flight", async () => flights()[0], 30000);
    const flight = JSON.parse(readFileSync(join(flightsDir(), name), "utf8"));
    expect(flight).toMatchObject({
      operation: "wrenly.export.movie",
      backgrounded: false,
      metadata: { frames: String(FRAMES), media: "1", engine: "sidecar", output: "master.mp4" },
      name: "Splicewright",
      version: "1.0.0",
    });
    // Let a moment of the render pass, then kill the program outright.
    await sleep(500);
    expect(flights()).toEqual([name]);
    const pid = driver!.appPid;
    expect(pid).toBeGreaterThan(0);
    process.kill(pid, "SIGKILL");
    await until("the program to die", async () => !alive(pid), 5000);
    await driver!.stop();
    // The flight outlived the program: nothing removed it.
    expect(flights()).toEqual([name]);
    const crashes = () => reports().filter((r) => r.operation === "app.crash");
    expect(crashes()).toEqual([]);

    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${answers}`]);
    await workspace();
    const crash = await until("the crash report at the service", async () => crashes()[0], 30000);
    const body = JSON.parse(crash.body);
    expect(body).toMatchObject({ operation: "app.crash", severity: "critical", errorType: "Crash", stack: null });
    expect(body.message).toMatch(/^Splicewright 1\.0\.0 quit during wrenly\.export\.movie \(started \d\d:\d\d:\d\d UTC, \d+s in\)$/);
    expect(body.metadata).toMatchObject({
      app: "wrenly-desktop",
      platform: "linux",
      engine: "sidecar",
      output: "master.mp4",
      detected_by: "flight_marker",
      in_flight: "wrenly.export.movie",
      crashed_version: "1.0.0",
      flight_started_at: new Date(flight.startedAt).toISOString(),
    });
    // Reported once: the start took the flight off the disk.
    expect(flights()).toEqual([]);
    expect(crashes()).toHaveLength(1);
  });
});
