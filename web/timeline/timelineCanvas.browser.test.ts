// The timeline drawing in Chromium: a small fixed sequence against a
// committed reference picture, and pixel probes at the positions that matter.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import pixelmatch from "pixelmatch";
import { PNG } from "pngjs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowserPage, type BrowserPage } from "../playback/testing/chromium";
import type { SceneSpec } from "./testing/drawHarness";

const REFERENCE = join(import.meta.dirname, "testing", "timeline-reference.png");
const UPDATE = process.env.UPDATE_REFERENCES === "1";

// V2 at y 24..72, V1 74..122, A1 124..172, A2 174..222; zoom 2: x = 2 × frame.
const FIXTURE: SceneSpec = {
  timeline: "V2: T0-40@10; V1: A0-60 B60-130@30 %X@60 C150-260; A1: a0-60 b60-130; A2: c150-260",
  width: 640,
  playhead: 45,
  marks: { inFrame: 20, outFrame: 99 },
  markers: [{ id: "mk", frame: 30, color: "#36CFC9" }],
  editingMarkerId: "mk",
  selection: { clipIds: ["B"], editPoints: [{ trackId: "V1", frame: 150 }] },
  gain: {
    a: [
      { id: "k1", offset: 10, value: 0, interp: "linear", bezier: null },
      { id: "k2", offset: 40, value: -18, interp: "linear", bezier: null },
    ],
  },
  labels: { m: "#FF4D4F" },
  targets: { video: "V1", audio: "A2" },
};

let chrome: BrowserPage;

beforeAll(async () => {
  chrome = await openBrowserPage();
  await chrome.page.evaluate(async () => {
    const w = window as unknown as { __load(path: string): Promise<unknown>; bundle: unknown };
    w.bundle = await w.__load("/web/timeline/testing/drawHarness.ts");
  });
});

afterAll(async () => {
  await chrome?.close();
});

type Bundle = typeof import("./testing/drawHarness");
const draw = (spec: SceneSpec) => chrome.page.evaluate((s) => (window as unknown as { bundle: Bundle }).bundle.draw(s), spec);
const pixel = (x: number, y: number) =>
  chrome.page.evaluate(([px, py]) => (window as unknown as { bundle: Bundle }).bundle.pixel(px, py), [x, y]);
const rgb = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

function expectColour(actual: number[], expected: number[], tolerance = 2) {
  const off = expected.map((v, i) => Math.abs(v - actual[i]));
  expect(Math.max(...off), `rgb(${actual.slice(0, 3)}) vs rgb(${expected})`).toBeLessThanOrEqual(tolerance);
}

