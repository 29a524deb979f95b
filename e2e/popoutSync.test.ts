// Pop-out windows in step with the main window, with two real windows and
// real X input: the bin window lists what the main window imports, a file
// dropped on the bin window reaches the main window's bin and project, and a
// take from the service plays in the program window.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { BINARY, Driver, privateEnv, removeDir, Session, sleep, until } from "./testing/harness";
import { savedLocalSnapshot } from "./testing/localProject";
import { StandIn } from "./testing/standIn";
import { UserInput } from "./testing/ui";
import { ffmpegFrame } from "./testing/pictures";
import { buildXInput, xInput, xScreenPixels } from "./testing/xinput";
import { makeClip } from "./testing/media";

const W = 640;
const H = 360;
const FRAMES = 96;
const ACCOUNT = "popouts@example.com";
const POP_OUT = `button[title="Open in its own window (drag to another monitor)"]`;
const STORE = `const store = window.__splicewrightStore;`;

function clipOf(path: string, source: string) {
  makeClip(path, {
    width: W,
    height: H,
    rate: 24,
    seconds: FRAMES / 24,
    pattern: source,
    tone: 440,
    preset: "fast",
    gop: 24,
    bt709: true,
    aac: {},
    threads: 1,
  });
}

/** Mean difference per channel over the picture, leaving out a margin where scalers differ most. */
function meanDiff(a: Uint8Array, b: Uint8Array, w: number, h: number, margin = 4): number {
  let sum = 0;
  let n = 0;
  for (let y = margin; y < h - margin; y++) {
    for (let x = margin; x < w - margin; x++) {
      for (let c = 0; c < 3; c++) sum += Math.abs(a[(y * w + x) * 3 + c] - b[(y * w + x) * 3 + c]);
      n += 3;
    }
  }
  return sum / n;
}

