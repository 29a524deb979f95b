// A panel popped out into its own window: an edit made there with the real
// pointer changes the main window's document, the main window's undo reaches
// the pop-out, and closing the pop-out docks the panel again.
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { shortcutLabel } from "../web/commands/display";
import { INSERT_TITLE, OVERWRITE_TITLE } from "../web/host/panels/sourceWindowTexts";
import { serializeSequence } from "../web/model";
import { parseTimeline } from "../web/ops/testing/notation";
import { BINARY, Driver, privateEnv, removeDir, Session, until } from "./testing/harness";
import { putLocalSnapshot, snapshotOf } from "./testing/localProject";
import { buildXInput, xInput } from "./testing/xinput";
import { makeClip } from "./testing/media";

const W = 320;
const H = 180;
const FRAMES = 240;

/** The test timeline's clips all cut from the fixture, which the project knows as "m". */
function snapshot(text: string, clip: string) {
  const record = snapshotOf({ clip, width: W, height: H, rate: { num: 24, den: 1 }, frames: FRAMES }).snapshot.media[0];
  const info = record.asset.media;
  const doc = serializeSequence(parseTimeline(text)) as unknown as { media: Record<string, unknown> };
  doc.media = { m: { kind: "local", id: "m", info, ptsTable: null } };
  return {
    v: 1,
    doc,
    media: [{ ...record, assetId: "m", label: "clip" }],
    playhead: 300,
    marks: { inFrame: null, outFrame: null },
    targets: { video: "V1", audio: null },
  };
}

const CLIPS = `const s = window.__splicewrightStore; if (!s) return null;
  return s.session.doc.clips.slice().sort((a, b) => a.recStart - b.recStart).map((c) => c.id + " " + c.recStart).join(", ");`;