describe("timeline canvas drawing", () => {
  it("matches the reference picture within the bound", async () => {
    const size = await draw(FIXTURE);
    expect(size).toEqual({ width: 640, height: 224 });
    const url = await chrome.page.evaluate(() => (window as unknown as { bundle: Bundle }).bundle.png());
    const actual = PNG.sync.read(Buffer.from(url.split(",")[1], "base64"));
    if (UPDATE || !existsSync(REFERENCE)) {
      writeFileSync(REFERENCE, PNG.sync.write(actual));
      expect.fail(`reference written to ${REFERENCE}; look at it and commit it`);
    }
    const expected = PNG.sync.read(readFileSync(REFERENCE));
    expect([actual.width, actual.height]).toEqual([expected.width, expected.height]);
    const diff = pixelmatch(actual.data, expected.data, undefined, actual.width, actual.height, { threshold: 0.1 });
    // Text antialiasing may differ a little between font setups.
    expect(diff / (actual.width * actual.height)).toBeLessThan(0.003);
  });

  it("an offline video clip carries its name in the filmstrip style; one with pictures does not", async () => {
    // V1 at y 24..72 (one video track): A has pictures, B is offline; both 120 px wide.
    const spec: SceneSpec = { timeline: "V1: A0-60 B60-120#v; A1:", width: 640, playhead: 200, offline: ["v"] };
    const text = rgb("#e6e8ef");
    const nameBox = (x: number) =>
      chrome.page.evaluate(([c, bx]) => (window as unknown as { bundle: Bundle }).bundle.countNear(c, bx, 40, 110, 16), [text, x] as const);
    await draw(spec);
    expect(await nameBox(4)).toBe(0);
    expect(await nameBox(124)).toBeGreaterThan(15);
    await draw({ ...spec, prefs: { clipNames: "never" } });
    expect(await nameBox(124)).toBe(0);
  });

  it("lanes and the gaps between them", async () => {
    await draw(FIXTURE);
    expectColour(await pixel(600, 30), rgb("#17171c")); // V2
    expectColour(await pixel(600, 72), rgb("#111114")); // gap below V2
    expectColour(await pixel(600, 73), rgb("#111114"));
    expectColour(await pixel(600, 74), rgb("#17171c")); // V1
    expectColour(await pixel(600, 150), rgb("#141419")); // A1
    expectColour(await pixel(600, 221), rgb("#141419")); // A2's last row
    expectColour(await pixel(600, 10), rgb("#1b1b20")); // ruler
    // The targeted A2 carries a 3 px accent bar at 0.9 over its lane, left of its clip.
    expectColour(await pixel(1, 200), [228, 103, 42], 3);
    expectColour(await pixel(3, 200), rgb("#141419"));
  });

  it("the out mark at frame 99 has its edge at px(100) − 1.5", async () => {
    await draw(FIXTURE);
    // In the ruler below the labels: 198.5..200 is the edge, left of it the in–out band.
    expectColour(await pixel(199, 22), rgb("#FB702C"));
    expectColour(await pixel(198, 22), [178, 85, 40], 4); // half covered
    expectColour(await pixel(197, 22), [105, 57, 36], 3); // band: the accent at 0.35
    expectColour(await pixel(200, 22), rgb("#1b1b20"));
    expectColour(await pixel(40, 22), rgb("#FB702C")); // the in edge at px(20)
  });

  it("a selected edit point is a bar, unless a transition carries it: then the transition's outline", async () => {
    const timeline = "V1: A0-60 B60-130 %X@60 C130-200";
    const accent = rgb("#FB702C");
    // The bar runs the lane's height at x − 1.5 .. x + 1.5; probe low in the lane, under the transition band.
    await draw({ timeline, width: 640, selection: { clipIds: [], editPoints: [{ trackId: "V1", frame: 130 }] } });
    expectColour(await pixel(260, 60), accent);
    await draw({ timeline, width: 640, selection: { clipIds: [], editPoints: [{ trackId: "V1", frame: 60 }] } });
    expectColour(await pixel(120, 60), rgb("#0b0b0e")); // B's own outline shows: no bar over it
    // The selected transition is drawn at full strength: the strong shade, not 0.85 of it over the clip.
    expectColour(await pixel(120, 34), rgb("#C95A23"));
    await draw({ timeline, width: 640 });
    expect((await pixel(120, 34))[0]).toBeLessThan(196);
  });

  it("the hover label sits right of the line, and flips left near the right edge", async () => {
    const box = [13, 13, 16];
    const ruler = rgb("#1b1b20");
    await draw({ ...FIXTURE, hoverX: 300 });
    expectColour(await pixel(305, 12), box, 3);
    expectColour(await pixel(297, 12), ruler);
    expectColour(await pixel(300, 200), [60, 60, 64], 6); // the hover line over A2's lane
    await draw({ ...FIXTURE, hoverX: 630 });
    expectColour(await pixel(620, 12), box, 3);
    expectColour(await pixel(634, 12), ruler);
  });

  it("a reversed audio clip draws its waveform mirrored over its ordered source range", async () => {
    // The fixture's tone swells up to the middle of the media and fades after it:
    // frames 400..500 get louder forwards; reversed, the loud end comes first.
    const height = async (x: number) => {
      let rows = 0;
      for (let y = 26; y < 70; y++) {
        const [r, g] = await pixel(x, y);
        if (g > 120 && g > r + 20) rows++;
      }
      return rows;
    };
    await draw({ timeline: "A1: a0-100@400", width: 240, prefs: { audioStyle: "rectified", clipNames: "never" } });
    const forward = [await height(10), await height(190)];
    await draw({ timeline: "A1: a0-100@499*-1/1", width: 240, prefs: { audioStyle: "rectified", clipNames: "never" } });
    const reversed = [await height(10), await height(190)];
    expect(forward[1]).toBeGreaterThan(forward[0] + 3);
    expect(reversed[0]).toBeGreaterThan(reversed[1] + 3);
    expect(Math.abs(reversed[0] - forward[1])).toBeLessThanOrEqual(1);
    expect(Math.abs(reversed[1] - forward[0])).toBeLessThanOrEqual(1);
  });
});
