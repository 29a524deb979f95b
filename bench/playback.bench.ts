// Playback in the program's webview (WebKitGTK, a development build: see
// bench/webkitPage.ts), or in Chromium with PLAYBACK_BROWSER=chromium:
// 1080p30 playback with a grade, decode throughput through the SourceManager
// against a bare decoder loop, random seeks against one GOP's decode, and the
// peaks of a one-hour stereo file, and a two-hour file's sound (the decoded
// PCM held while it plays, and the time from a seek to the first sound).
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" npx vitest bench --run --config bench/vitest.playback.config.ts
// (-t "<name>" runs one of them).
// Targets: ≤ 1 % dropped frames; throughput ratio ≥ 0.9; seek p95 ≤ 4× one GOP; peaks heap growth within 256 MiB.
// Where the time goes: playback from 80 cached frames (drawing and showing
// alone), the same at the size the canvas is shown, one frame's upload and
// grade until the GPU is done, display-frame cadence per canvas size, the
// page thread's gaps while a bare loop decodes, a bare loop that keeps as many
// frames open as a full cache (the throughput figure), and the decoder's
// calls timed through sequential reads.
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, bench, describe } from "vitest";
import { openBrowserPage } from "../web/playback/testing/chromium";
import { twoHourToneFile } from "../web/playback/testing/longAudio";
import { openWebKitPage } from "./webkitPage";
import { ffmpegWrite, keptFile, makeClip } from "../e2e/testing/media";

const DIR = join(tmpdir(), "splicewright-playback-bench");

const kept = (out: string, args: string[]): string => keptFile(join(DIR, out), (temp) => ffmpegWrite(temp, args));

type Evaluate = <A, R>(fn: (arg: A) => R | Promise<R>, arg: A) => Promise<R>;
let page: { evaluate: Evaluate; close(): Promise<void>; residentBytes?: () => number } | undefined;

/** The largest growth of the program's resident memory while run() lasts (WebKitGTK only). */
async function residentGrowth<T>(run: () => Promise<T>): Promise<{ result: T; growth: number | null }> {
  const sample = page?.residentBytes;
  if (!sample) return { result: await run(), growth: null };
  const base = sample();
  let top = base;
  const timer = setInterval(() => (top = Math.max(top, sample())), 100);
  try {
    const result = await run();
    return { result, growth: Math.max(top, sample()) - base };
  } finally {
    clearInterval(timer);
  }
}
const call = (fn: string, ...args: unknown[]) =>
  page!.evaluate(
    async ({ fn, args }: { fn: string; args: unknown[] }) => {
      const page = await (globalThis as unknown as { __load(p: string): Promise<Record<string, (...a: unknown[]) => unknown>> }).__load(
        "/bench/playbackPage.ts",
      );
      return page[fn](...args);
    },
    { fn, args },
  );

beforeAll(async () => {
  const hd = keptFile(join(DIR, "hd10.mp4"), (temp) =>
    makeClip(temp, { width: 1920, height: 1080, rate: 30, seconds: 10, preset: "veryfast", gop: 30 }),
  );
  const minute = kept("tone60.m4a", [
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:sample_rate=48000:duration=60",
    "-ac",
    "2",
    "-c:a",
    "aac",
    "-b:a",
    "96k",
  ]);
  const hour = kept("tone3600.m4a", ["-stream_loop", "59", "-i", minute, "-c", "copy"]);
  const files = { "hd10.mp4": hd, "tone3600.m4a": hour, "long.m4a": twoHourToneFile() };
  if (process.env.PLAYBACK_BROWSER === "chromium") {
    const b = await openBrowserPage(files);
    // The page gets the argument as structured-cloned data, which is what A is here.
    const evaluate: Evaluate = (fn, arg) => b.page.evaluate(fn as (arg: unknown) => never, arg);
    page = { evaluate, close: () => b.close() };
  } else {
    page = await openWebKitPage(files);
  }
}, 600_000);
afterAll(async () => {
  await page?.close();
});

const once = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };

describe("playback", () => {
  bench("1080p30 with a grade for 10 s", async () => console.log("playback", JSON.stringify(await call("playback", "hd10.mp4", 10))), once);
  bench(
    "80 cached frames: drawing and showing alone",
    async () => console.log("cached", JSON.stringify(await call("playback", "hd10.mp4", 2.5, { width: 960, height: 540 }, true))),
    once,
  );
  bench(
    "80 cached frames drawn at the shown size",
    async () =>
      console.log("cachedSmall", JSON.stringify(await call("playback", "hd10.mp4", 2.5, { width: 960, height: 540 }, true, true))),
    once,
  );
  bench(
    "1080p30 drawn at the shown size",
    async () =>
      console.log("playbackSmall", JSON.stringify(await call("playback", "hd10.mp4", 10, { width: 960, height: 540 }, false, true))),
    once,
  );
  bench("composite cost", async () => console.log("composite", JSON.stringify(await call("compositeCost", "hd10.mp4"))), once);
  bench("decode throughput", async () => console.log("throughput", JSON.stringify(await call("throughput", "hd10.mp4"))), once);
  bench("presentation cost", async () => console.log("present", JSON.stringify(await call("presentCost"))), once);
  bench(
    "page thread while decoding",
    async () => console.log("mainthread", JSON.stringify(await call("mainThreadDuringDecode", "hd10.mp4"))),
    once,
  );
  bench(
    "decode trace",
    async () => console.log("trace", JSON.stringify(await call("decodeTrace", "hd10.mp4", Number(process.env.HOLD ?? 0)))),
    once,
  );
  bench("random seeks", async () => console.log("seeks", await call("seeks", "hd10.mp4", 40)), once);
  bench(
    "two-hour sound: decoded PCM while playing, seek to first sound",
    async () => {
      const { result, growth } = await residentGrowth(() => call("longAudio", "long.m4a", 268_435_456, 10, true));
      console.log("longAudio", JSON.stringify(result), growth === null ? "" : `resident growth ${(growth / 2 ** 20).toFixed(0)} MiB`);
    },
    once,
  );
  bench(
    "peaks of one hour",
    async () => {
      const { result, growth } = await residentGrowth(() => call("hourPeaks", "tone3600.m4a", 268_435_456));
      console.log("peaks", result, growth === null ? "" : `resident growth ${(growth / 2 ** 20).toFixed(0)} MiB of a 256 MiB budget`);
    },
    once,
  );
});