const POP_OUT = `button[title="Open in its own window (drag to another monitor)"]`;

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
  const clipsBecome = (text: string) => until(`the clips to read ${text}`, async () => (await s.run<string | null>(CLIPS)) === text);
  /** The windows overlap: the one the test acts in comes to the front, as the user would bring it. */
  const toFront = async () => {
    const label = await s.run<string>(`return window.__SWFW_INTERNALS__.label;`);
    expect(await s.invoke("plugin:window|set_focus", { label })).toEqual({ ok: null });
  };
  const click = async (selector: string, how: "click" | "dblclick" = "click") => {
    await toFront();
    const b = await s.run<{ x: number; y: number }>(
      `const b = document.querySelector(args[0]).getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 };`,
      selector,
    );
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    await xInput(helper, env, how, Math.round(rect.x + b.x), Math.round(rect.y + b.y));
  };
  /** A press on the pop-out's source scrub bar at a fraction of its width; resolves to the frame it moved to. */
  const scrubSource = async (fraction: number) => {
    await toFront();
    const before = await s.run<number>(`return window.__splicewrightStore.source.playhead();`);
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const b = await s.run<{ x: number; y: number }>(
      `const b = document.querySelector("[data-testid=source-scrub-bar] canvas").getBoundingClientRect(); return { x: b.left + b.width * args[0], y: b.top + b.height / 2 };`,
      fraction,
    );
    await xInput(helper, env, "click", Math.round(rect.x + b.x), Math.round(rect.y + b.y));
    return until("the source playhead to move", async () => {
      const now = await s.run<number>(`return window.__splicewrightStore.source.playhead();`);
      return now !== before && now;
    });
  };
  /** The panel's pop-out button, pressed again while no window has come of it: a busy window can drop a click. */
  const popOut = async (panel: string) => {
    const before = await s.handles();
    const opened = async () => (await s.handles()).find((h) => !before.includes(h));
    for (let attempt = 1; ; attempt++) {
      if (!(await opened())) await click(`section[data-panel=${panel}] ${POP_OUT}`);
      const handle = await until(`the ${panel} window`, opened, attempt < 3 ? 15000 : 60000).catch((e: unknown) => {
        if (attempt >= 3) throw e;
        return undefined;
      });
      if (handle) return handle;
    }
  };

  beforeAll(async () => {
    expect(existsSync(BINARY), "build the shell first (make build)").toBe(true);
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    const clip = join(dir, "clip.mp4");
    makeClip(clip, { width: W, height: H, rate: 24, seconds: FRAMES / 24, tone: 440, preset: "fast", gop: 24, aac: {}, threads: 1 });
    driver = new Driver(env);
    s = await driver.start();
    await until(
      "the timeline canvas",
      () => s.run<boolean>(`return !!document.querySelector("[data-testid=timeline-canvas] canvas");`),
      30000,
    );
    await putLocalSnapshot(s, snapshot("V1: A0-40 B120-160", clip));
    process.kill(driver.appPid, "SIGKILL");
    await driver.stop();
    driver = new Driver(env);
    s = await driver.start();
    await clipsBecome("A 0, B 120");
    mainHandle = await s.current();
  });

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail") await shot(`popout-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("pops the timeline out, takes an edit there, follows the main undo and docks on close", async () => {
    const targetLook = () =>
      s.run<string>(
        `const b = document.querySelector("button[title='Targeted for edits — click to untarget']"); return b ? getComputedStyle(b).backgroundColor : "none";`,
      );
    const mainTarget = await targetLook();
    expect(mainTarget).not.toBe("none");
    const popped = await popOut("timeline");
    await s.switchTo(popped);
    await until(
      "the pop-out's canvas",
      () => s.run<boolean>(`return !!document.querySelector("[data-panel-window=timeline] [data-testid=timeline-canvas] canvas");`),
      30000,
    );
    await clipsBecome("A 0, B 120");
    await shot("popout-timeline");

    // Drag A 100 px right on the pop-out's canvas (zoom 2: 50 frames).
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const box = await s.run<{ x: number; y: number }>(
      `const b = document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect(); return { x: b.left, y: b.top };`,
    );
    const at = (x: number, y: number) => [Math.round(rect.x + box.x + x), Math.round(rect.y + box.y + y)];
    await toFront();
    await xInput(helper, env, "pointer-drag", ...at(40, 48), ...at(140, 48));

    await s.switchTo(mainHandle);
    await clipsBecome("A 50, B 120");
    await click(`button[title="Undo"]`);
    await clipsBecome("A 0, B 120");
    await s.switchTo(popped);
    await clipsBecome("A 0, B 120");

    // The target shows as in the main window; untargeting it here untargets it there, and the pop-out follows.
    expect(await targetLook()).toBe(mainTarget);
    const mainVideoTarget = async () => {
      await s.switchTo(mainHandle);
      const video = await s.run<string | null>(`return window.__splicewrightStore.targetTracks().video;`);
      await s.switchTo(popped);
      return video;
    };
    await click("button[title='Targeted for edits — click to untarget']");
    await until("the main window's target off", async () => (await mainVideoTarget()) === null);
    await until("the pop-out's target off", async () => (await targetLook()) === "none");
    await click("button[title='Target this track for edits']");
    await until("the main window's target back", async () => (await mainVideoTarget()) === "V1");
    await until("the pop-out's target back", async () => (await targetLook()) === mainTarget);
    await shot("popout-timeline-targeted");

    await s.closeWindow();
    await s.switchTo(mainHandle);
    await until("the timeline docked again", () =>
      s.run<boolean>(
        `return !!document.querySelector("[data-region=timeline] section[data-panel=timeline] [data-testid=timeline-canvas]");`,
      ),
    );
    expect(await s.handles()).toEqual([mainHandle]);
    await shot("popout-docked");
  });
  it("pops the inspector out as the grade card alone, for the clip selected in the main window", async () => {
    // The test before this one drags a clip, which selects it; this one starts with nothing selected.
    await s.switchTo(mainHandle);
    await s.run(`window.__splicewrightStore.dispatch("timeline:deselect");`);
    await until("nothing selected", () => s.run<boolean>(`return window.__splicewrightStore.selection().clipIds.length === 0;`));
    await click("[data-testid=workspace-header] button[aria-label=Inspector]");
    await until("the inspector", () => s.run<boolean>(`return !!document.querySelector("section[data-panel=color]");`));
    const popped = await popOut("color");
    await s.switchTo(popped);
    const cards = () =>
      s.run<{ cards: string[]; text: string } | null>(`const w = document.querySelector("[data-panel-window=color]");
        return w && { cards: [...w.querySelectorAll("[data-inspector]")].map((c) => c.dataset.inspector), text: w.textContent };`);
    // A new window loads the whole page: on a loaded machine that takes the default wait, and a miss says what it showed.
    let seen: Awaited<ReturnType<typeof cards>> = null;
    await until("the empty colour window", async () => (seen = await cards())?.text === "Select a clip (in any window) to grade it.").catch(
      (e: unknown) => {
        throw new Error(`${String(e)}; it showed ${JSON.stringify(seen)}`);
      },
    );

    // Clip A under the real pointer in the main window (zoom 2: x 30 is frame 15, V1's lane from y 24).
    await s.switchTo(mainHandle);
    await toFront();
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const box = await s.run<{ x: number; y: number }>(
      `const b = document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect(); return { x: b.left, y: b.top };`,
    );
    await xInput(helper, env, "click", Math.round(rect.x + box.x + 30), Math.round(rect.y + box.y + 40));
    await until("A selected", () => s.run<boolean>(`return window.__splicewrightStore.selection().clipIds[0] === "A";`));
    await s.switchTo(popped);
    const shown = await until("the grade card", async () => {
      const c = await cards();
      return c && c.cards.length > 0 && c;
    });
    expect(shown.cards).toEqual(["color"]);
    expect(shown.text).toContain("Exposure");
    expect(shown.text).not.toContain("No clip selected.");
    await shot("popout-color");

    await s.closeWindow();
    await s.switchTo(mainHandle);
    await until("the inspector docked again", () =>
      s.run<boolean>(`return !!document.querySelector("[data-region=color] section[data-panel=color]");`),
    );
    await click("[data-testid=workspace-header] button[aria-label=Inspector]");
    await until("the inspector closed", () => s.run<boolean>(`return !document.querySelector("section[data-panel=color]");`));
  });

  it("marks the main window's clip in the source window and cuts it into the timeline with its buttons", async () => {
    await s.switchTo(mainHandle);
    await click("[data-bin-asset]", "dblclick");
    await until("the main source monitor", () => s.run<boolean>(`return window.__splicewrightStore.source.assetId() === "m";`));
    const popped = await popOut("source");
    await s.switchTo(popped);
    await until(
      "the source window",
      () => s.run<boolean>(`return !!document.querySelector("[data-panel-window=source] [data-testid=source-window] canvas");`),
      30000,
    );
    await until(
      "the clip's picture in the source window",
      () => s.run<boolean>(`return document.querySelector("[data-testid=source-window] canvas").width === ${W};`),
      30000,
    );
    const heading = () => s.run<string>(`return document.querySelector("[data-testid=source-window-heading]").textContent;`);
    expect(await heading()).toBe("clip");
    const titles = await s.run<string[]>(
      `return [...document.querySelectorAll("[data-testid=source-window] button")].slice(-4).map((b) => b.textContent.trim() + " | " + b.title);`,
    );
    const key = (id: string) => shortcutLabel("premiere", id, { apple: false });
    expect(titles).toEqual([
      "⟦ In | Mark in (I)",
      "Out ⟧ | Mark out (O)",
      `Insert | ${INSERT_TITLE} (${key("timeline:insert-edit")})`,
      `Overwrite | ${OVERWRITE_TITLE} (${key("timeline:overwrite-edit")})`,
    ]);

    const inFrame = await scrubSource(0.02);
    await click("[data-testid=source-window] button[title='Mark in (I)']");
    const outFrame = await scrubSource(0.05);
    await click("[data-testid=source-window] button[title='Mark out (O)']");
    expect(inFrame).toBeLessThan(outFrame);
    await until("the marks in the heading", async () => (await heading()) === `clip [${inFrame} → ${outFrame}]`);
    await shot("popout-source");

    await s.switchTo(mainHandle);
    await until(
      "the main source marks",
      async () =>
        JSON.stringify(await s.run(`return window.__splicewrightStore.source.marks();`)) === JSON.stringify({ inFrame, outFrame }),
    );
    expect(await s.run(`return window.__splicewrightStore.marks();`)).toEqual({ inFrame: null, outFrame: null });

    // With no sequence marks, the edits go in at the main playhead.
    const length = outFrame - inFrame + 1;
    const media = `return window.__splicewrightStore.session.doc.clips.slice().sort((a, b) => a.recStart - b.recStart).map((c) => c.mediaId + " " + c.recStart + "+" + c.recDur + "@" + c.srcIn).join(", ");`;
    await s.run(`window.__splicewrightStore.scrubTo(120);`);
    await s.switchTo(popped);
    await click("[data-testid=source-window] button[title^='Insert']");
    await s.switchTo(mainHandle);
    await until(
      "the inserted clip",
      async () => (await s.run<string>(media)) === `m 0+40@0, m 120+${length}@${inFrame}, m ${120 + length}+40@0`,
    );

    await s.run(`window.__splicewrightStore.scrubTo(10);`);
    await s.switchTo(popped);
    await click("[data-testid=source-window] button[title^='Overwrite']");
    await s.switchTo(mainHandle);
    const overwritten = [
      `m 0+10@0`,
      `m 10+${length}@${inFrame}`,
      ...(10 + length < 40 ? [`m ${10 + length}+${30 - length}@${10 + length}`] : []),
    ];
    await until(
      "the overwritten clip",
      async () => (await s.run<string>(media)) === [...overwritten, `m 120+${length}@${inFrame}`, `m ${120 + length}+40@0`].join(", "),
    );

    await s.switchTo(popped);
    await s.closeWindow();
    await s.switchTo(mainHandle);
    await until("the source monitor docked again", () =>
      s.run<boolean>(`return !!document.querySelector("section[data-panel=source] [data-testid=source-monitor]");`),
    );
  });

  it("ignores edits and actions from a window of another label", async () => {
    await s.switchTo(mainHandle);
    const before = await s.run<string>(CLIPS);
    // Record what reaches the main window, next to the hub's own listeners.
    await s.run(
      `window.__seen = []; for (const e of ["panel:ops", "panel:action"]) window.__SWFW_INTERNALS__.listeners.get(e).add((m) => window.__seen.push(m.source + " " + m.event));`,
    );
    const handles = await s.handles();
    await s.invoke("plugin:webview|create_webview_window", {
      label: "panel-assistant",
      url: "index.html?panel=timeline",
      title: "x",
      width: 400,
      height: 300,
    });
    const other = await until("the other window", async () => (await s.handles()).find((h) => !handles.includes(h)), 20000);
    await s.switchTo(other);
    await until("its bridge", () => s.run<boolean>(`return !!window.__SWFW_INTERNALS__;`), 20000);
    const emit = (event: string, payload: unknown) => s.invoke("plugin:event|emit_to", { target: "main", event, payload });
    expect(await emit("panel:ops", { ops: [{ name: "set_marks", args: { inFrame: 1, outFrame: 2 } }] })).toEqual({ ok: null });
    expect(await emit("panel:action", { action: "bin-remove", assetIds: ["m"] })).toEqual({ ok: null });
    await s.closeWindow();
    await s.switchTo(mainHandle);
    await until("both messages at the main window", async () => (await s.run<string[]>(`return window.__seen;`)).length === 2);
    expect(await s.run<string[]>(`return window.__seen;`)).toEqual(["panel-assistant panel:ops", "panel-assistant panel:action"]);
    expect(await s.run(`return window.__splicewrightStore.marks();`)).toEqual({ inFrame: null, outFrame: null });
    expect(await s.run<string>(CLIPS)).toBe(before);
    expect(await s.run<string[]>(`return window.__splicewrightStore.bin().map((e) => e.record.assetId);`)).toEqual(["m"]);
  });
});
