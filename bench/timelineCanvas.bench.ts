// Timeline drawing in Chromium on a 10,000-clip sequence: a full redraw, and
// one ripple-drag preview (pointer move plus redraw), each against a bare
// fill of the same canvas in the same run.
// Run: npx vitest run --config bench/vitest.timeline.config.ts
// Targets: redraw p95 ≤ 8 ms, preview p95 ≤ 16 ms (printed, never gating).
import { afterAll, beforeAll, expect, test } from "vitest";
import { openBrowserPage, type BrowserPage } from "../web/playback/testing/chromium";

let chrome: BrowserPage;

beforeAll(async () => {
  chrome = await openBrowserPage();
  await chrome.page.evaluate(async () => {
    const w = window as unknown as { __load(path: string): Promise<unknown>; bundle: unknown };
    w.bundle = await w.__load("/bench/timelineCanvasEntry.ts");
  });
});

afterAll(async () => {
  await chrome?.close();
});

const p = (xs: number[], q: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

test("timeline canvas on 10,000 clips", async () => {
  await chrome.page.evaluate(() => (window as unknown as { bundle: { run(n: number): unknown } }).bundle.run(20));
  const r = (await chrome.page.evaluate(() =>
    (window as unknown as { bundle: { run(n: number): Record<string, number[]> } }).bundle.run(200),
  )) as Record<string, number[]>;
  const fillP95 = p(r.fill, 0.95);
  const lines = Object.entries(r).map(([name, xs]) => {
    const p95 = p(xs, 0.95);
    return `${name.padEnd(8)} p50 ${p(xs, 0.5).toFixed(2)} ms  p95 ${p95.toFixed(2)} ms  (${(p95 / Math.max(fillP95, 0.001)).toFixed(1)}× the bare fill)`;
  });
  console.log(["timeline canvas, 10,000 clips, 1600 px wide:", ...lines].join("\n"));
  expect(r.redraw.length).toBe(200);
}, 120_000);
