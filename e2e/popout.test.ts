// A panel popped out into its own window: an edit made there with the real
// pointer changes the main window's document, the main window's undo reaches
// the pop-out, and closing the pop-out docks the panel again.
import { putLocalSnapshot } from "./localProject";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { serializeSequence } from "../web/model";
import { TEST_MEDIA } from "../web/ops/testing/media";
import { parseTimeline } from "../web/ops/testing/notation";
import { BINARY, Driver, privateEnv, removeDir, Session, until } from "./harness";
import { buildXInput, xInput } from "./xinput";

function snapshot(text: string) {
  const info = TEST_MEDIA.find((m) => m.id === "m")!.info;
  return {
    v: 1,
    doc: serializeSequence(parseTimeline(text)),
    media: [
      {
        assetId: "m",
        origin: { kind: "native-path", path: "/nonexistent/popout-e2e.mp4" },
        fingerprint: { v: 1, bytes: 1, headHash: "0", tailHash: "0" },
        asset: { media: info, ptsTable: null, rotation: 0 },
        label: "clip",
      },
    ],
    playhead: 300,
    marks: { inFrame: null, outFrame: null },
    targets: { video: "V1", audio: null },
  };
}

const CLIPS = `const s = window.__splicewrightStore; if (!s) return null;
  return s.session.doc.clips.slice().sort((a, b) => a.recStart - b.recStart).map((c) => c.id + " " + c.recStart).join(", ");`;

describe("a pop-out panel window", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let helper = "";
  let mainHandle = "";

  const shot = async (name: string) => {
    const png = await s.cmd<string>("GET", "/screenshot");
    writeFileSync(join(process.env.E2E_SHOTS ?? dir, `${name}.png`), Buffer.from(png, "base64"));
  };
  const clipsBecome = (text: string) => until(`the clips to read ${text}`, async () => (await s.run<string | null>(CLIPS)) === text, 15000);
  const click = async (selector: string) => {
    const b = await s.run<{ x: number; y: number }>(
      `const b = document.querySelector(args[0]).getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 };`,
      selector,
    );
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    await xInput(helper, env, "click", Math.round(rect.x + b.x), Math.round(rect.y + b.y));
  };

  beforeAll(async () => {
    expect(existsSync(BINARY), "build the shell first (make build)").toBe(true);
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    driver = new Driver(env);
    s = await driver.start();
    await until("the timeline canvas", () => s.run<boolean>(`return !!document.querySelector("[data-testid=timeline-canvas] canvas");`), 30000);
    await putLocalSnapshot(s, snapshot("V1: A0-40 B120-160"));
    process.kill(driver.appPid, "SIGKILL");
    await driver.stop();
    driver = new Driver(env);
    s = await driver.start();
    await clipsBecome("A 0, B 120");
    mainHandle = await s.current();
  }, 180_000);

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail") await shot(`popout-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("pops the timeline out, takes an edit there, follows the main undo and docks on close", async () => {
    await click(`section[data-panel=timeline] button[title="Open in its own window (drag to another monitor)"]`);
    const popped = await until("the timeline window", async () => (await s.handles()).find((h) => h !== mainHandle), 20000);
    await s.switchTo(popped);
    await until("the pop-out's canvas", () => s.run<boolean>(`return !!document.querySelector("[data-panel-window=timeline] [data-testid=timeline-canvas] canvas");`), 30000);
    await clipsBecome("A 0, B 120");
    await shot("popout-timeline");

    // Drag A 100 px right on the pop-out's canvas (zoom 2: 50 frames).
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const box = await s.run<{ x: number; y: number }>(
      `const b = document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect(); return { x: b.left, y: b.top };`,
    );
    const at = (x: number, y: number) => [Math.round(rect.x + box.x + x), Math.round(rect.y + box.y + y)];
    await xInput(helper, env, "pointer-drag", ...at(40, 48), ...at(140, 48));

    await s.switchTo(mainHandle);
    await clipsBecome("A 50, B 120");
    await s.run(`window.__splicewrightStore.undo();`);
    await clipsBecome("A 0, B 120");
    await s.switchTo(popped);
    await clipsBecome("A 0, B 120");

    await s.closeWindow();
    await s.switchTo(mainHandle);
    await until("the timeline docked again", () =>
      s.run<boolean>(`return !!document.querySelector("[data-region=timeline] section[data-panel=timeline] [data-testid=timeline-canvas]");`),
    );
    expect(await s.handles()).toEqual([mainHandle]);
    await shot("popout-docked");
  }, 120_000);
});