describe("pop-out windows in step with the main window", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver | undefined;
  let s: Session;
  let ui: UserInput;
  let helper = "";
  let mainHandle = "";
  let token = "";
  let projectId = "";
  let takeId = "";
  const files = { imported: "", dropped: "", take: "" };
  const service = new StandIn();

  const labelsIn = (scope: string) =>
    s.run<string[]>(`return [...document.querySelectorAll(args[0] + " [data-bin-asset]")].map((e) => e.textContent);`, scope);
  const mainBin = () =>
    s.run<{ label: string; origin: string }[]>(
      `${STORE} return store.bin().map((e) => ({ label: e.record.label, origin: e.record.origin.kind }));`,
    );
  /** The window the test acts in comes to the front, as the user would bring it. */
  const toFront = async () => {
    const label = await s.run<string>(`return window.__SWFW_INTERNALS__.label;`);
    expect(await s.invoke("plugin:window|set_focus", { label })).toEqual({ ok: null });
  };
  const popOut = async (panel: string) => {
    await s.switchTo(mainHandle);
    await toFront();
    const before = await s.handles();
    await ui.click(`section[data-panel=${panel}] ${POP_OUT}`);
    const handle = await until(`the ${panel} window`, async () => (await s.handles()).find((h) => !before.includes(h)), 20000);
    await s.switchTo(handle);
    await until(
      `the ${panel} window's page`,
      () => s.run<boolean>(`return !!document.querySelector(args[0]);`, `[data-panel-window=${panel}]`),
      30000,
    );
    return handle;
  };
  const shot = (name: string) => ui.screenshot(dir, name);

  beforeAll(async () => {
    expect(existsSync(BINARY), "build the shell first (make build)").toBe(true);
    ({ dir, env } = privateEnv());
    // No Secret Service in the private tree: the shell keeps its key in the key file.
    delete env.DBUS_SESSION_BUS_ADDRESS;
    helper = buildXInput(dir);
    files.imported = join(dir, "Harbour.mp4");
    files.dropped = join(dir, "Dropped.mp4");
    files.take = join(dir, "take.mp4");
    clipOf(files.imported, "testsrc2");
    clipOf(files.dropped, "smptebars");
    clipOf(files.take, "testsrc2");

    await service.start();
    token = service.cli("--new-token", ACCOUNT);
    projectId = service.cli("--new-project", ACCOUNT, "Harbour");
    await service.api("/api/sequence", { token, method: "POST", body: { projectId, name: "Assembly" } });
    takeId = service.addTake(projectId, {
      label: "1A-1",
      bytes: readFileSync(files.take),
      contentType: "video/mp4",
      media: {
        durationSec: FRAMES / 24,
        hasVideo: true,
        hasAudio: true,
        width: W,
        height: H,
        frameRate: { num: 24, den: 1 },
        isVfr: false,
        nbFrames: FRAMES,
      },
    });

    const answers = join(dir, "answers.json");
    writeFileSync(answers, JSON.stringify({ open: [[files.imported]] }));
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${answers}`]);
    ui = new UserInput(s, helper, env);
    await until(
      "the workspace",
      () => s.run<boolean>(`return !!document.querySelector("[data-testid=workspace] [data-region=bin]");`),
      30000,
    );
    mainHandle = await s.current();
  });

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail") await shot(`popout-sync-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    await service.stop();
    if (dir) removeDir(dir);
  });

  it("lists in the bin window a file the main window imports, started from the bin window's Import", async () => {
    const bin = await popOut("bin");
    await until("the bin window's Import", () =>
      s.run<boolean>(`return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Import");`),
    );
    // Each window notes when it first shows the file; both read the same clock as the test.
    const watch = (find: string) =>
      s.run(
        `window.__seenAt = null; const t = setInterval(() => { if ((() => { ${find} })()) { window.__seenAt = Date.now(); clearInterval(t); } }, 10);`,
      );
    await watch(`return [...document.querySelectorAll("[data-bin-asset]")].some((e) => e.textContent.includes("Harbour.mp4"));`);
    await s.switchTo(mainHandle);
    await watch(`return window.__splicewrightStore.bin().some((e) => e.record.label === "Harbour.mp4");`);
    await s.switchTo(bin);

    await toFront();
    const started = Date.now();
    await ui.clickText("Import", "[data-panel-window=bin]");
    await s.switchTo(mainHandle);
    const inMain = await until("the import in the main window", () => s.run<number | null>(`return window.__seenAt;`), 30000);
    expect(await mainBin()).toEqual([{ label: "Harbour.mp4", origin: "native-path" }]);
    await s.switchTo(bin);
    // No other edit is made meanwhile: the bin's own change must bring the state.
    const inBin = await until("the file in the bin window", () => s.run<number | null>(`return window.__seenAt;`), 15000);
    const lag = inBin - inMain;
    const importMs = inMain - started;
    console.log(`bin window listed the import ${lag} ms after the main window (the import itself took ${importMs} ms)`);
    // Bounded by work measured here, not by a wall clock: the bin window follows
    // within the import's own time (and never needs to be quicker than a second),
    // so a slow or loaded machine slows both sides together.
    expect(lag).toBeLessThan(Math.max(1000, importMs));
    expect(await labelsIn("[data-panel-window=bin]")).toEqual([expect.stringContaining("Harbour.mp4")]);
    await shot("popout-sync-bin-import");
  });

  it("imports a file dropped on the bin window into the main window's bin and project", async () => {
    const bin = (await s.handles()).find((h) => h !== mainHandle)!;
    await s.switchTo(bin);
    await toFront();
    const rect = await s.cmd<{ x: number; y: number; width: number; height: number }>("GET", "/window/rect");
    await xInput(helper, env, "drag", rect.x + Math.round(rect.width / 2), rect.y + Math.round(rect.height / 2), files.dropped);

    await s.switchTo(mainHandle);
    await until("the drop in the main window's bin", async () => (await mainBin()).some((r) => r.label === "Dropped.mp4"), 30000);
    expect(await mainBin()).toEqual([
      { label: "Harbour.mp4", origin: "native-path" },
      { label: "Dropped.mp4", origin: "native-path" },
    ]);
    const saved = await until("the drop in the saved project", async () => {
      const project = await savedLocalSnapshot<{ media: { label: string; origin: { kind: string; path?: string } }[] }>(s);
      return project?.media.some((m) => m.label === "Dropped.mp4") ? project : null;
    });
    expect(saved.media.find((m) => m.label === "Dropped.mp4")!.origin).toEqual({ kind: "native-path", path: files.dropped });

    // The bin window shows it from the main window's state, not from a copy of its own.
    await s.switchTo(bin);
    await until("the drop in the bin window", async () =>
      (await labelsIn("[data-panel-window=bin]")).some((l) => l.includes("Dropped.mp4")),
    );
    const ids = `${STORE} return store.bin().map((e) => e.record.assetId).join(" ");`;
    const binIds = await s.run<string>(ids);
    await s.switchTo(mainHandle);
    expect(await s.run<string>(ids)).toBe(binIds);
    await s.switchTo(bin);
    await shot("popout-sync-bin-drop");
    await s.closeWindow();
    await s.switchTo(mainHandle);
    await until("the bin docked again", () =>
      s.run<boolean>(`return !!document.querySelector("section[data-panel=bin] [data-panel=bin]");`),
    );
  });

  it("plays a take from the service in the program window, frame for frame as ffmpeg decodes it", async () => {
    await s.switchTo(mainHandle);
    await s.run(
      `localStorage.setItem("lwkwrenly-server", args[0]);
       localStorage.setItem("lwkwrenly-accounts", JSON.stringify([{ serverUrl: args[0], token: args[1], projectId: args[2], label: "Harbour · e2e" }]));
       setTimeout(() => location.reload(), 0);`,
      service.url,
      token,
      projectId,
    );
    await sleep(500);
    await until(
      "the bound project's take in the bin",
      () =>
        s.run<boolean>(
          `${STORE} return !!store && store.activeSequenceId() !== null && store.bin().some((e) => e.record.assetId === args[0]);`,
          takeId,
        ),
      30000,
    );
    // The take goes on the timeline (setting up, not what is tested here).
    await s.run(`${STORE} store.appendToTimeline(args[0]);`, takeId);
    await until("the take's clips", () => s.run<boolean>(`${STORE} return store.session.doc.clips.length > 0;`));

    const program = await popOut("program");
    const canvas = "[data-panel-window=program] [data-testid=program-viewport] canvas";
    await until(
      "the take readable in the program window",
      () =>
        s.run<boolean>(
          `${STORE} return store.resolver.get(args[0])?.availability === "ready" && store.session.doc.clips.length > 0;`,
          takeId,
        ),
      30000,
    );

    const n = 30;
    await s.switchTo(mainHandle);
    await s.run(`${STORE} store.scrubTo(args[0]);`, n);
    await s.switchTo(program);
    await until("the program window at the frame", () => s.run<boolean>(`${STORE} return store.playhead() === args[0];`, n));
    await toFront();
    const shown = async (frame: number) => {
      const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
      const box = await s.run<{ x: number; y: number; w: number; h: number }>(
        `const b = document.querySelector(args[0]).getBoundingClientRect(); return { x: Math.round(b.left), y: Math.round(b.top), w: Math.round(b.width), h: Math.round(b.height) };`,
        canvas,
      );
      const screen = xScreenPixels(helper, env, rect.x + box.x, rect.y + box.y, box.w, box.h);
      return { diff: meanDiff(screen, ffmpegFrame(files.take, frame, box.w, box.h), box.w, box.h), box };
    };
    // The smallest difference seen while the picture settles (a loaded machine draws late).
    let best = Infinity;
    let box = { x: 0, y: 0, w: 0, h: 0 };
    for (const end = Date.now() + 15000; best >= 6 && Date.now() < end;) {
      await sleep(300);
      const got = await shown(n);
      best = Math.min(best, got.diff);
      box = got.box;
    }
    const other = (await shown(n + 24)).diff;
    console.log(
      `program window ${box.w}x${box.h}: frame ${n} differs by ${best.toFixed(2)} from ffmpeg's, ${other.toFixed(2)} from frame ${n + 24}`,
    );
    expect(box.w).toBeGreaterThan(200);
    expect(best).toBeLessThan(6);
    expect(other).toBeGreaterThan(best * 2);
    await shot("popout-sync-program-take");

    // The window made smaller, then larger: the canvas draws the pixels it shows each time
    // (never more than the sequence's own), and the picture on screen is the frame at that size.
    const drawnAt = () =>
      s.run<{ pixels: number[]; shown: number[] }>(
        `${STORE} const f = store.previewFormat(); const c = document.querySelector(args[0]); const r = devicePixelRatio;
         return { pixels: [c.width, c.height], shown: [Math.min(f.width, Math.round(c.clientWidth * r)), Math.min(f.height, Math.round(c.clientHeight * r))] };`,
        canvas,
      );
    const resizedTo = async (width: number, height: number) => {
      const before = (await drawnAt()).shown;
      await s.cmd("POST", "/window/rect", { width, height });
      await until(
        `the program window's canvas laid out anew in a ${width}x${height} window`,
        async () => (await drawnAt()).shown[0] !== before[0],
        30000,
      );
      return until(`the program window's picture drawn at its size in a ${width}x${height} window`, async () => {
        const d = await drawnAt();
        return d.pixels[0] === d.shown[0] && d.pixels[1] === d.shown[1] && d;
      }).catch(async (e) => {
        throw new Error(`${String(e)}: ${JSON.stringify(await drawnAt())}, window ${JSON.stringify(await s.cmd("GET", "/window/rect"))}`);
      });
    };
    const small = await resizedTo(420, 360);
    expect(small.pixels[0]).toBeLessThan(box.w);
    const large = await resizedTo(900, 620);
    expect(large.pixels[0]).toBeGreaterThan(small.pixels[0]);
    let larger = Infinity;
    for (const end = Date.now() + 15000; larger >= 6 && Date.now() < end;) {
      await sleep(300);
      larger = Math.min(larger, (await shown(n)).diff);
    }
    console.log(
      `program window made larger: drawn ${large.pixels.join("x")} (from ${small.pixels.join("x")}), differs by ${larger.toFixed(2)}`,
    );
    expect(larger).toBeLessThan(6);

    // The play key in the program window plays the take there; the main playhead follows.
    await xInput(helper, env, "key", "space");
    await until("playing in the program window", () => s.run<boolean>(`${STORE} return store.playing();`));
    await s.switchTo(mainHandle);
    await until("the main playhead to follow", () => s.run<boolean>(`${STORE} return store.playhead() > args[0] + 5;`, n), 15000);
    await s.switchTo(program);
    await toFront();
    await xInput(helper, env, "key", "space");
    await until("stopped", async () => !(await s.run<boolean>(`${STORE} return store.playing();`)));
    expect(await s.run<string>(`${STORE} return store.resolver.get(args[0]).availability;`, takeId)).toBe("ready");
  });
});
