// A newcomer's first cut, with the real pointer and keyboard: import two
// clips, place them, trim, dissolve, play, export through the shell's render,
// keep the layout in a file, and find the project again after a restart.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { PNG } from "pngjs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, sleep, until } from "./testing/harness";
import { buildXInput, xInput } from "./testing/xinput";
import { makeClip } from "./testing/media";

const RATE = 30;

function clipOf(path: string, source: string, seconds: number, tone: number) {
  makeClip(path, {
    width: 320,
    height: 180,
    rate: RATE,
    seconds,
    pattern: source,
    tone,
    preset: "veryfast",
    gop: 15,
    aac: {},
    shortest: true,
    faststart: true,
  });
}

function probe(path: string) {
  const out = execFileSync(
    "ffprobe",
    [
      "-v",
      "error",
      "-count_frames",
      "-select_streams",
      "v:0",
      "-show_entries",
      "stream=width,height,nb_read_frames:format=duration",
      "-of",
      "json",
      path,
    ],
    { encoding: "utf8" },
  );
  const json = JSON.parse(out) as { streams: { width: number; height: number; nb_read_frames: string }[]; format: { duration: string } };
  return {
    width: json.streams[0].width,
    height: json.streams[0].height,
    frames: Number(json.streams[0].nb_read_frames),
    duration: Number(json.format.duration),
  };
}

