// The frame decoder's loop in the program's webview (WebKitGTK, a development
// build: see bench/webkitPage.ts): sequential reads through one FrameSource
// (plain, and drawn with prefetch as the monitor does), and seeks followed by
// a little play, over H.264 files of several sizes and GOP lengths. Figures:
// frames/s, frames the decoder produced per frame shown, flushes, and the
// median and p90 time from a seek to its frame. Rounds interleave.
// Measured in one A/B run (commit 08be8f8 has the variant switches; the
// product keeps none), 2 rounds, 300 frames of testsrc2 at 30 fps, medians:
//   kept = all four shortcuts; none = the plain algorithm; plain = getFrame in order;
//   monitor = pinned draw + prefetch 12 ahead; seek = median ms to the frame.
//   file        plain fps kept/none   monitor fps kept/none   decoded/shown (monitor) kept/none   seek ms kept/none
//   1080p g30   167 / 181             65 / 170                2.73 / 1.09                        148 / 105
//   720p  g30   311 / 330            119 / 281                2.73 / 1.09                          0 / 0 (p90 144 / 111)
//   1080p g12   136 / 130             37 / 158                4.23 / 1.00                         94 / 45
//   1080p g60   152 / 119             80 / 119                1.63 / 1.20                        207 / 209
// Round-to-round spread of plain fps was up to 30 % (a shared machine), so no
// plain-read difference counts. Running on into the next GOP caused the
// monitor-pattern losses and 4–11 drawing requests per 300 frames answered
// null; holding frames and continuing across GOPs, with it off, changed no
// figure beyond the spread. None paid (≥ 10 % beyond the spread): all three
// follow the plain algorithm now; a fractional frame still answers null at once.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" npx vitest bench --run --config bench/vitest.decodeLoop.config.ts
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, bench, describe } from "vitest";
import { openWebKitPage, type WebKitPage } from "./webkitPage";
import { keptFile, makeClip } from "../e2e/testing/media";

const DIR = join(tmpdir(), "splicewright-decode-loop-bench");

function clip(out: string, size: string, gop: number): string {
  const path = join(DIR, out);
  return keptFile(path, (temp) => {
    const [width, height] = size.split("x").map(Number);
    makeClip(temp, { width, height, rate: 30, seconds: 10, preset: "veryfast", gop, fixedGop: true });
  });
}

const FILES: Record<string, [string, number]> = {
  "1080p-g30.mp4": ["1920x1080", 30],
  "720p-g30.mp4": ["1280x720", 30],
  "1080p-g12.mp4": ["1920x1080", 12],
  "1080p-g60.mp4": ["1920x1080", 60],
};

const chosen = ["current"];

let page: WebKitPage | undefined;
beforeAll(async () => {
  const files: Record<string, string> = {};
  for (const [name, [size, gop]] of Object.entries(FILES)) files[name] = clip(name, size, gop);
  page = await openWebKitPage(files);
}, 600_000);
afterAll(async () => {
  await page?.close();
});

type Seq = { fps: number; decodedPerShown: number; fedPerShown: number; flushes: number; missing: number };
type Seek = { median: number; p90: number; decodedPerShown: number };
const median = (v: number[]) => [...v].sort((a, b) => a - b)[v.length >> 1];
const spread = (v: number[]) => (Math.max(...v) - Math.min(...v)) / median(v);

describe("decode loop", () => {
  bench(
    "sequential reads and seeks, variants interleaved",
    async () => {
      const rounds = Number(process.env.ROUNDS ?? 3);
      const out: Record<string, Record<string, { plain: Seq[]; player: Seq[]; seek: Seek[] }>> = {};
      // One call per file and round: a single script call may not outlast the driver's reply timeout.
      for (let r = 0; r < rounds; r++) {
        for (const name of Object.keys(FILES)) {
          const got = (await page!.evaluate(
            async ({ name, variants, r }: { name: string; variants: string[]; r: number }) => {
              const load = (globalThis as unknown as { __load(p: string): Promise<{ decodeRound: (...a: unknown[]) => Promise<unknown> }> })
                .__load;
              return (await load("/bench/decodeLoopPage.ts")).decodeRound(name, variants, r, 20, null);
            },
            { name, variants: chosen, r },
          )) as Record<string, { plain: Seq; player: Seq; seek: Seek }>;
          for (const [v, m] of Object.entries(got)) {
            const slot = ((out[name] ??= {})[v] ??= { plain: [], player: [], seek: [] });
            slot.plain.push(m.plain);
            slot.player.push(m.player);
            slot.seek.push(m.seek);
          }
        }
      }
      const r1 = (x: number) => Math.round(x * 10) / 10;
      for (const [name, byVariant] of Object.entries(out)) {
        for (const [v, m] of Object.entries(byVariant)) {
          const row = {
            plainFps: r1(median(m.plain.map((x) => x.fps))),
            plainSpread: r1(100 * spread(m.plain.map((x) => x.fps))) + "%",
            playerFps: r1(median(m.player.map((x) => x.fps))),
            playerSpread: r1(100 * spread(m.player.map((x) => x.fps))) + "%",
            decodedPerShown: r1(median(m.plain.map((x) => x.decodedPerShown)) * 100) / 100,
            playerDecodedPerShown: r1(median(m.player.map((x) => x.decodedPerShown)) * 100) / 100,
            flushes: median(m.plain.map((x) => x.flushes)),
            missing: Math.max(...m.plain.map((x) => x.missing), ...m.player.map((x) => x.missing)),
            seekMedianMs: r1(median(m.seek.map((x) => x.median))),
            seekP90Ms: r1(median(m.seek.map((x) => x.p90))),
            seekDecodedPerShown: r1(median(m.seek.map((x) => x.decodedPerShown)) * 100) / 100,
          };
          console.log(name, v.padEnd(8), JSON.stringify(row));
        }
      }
      console.log("raw", JSON.stringify(out));
    },
    { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
});
