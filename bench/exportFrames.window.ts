// Where an in-page export's frame goes, in the program's own webview (a
// development build on a page served by Vite, bench/webkitPage.ts): wall time
// and processor time per frame, split by thread (llvmpipe is the software
// WebGL, "VideoDecoder/Encoder queue" the codecs, WebKitWebProcess the page's
// thread), for a 1080p clip exported as it is, scaled, graded and cut to a
// second clip through a dissolve. Then the colours of a movie of two shots,
// only the second composed, from a BT.709 and a BT.601 source: both shots must
// decode to the same colour.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" npx vitest run --config bench/vitest.exportFrames.config.ts
import { makeClip, readFrame } from "../e2e/testing/media";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { MovieRun } from "./exportFrames.page";
import { openWebKitPage, type WebKitPage } from "./webkitPage";

const W = 1920;
const H = 1080;
const FRAMES = 300;
let dir = "";
let page: WebKitPage;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "sw-export-frames-"));
  for (const [name, pattern] of [
    ["clip.mp4", "testsrc2"],
    ["second.mp4", "testsrc"],
  ])
    makeClip(join(dir, name), { width: W, height: H, rate: 30, pattern, frames: { count: FRAMES }, preset: "veryfast", gop: 30 });
  const flat = (name: string, bt709: boolean) =>
    makeClip(join(dir, name), {
      width: 320,
      height: 180,
      rate: 30,
      pattern: "color",
      patternOptions: ":c=0xC02040",
      frames: { count: 10 },
      convertBt709: bt709,
    });
  flat("bt709.mp4", true);
  flat("bt601.mp4", false);
  page = await openWebKitPage({
    "clip.mp4": join(dir, "clip.mp4"),
    "second.mp4": join(dir, "second.mp4"),
    "bt709.mp4": join(dir, "bt709.mp4"),
    "bt601.mp4": join(dir, "bt601.mp4"),
  });
}, 300_000);
afterAll(async () => {
  await page?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const run = (r: MovieRun) =>
  page.evaluate(async (r) => {
    const load = (globalThis as unknown as { __load(p: string): Promise<typeof import("./exportFrames.page")> }).__load;
    return (await load("/bench/exportFrames.page.ts")).exportMovie(r);
  }, r);

const SHOTS: [string, Omit<MovieRun, "name" | "frames" | "width" | "height">][] = [
  ["as it is", { scale: 1 }],
  ["scaled (composed)", { scale: 0.9 }],
  ["graded (composed)", { scale: 1, graded: true }],
  ["through a dissolve (composed, two layers in it)", { scale: 1, dissolveTo: "second.mp4" }],
];

it("splits a frame's cost by thread", async () => {
  for (let round = 0; round < 2; round++) {
    for (const [label, shot] of SHOTS) {
      const ticks0 = page.threadTicks();
      const { msPerFrame } = await run({ name: "clip.mp4", frames: FRAMES, width: W, height: H, ...shot });
      const ticks1 = page.threadTicks();
      const ms = (t: number) => Math.round((t * 10) / FRAMES);
      const threads = Object.entries(ticks1)
        .map(([k, v]) => [k, ms(v - (ticks0[k] ?? 0))] as const)
        .filter(([, v]) => v > 0)
        .sort((a, b) => b[1] - a[1]);
      const cpu = threads.reduce((s, [, v]) => s + v, 0);
      console.log(
        `${label}: ${msPerFrame.toFixed(1)} ms/frame, ${cpu} ms processor time/frame: ` + threads.map(([k, v]) => `${k} ${v}`).join(", "),
      );
    }
  }
});

it("keeps one colour across a passed-through and a composed shot", async () => {
  for (const name of ["bt709.mp4", "bt601.mp4"]) {
    const { file } = await run({ name, frames: 10, width: 320, height: 180, scale: 0.9, twoShots: true, keep: true });
    const path = join(dir, `two-${name}`);
    writeFileSync(path, Buffer.from(file!, "base64"));
    const centre = (n: number) => [...readFrame(path, n, { filter: "crop=2:2:160:90" }).subarray(0, 3)];
    const [a, b] = [centre(0), centre(7)];
    console.log(`${name}: first shot ${a.join(",")}, second (composed) ${b.join(",")}; source 192,32,64`);
    a.forEach((v, i) => expect(Math.abs(v - b[i])).toBeLessThanOrEqual(3));
  }
});
