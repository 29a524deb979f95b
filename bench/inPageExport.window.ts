// In-page export against the desktop render, in the real window, same run:
// 10 s of 1080p30 with sound, exported by the page ("Export all" with the real
// pointer) and by the shell's ffmpeg render of the page's own plan.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" npx vitest run --config bench/vitest.export.config.ts
// Goal: the page at ≥ 0.5× the desktop render's speed, and at least real time.
import { execFileSync } from "node:child_process";
import { existsSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { MediaPool } from "../web/model";
import { buildRenderPlan } from "../web/export/renderPlan";
import { Driver, privateEnv, removeDir, Session, until } from "../e2e/harness";
import { restoreClipProject, snapshotOf } from "../e2e/localProject";
import { buildXInput, xInput } from "../e2e/xinput";

const W = 1920;
const H = 1080;
const FRAMES = 300;
const RATE = { num: 30, den: 1 };

let dir = "";
let env: NodeJS.ProcessEnv;
let driver: Driver;
let s: Session;
let helper = "";
let clip = "";

beforeAll(async () => {
  ({ dir, env } = privateEnv());
  helper = buildXInput(dir);
  clip = join(dir, "clip.mp4");
  execFileSync("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=${W}x${H}:rate=30`,
    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-frames:v", String(FRAMES), "-t", "10",
    "-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", clip,
  ]);
  const answers = join(dir, "answers.json");
  writeFileSync(answers, JSON.stringify({ save: [join(dir, "page.mp4")] }));
  driver = new Driver(env);
  s = await driver.start([`--dialog-answers=${answers}`]);
  await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=workspace]");`), 30000);
  await restoreClipProject(s, { clip, width: W, height: H, rate: RATE, frames: FRAMES });
});

afterAll(async () => {
  await driver?.stop();
  if (dir) removeDir(dir);
});

async function click(selector: string) {
  const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
  const at = await until(selector, () =>
    s.run<{ x: number; y: number } | null>(
      `const e = document.querySelector(args[0]); if (!e || e.disabled) return null;
       const b = e.getBoundingClientRect(); return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`,
      selector,
    ),
  );
  await xInput(helper, env, "click", rect.x + at.x, rect.y + at.y);
}

it("reports the in-page export's speed against the desktop render's", async () => {
  const { snapshot, assetId } = snapshotOf({ clip, width: W, height: H, rate: RATE, frames: FRAMES });
  const pool = new MediaPool();
  pool.add({ id: assetId, info: snapshot.media[0].asset.media, ptsTable: null });
  const { deserializeSequence } = await import("../web/model");
  const plan = buildRenderPlan(deserializeSequence(snapshot.doc), pool, { fit: "letterbox" });
  const desktopOut = join(dir, "desktop.mp4");
  const t0 = Date.now();
  const r = await s.invoke("run_sidecar_render", { planJson: JSON.stringify(plan), mediaMapJson: JSON.stringify({ [assetId]: clip }), output: desktopOut });
  const desktopMs = Date.now() - t0;
  expect(r).toEqual({ ok: desktopOut });

  await click(`[data-testid=workspace-header] button[aria-label=Deliverables]`);
  const t1 = Date.now();
  await click(`button[title="Render the master and every deliverable, one file each"]`);
  const out = join(dir, "page.mp4");
  await until("the page's file", async () => existsSync(out) && statSync(out).size > 0, 600_000);
  const pageMs = Date.now() - t1;
  const seconds = FRAMES / 30;
  console.log(
    `in-page ${pageMs} ms (${(seconds * 1000 / pageMs).toFixed(2)}× real time), desktop ${desktopMs} ms; ` +
      `page speed / desktop speed = ${(desktopMs / pageMs).toFixed(2)} (goal ≥ 0.5, and ≥ 1× real time)`,
  );
});
