// The timeline in the real window, worked with the real pointer: a clip
// dragged 100 px moves by the frames the zoom gives, an edge ripple-trimmed
// with the trim tool, a clip bladed; each undone from the header.
import { putLocalSnapshot, savedLocalSnapshot } from "./testing/localProject";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { serializeSequence } from "../web/model";
import { TEST_MEDIA } from "../web/ops/testing/media";
import { parseTimeline } from "../web/ops/testing/notation";
import { BINARY, Driver, privateEnv, removeDir, Session, until } from "./testing/harness";
import { buildXInput, xInput } from "./testing/xinput";

// V1 at lane rows 24..72 of the canvas; zoom 2: 2 px per frame.
const START = "V1: A0-40 B120-160";

function snapshot(text: string) {
  const doc = parseTimeline(text);
  const info = TEST_MEDIA.find((m) => m.id === "m")!.info;
  return {
    v: 1,
    doc: serializeSequence(doc),
    media: [
      {
        assetId: "m",
        origin: { kind: "native-path", path: "/nonexistent/timeline-e2e.mp4" },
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

describe("the timeline with the real pointer", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let helper = "";
  let canvas = { x: 0, y: 0 };

  const shot = async (name: string) => {
    const png = await s.cmd<string>("GET", "/screenshot");
    writeFileSync(join(process.env.E2E_SHOTS ?? dir, `${name}.png`), Buffer.from(png, "base64"));
  };
  /** The clips of the saved local snapshot as "id start-end" in start order. */
  const saved = async () => {
    const value = await savedLocalSnapshot<{ doc: { clips: { id: string; recStart: number; recDur: number }[] } }>(s);
    if (!value) return null;
    return value.doc.clips
      .slice()
      .sort((a, b) => a.recStart - b.recStart)
      .map((c) => `${c.id} ${c.recStart}-${c.recStart + c.recDur}`)
      .join(", ");
  };
  const savedBecomes = (text: string) => until(`the saved clips to read ${text}`, async () => (await saved()) === text, 15000);
  /** Screen point of a point on the timeline canvas. */
  const at = (x: number, y: number): [number, number] => [Math.round(canvas.x + x), Math.round(canvas.y + y)];
  const clickButton = async (label: string) => {
    const b = await s.run<{ x: number; y: number }>(
      `const b = document.querySelector("[data-testid=workspace-header] button[aria-label='" + args[0] + "']").getBoundingClientRect();
       return { x: b.left + b.width / 2, y: b.top + b.height / 2 };`,
      label,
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
    await until(
      "the timeline canvas",
      () => s.run<boolean>(`return !!document.querySelector("[data-testid=timeline-canvas] canvas");`),
      30000,
    );
    // Seed the local project the page restores at start, then start again on it.
    await putLocalSnapshot(s, snapshot(START));
    // Ended at once, so that no save on unload writes the empty start-up state over the seed.
    process.kill(driver.appPid, "SIGKILL");
    await driver.stop();
    driver = new Driver(env);
    s = await driver.start();
    const height = () =>
      s.run<number>(`const c = document.querySelector("[data-testid=timeline-canvas] canvas"); return c ? c.height : 0;`);
    // One video lane: 24 + 48 + 2 px.
    await until("the restored sequence on the canvas", async () => (await height()) === 74, 30000);
    expect(await saved()).toBe("A 0-40, B 120-160");
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const box = await s.run<{ x: number; y: number }>(
      `const b = document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect(); return { x: b.left, y: b.top };`,
    );
    canvas = { x: rect.x + box.x, y: rect.y + box.y };
  });

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail") await shot(`timeline-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("drags a clip 100 px right: 50 frames at zoom 2; undo puts it back", async () => {
    // A's new end at 90 is 30 frames from B, beyond the snap reach of 4.
    await xInput(helper, env, "pointer-drag", ...at(40, 48), ...at(140, 48));
    await savedBecomes("A 50-90, B 120-160");
    await shot("timeline-moved");
    await clickButton("Undo");
    await savedBecomes("A 0-40, B 120-160");
  });

  it("ripple-trims an edge with the trim tool; undo restores it", async () => {
    await clickButton("Trim");
    // B's out edge at x 320, dragged 20 px left: 10 frames off its end.
    await xInput(helper, env, "pointer-drag", ...at(319, 48), ...at(299, 48));
    await savedBecomes("A 0-40, B 120-150");
    await shot("timeline-rippled");
    await clickButton("Undo");
    await savedBecomes("A 0-40, B 120-160");
    await clickButton("Select");
  });

  it("blades a clip at the pointer; undo joins it again", async () => {
    await clickButton("Blade");
    await xInput(helper, env, "click", ...at(41, 48));
    // Cut at frame 21 (x 41 → 20.5, halves up); the right part is a new clip.
    const text = await until("the cut", async () => {
      const t = await saved();
      return t && t.startsWith("A 0-21, ") ? t : null;
    });
    expect(text).toMatch(/^A 0-21, \w+ 21-40, B 120-160$/);
    await shot("timeline-bladed");
    await clickButton("Undo");
    await savedBecomes("A 0-40, B 120-160");
    await clickButton("Select");
  });
});