describe("a newcomer's first cut", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let helper = "";
  let origin = { x: 0, y: 0 };
  let placedTrack = "";
  const clipA = () => join(dir, "harbour.mp4");
  const clipB = () => join(dir, "bridge.mp4");
  const exported = () => join(dir, "first-cut.mp4");
  const layoutFile = () => join(dir, "my-layout.json");

  const open = async () => {
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${join(dir, "answers.json")}`]);
    await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("section[data-panel=program]");`), 30000);
    origin = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
  };
  const centre = (selector: string, dx = 0, dy = 0) =>
    until(`${selector} on screen`, () =>
      s.run<{ x: number; y: number } | null>(
        `const e = document.querySelector(args[0]); if (!e) return null; const r = e.getBoundingClientRect();
         return r.width ? { x: Math.round(origin_x + r.left + r.width / 2 + args[1]), y: Math.round(origin_y + r.top + r.height / 2 + args[2]) } : null;`
          .replace("origin_x", String(origin.x))
          .replace("origin_y", String(origin.y)),
        selector,
        dx,
        dy,
      ),
    );
  const click = async (selector: string) => {
    const p = await centre(selector);
    await xInput(helper, env, "click", p.x, p.y);
  };
  const buttonByText = (text: string) =>
    until(`the button ${text}`, () =>
      s.run<string | null>(
        `const b = [...document.querySelectorAll("button")].find((x) => x.textContent.trim() === args[0] && x.offsetParent);
        if (!b) return null; b.setAttribute("data-journey", args[0]); return "[data-journey='" + args[0] + "']";`,
        text,
      ),
    );
  /** The sequence as the page last saved it locally. */
  const savedDoc = () =>
    s.run<{ clips: { id: string; mediaId: string; trackId: string; recStart: number; recDur: number }[]; transitions: unknown[] } | null>(`
      const db = await new Promise((ok, fail) => { const r = indexedDB.open("tolvo-wrenly"); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
      const snap = await new Promise((ok, fail) => { const r = db.transaction("project").objectStore("project").get("local-project"); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
      db.close();
      return snap ? snap.doc : null;`);
  const screenshot = async (name: string) => {
    const png = await s.cmd<string>("GET", "/screenshot");
    writeFileSync(join(process.env.E2E_SHOTS ?? dir, `${name}.png`), Buffer.from(png, "base64"));
  };

  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    clipOf(clipA(), "testsrc2", 2, 440);
    clipOf(clipB(), "smptebars", 2, 660);
    writeFileSync(
      join(dir, "answers.json"),
      JSON.stringify({ open: [[clipA(), clipB()], layoutFile()], save: [exported(), layoutFile()], message: [] }),
    );
    await open();
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("imports two clips through the open dialog", async () => {
    await click(await buttonByText("Import"));
    const names = await until(
      "both clips in the bin",
      () =>
        s.run<string[] | null>(
          `const rows = [...document.querySelectorAll("[data-bin-asset]")]; return rows.length === 2 ? rows.map((r) => r.textContent) : null;`,
        ),
      30000,
    );
    expect(names.join(" ")).toContain("harbour");
    expect(names.join(" ")).toContain("bridge");
  });

  it("places the first with the insert key and the second by dragging from the bin", async () => {
    const first = await s.run<string>(
      `return [...document.querySelectorAll("[data-bin-asset]")].find((r) => r.textContent.includes("harbour")).getAttribute("data-bin-asset");`,
    );
    const second = await s.run<string>(
      `return [...document.querySelectorAll("[data-bin-asset]")].find((r) => r.textContent.includes("bridge")).getAttribute("data-bin-asset");`,
    );
    const a = await centre(`[data-bin-asset="${first}"]`);
    await xInput(helper, env, "dblclick", a.x, a.y);
    await until("the source monitor", () => s.run<boolean>(`return !!document.querySelector("[data-testid=source-monitor]");`));
    await xInput(helper, env, "key", "comma");
    placedTrack = "";
    const placed = await until("the inserted clip", async () => ((await savedDoc())?.clips.length === 2 ? savedDoc() : null), 15000);
    expect(placed!.clips.map((c) => [c.recStart, c.recDur])).toEqual([
      [0, 48],
      [0, 48],
    ]);

    // Drag the second clip onto V1, right after the first (x = 2 px per frame).
    placedTrack = placed!.clips.find((c) => c.mediaId && c.trackId.startsWith("V"))?.trackId ?? placed!.clips[0].trackId;
    const b = await centre(`[data-bin-asset="${second}"]`);
    const lane = await centre("[data-testid=timeline-canvas] canvas");
    const canvasLeft = await s.run<number>(
      `return document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect().left;`,
    );
    const canvasTop = await s.run<number>(
      `return document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect().top;`,
    );
    void lane;
    // Dropped where the first clip ends (2 px per frame): snapping lands it on the cut.
    await xInput(helper, env, "pointer-drag", b.x, b.y, Math.round(origin.x + canvasLeft + 96), Math.round(origin.y + canvasTop + 48));
    const both = await until(
      "the dragged clip on the first one's track",
      async () => {
        const d = await savedDoc();
        return d && d.clips.some((c) => c.mediaId === second && c.trackId === placedTrack) ? d : null;
      },
      15000,
    );
    const starts = both.clips.map((c) => c.recStart).sort((x, y) => x - y);
    expect(starts).toEqual([0, 0, 48, 48]);
    const onTrack = both.clips.filter((c) => c.trackId === placedTrack).map((c) => [c.mediaId, c.recStart, c.recDur]);
    expect(onTrack.sort((x, y) => Number(x[1]) - Number(y[1]))).toEqual([
      [first, 0, 48],
      [second, 48, 48],
    ]);
  });

  it("trims the second clip's tail with a pointer drag and adds a dissolve at the cut", async () => {
    const canvas = await s.run<{ left: number; top: number }>(
      `const r = document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect(); return { left: r.left, top: r.top };`,
    );
    const x = (frame: number) => Math.round(origin.x + canvas.left + frame * 2);
    const y = Math.round(origin.y + canvas.top + 48);
    // The tail edge of the clip ending at frame 96, pulled back 12 frames.
    await xInput(helper, env, "pointer-drag", x(96) - 2, y, x(84) - 2, y);
    const trimmed = await until(
      "the trimmed clip",
      async () => {
        const d = await savedDoc();
        const tail = d?.clips.filter((c) => c.recStart === 48) ?? [];
        return tail.length > 0 && tail.every((c) => c.recDur < 48) ? d : null;
      },
      8000,
    ).catch(async (e) => {
      console.log(JSON.stringify((await savedDoc())?.clips));
      throw e;
    });
    const video = trimmed!.clips.find((c) => c.recStart === 48 && c.trackId === placedTrack)!;
    expect(video.recDur).toBe(36);

    await click("[data-testid=workspace-header] button[aria-label=Transition]");
    const withDissolve = await until("the dissolve", async () => {
      const d = await savedDoc();
      return d && d.transitions.length > 0 ? d : null;
    });
    // The picture gets a dissolve and its linked sound a crossfade, both on the cut.
    expect(withDissolve!.transitions).toEqual(
      expect.arrayContaining([
        expect.objectContaining({ editFrame: 48, kind: "cross-dissolve" }),
        expect.objectContaining({ editFrame: 48, kind: "audio-crossfade" }),
      ]),
    );
  });

  it("plays the program and the picture changes", async () => {
    const shot = async () => {
      const png = Buffer.from(await s.cmd<string>("GET", "/screenshot"), "base64");
      const r = await s.run<{ x: number; y: number; w: number; h: number }>(
        `const c = document.querySelector("[data-testid=program-canvas]").getBoundingClientRect(); return { x: Math.round(c.left), y: Math.round(c.top), w: Math.round(c.width), h: Math.round(c.height) };`,
      );
      const img = PNG.sync.read(png);
      const out: number[] = [];
      for (let yy = r.y; yy < r.y + r.h; yy += 4) for (let xx = r.x; xx < r.x + r.w; xx += 4) out.push(img.data[(yy * img.width + xx) * 4]);
      return out;
    };
    await click("section[data-panel=program] [data-testid=transport] button[title='Go to start (Home)']");
    await sleep(500);
    const before = await shot();
    await click("section[data-panel=program] [data-testid=transport] button[title='Play/Pause (Space)']");
    await sleep(1500);
    const after = await shot();
    const changed = before.filter((v, i) => Math.abs(v - after[i]) > 16).length;
    expect(changed / before.length).toBeGreaterThan(0.05);
    await click("section[data-panel=program] [data-testid=transport] button[title='Play/Pause (Space)']");
  });

  it("exports the cut through the shell's render", async () => {
    await click("[data-testid=export-mp4]");
    await until(
      "the exported file",
      async () => existsSync(exported()) && (await s.run<boolean>(`return !document.querySelector("[data-testid=export-mp4]").disabled;`)),
      60000,
    );
    const toast = await until("the success toast", () =>
      s.run<string | null>(
        `const t = [...document.querySelectorAll("[data-toast-type=success]")].map((e) => e.textContent).find((x) => x.startsWith("Exported")); return t ?? null;`,
      ),
    );
    expect(toast).toBe(`Exported ${exported()}`);
    const info = probe(exported());
    // 48 + 36 frames at the sequence's 24 fps.
    expect(info.frames).toBe(84);
    expect(Math.abs(info.duration - 3.5)).toBeLessThan(0.1);
    expect(readFileSync(exported()).length).toBeGreaterThan(10_000);
    await screenshot("journey-cut");
  });

  it("saves the layout to a file and loads it back as a new layout", async () => {
    // Toasts sit over the header's right end until they go.
    await until("the toasts to go", () => s.run<boolean>(`return document.querySelectorAll("[data-toast-type]").length === 0;`), 20000);
    await click("[data-testid=open-settings]");
    await click(await buttonByText("Workspace"));
    await click(await buttonByText("Save layout to file…"));
    await until("the layout file", async () => existsSync(layoutFile()));
    const saved = JSON.parse(readFileSync(layoutFile(), "utf8")) as { kind: string };
    expect(saved.kind).toBe("splicewright-layout");
    await click(await buttonByText("Load layout from file…"));
    const toast = await until("the load toast", () =>
      s.run<string | null>(
        `const t = [...document.querySelectorAll("[data-toast-type=success]")].map((e) => e.textContent).find((x) => x.startsWith("Layout loaded")); return t ?? null;`,
      ),
    );
    expect(toast).toBe('Layout loaded from my-layout.json as "my-layout"');
  });

  it("finds the project as it was after a restart", async () => {
    const before = await savedDoc();
    await sleep(1000);
    await driver.stop();
    await open();
    await until("the restored clips", () => s.run<boolean>(`return document.querySelectorAll("[data-bin-asset]").length === 2;`), 30000);
    expect((await savedDoc())?.clips).toEqual(before?.clips);
  });
});
