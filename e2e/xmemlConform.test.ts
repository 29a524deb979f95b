// The everyday conform: a feature-length FCP7 XML from another editor, its
// media at three rates, imported into a bound project with "⇪ Import
// Premiere XML…". With the media where the XML says, every clip is online at
// once and the program monitor shows ffmpeg's frames; sent on as FCP7 XML it
// names the real files. With the media moved, one click on an offline badge
// and one pick in the shell's chooser bring them all online, zoom to fit
// shows the whole cut, and after a restart it is all still there.
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { BINARY, Driver, privateEnv, removeDir, type Session, until } from "./testing/harness";
import { ffmpegFrame, meanDiff } from "./testing/pictures";
import { StandIn } from "./testing/standIn";
import { closeByWindow, startAnswered } from "./testing/programWindow";
import { UserInput } from "./testing/ui";
import { buildXInput, xScreenPixels } from "./testing/xinput";
import { JOB_MEDIA, jobXml, pathUrl, timecodeOf, v1Clips, writeJobMedia, type JobClip } from "./testing/xmemlJob";

const ACCOUNT = "conform@example.com";
const STORE = `const store = window.__splicewrightStore; if (!store) return null;`;
const PROGRAM_TC = "[data-panel=program] [data-testid=transport] input";

interface Online {
  clips: number;
  media: number;
  ready: number;
  paths: string[];
}

// One V1 clip of each rate, away from dissolves and the inserts above.
const CHECKS = [96, 146, 202];

describe("an FCP7 XML job from another editor", () => {
  const service = new StandIn();
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let helper = "";
  let driver: Driver | undefined;
  let s: Session;
  let ui: UserInput;
  let projectId = "";
  let mediaDir = "";
  let movedDir = "";
  let xmlPath = "";
  let clipItems = 0;
  let durationFrames = 0;
  let files: Record<string, string> = {};
  const sent = () => join(dir, "sent", "Harbour Feature v12.xml");

  const start = async (answers: { open?: unknown[]; save?: string[] }) => {
    ({ driver, s, ui } = await startAnswered(env, dir, helper, { open: [], save: [], ...answers }));
  };
  const closeWindow = async () => {
    await closeByWindow(driver!, helper, env);
    driver = undefined;
  };
  /** The open sequence's clips and how many of their media read from files now. */
  const online = () =>
    s.run<Online | null>(`${STORE}
      const ids = [...new Set(store.session.doc.clips.map((c) => c.mediaId))];
      const entries = ids.map((id) => store.resolver.get(id));
      return {
        clips: store.session.doc.clips.length,
        media: ids.length,
        ready: entries.filter((e) => e && e.availability === "ready").length,
        paths: entries.map((e) => (e && e.record.origin.kind === "native-path" ? e.record.origin.path : "")).sort(),
      };`);
  const allOnline = (what: string, ms = 60000) =>
    until(
      what,
      async () => {
        const o = await online();
        return o !== null && o.clips >= clipItems && o.media === JOB_MEDIA.length && o.ready === JOB_MEDIA.length && o;
      },
      ms,
    );
  const importXml = async () => {
    const before = await s.run<string | null>(`${STORE} return store.activeSequenceId();`);
    await ui.click("button[title='Switch sequence, or start a new one']");
    await ui.clickText("⇪ Import Premiere XML…", "[data-sequence-switcher]");
    await until(
      "the imported sequence open",
      () => s.run<boolean>(`${STORE} return store.activeSequenceId() !== args[0] && store.session.doc.clips.length > 0;`, before),
      120000,
    );
  };
  const jumpTo = async (frame: number) => {
    const tc = timecodeOf(frame);
    await ui.click(PROGRAM_TC);
    await until("the timecode field's focus", () =>
      s.run<boolean>(`return document.activeElement === document.querySelector(args[0]);`, PROGRAM_TC),
    );
    await ui.key("Control_L+a");
    await ui.type(tc.replaceAll(":", ""));
    await ui.key("Return");
    await until(`the playhead at ${tc}`, () =>
      s.run<boolean>(`return document.querySelector(args[0])?.value === args[1];`, PROGRAM_TC, tc),
    );
  };
  /** The program monitor on the X server against ffmpeg's frame of the clip's file, and further from another file's. */
  const programShows = async (c: JobClip) => {
    const win = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const box = await s.run<{ x: number; y: number; w: number; h: number }>(`
      const b = document.querySelector("[data-testid=program-canvas]").getBoundingClientRect();
      return { x: Math.round(b.left), y: Math.round(b.top), w: Math.round(b.width), h: Math.round(b.height) };`);
    const at = { x: win.x + box.x, y: win.y + box.y, w: box.w, h: box.h };
    expect(at.w).toBeGreaterThan(100);
    const want = ffmpegFrame(files[c.media.name], c.srcIn, at.w, at.h);
    const diff = await until(
      `frame ${c.srcIn} of ${c.media.name} on the screen`,
      async () => {
        const d = meanDiff(xScreenPixels(helper, env, at.x, at.y, at.w, at.h), want);
        return d < 12 && d;
      },
      60000,
    );
    const other = JOB_MEDIA[(JOB_MEDIA.indexOf(c.media) + 1) % JOB_MEDIA.length];
    expect(
      meanDiff(xScreenPixels(helper, env, at.x, at.y, at.w, at.h), ffmpegFrame(files[other.name], c.srcIn, at.w, at.h)),
    ).toBeGreaterThan(diff + 5);
  };
  /** The three pictures; answers when the first was on the screen. */
  const checkPictures = async () => {
    const clips = v1Clips();
    let first = 0;
    for (const i of CHECKS) {
      await jumpTo(clips[i].recStart);
      await programShows(clips[i]);
      first ||= Date.now();
    }
    return first;
  };

  beforeAll(async () => {
    expect(existsSync(BINARY), "build the shell first (make build)").toBe(true);
    await service.start();
    ({ dir, env } = privateEnv());
    delete env.DBUS_SESSION_BUS_ADDRESS;
    helper = buildXInput(dir);
    mediaDir = join(dir, "Media Drive", "Day 1 (A cam)");
    movedDir = join(dir, "Relinked Media", "Day 1");
    files = writeJobMedia(mediaDir);
    const job = jobXml(mediaDir);
    clipItems = job.clipItems;
    durationFrames = job.durationFrames;
    expect(clipItems).toBeGreaterThanOrEqual(1000);
    expect(durationFrames / (24000 / 1001)).toBeGreaterThanOrEqual(30 * 60);
    mkdirSync(join(dir, "sent"));
    xmlPath = join(dir, "Harbour Feature v12.xml");
    writeFileSync(xmlPath, job.xml);
    projectId = service.cli("--new-project", ACCOUNT, "Harbour Feature");
    const token = service.cli("--new-token", ACCOUNT);
    await service.api("/api/sequence", { token, method: "POST", body: { projectId } });
  }, 180_000);

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail" && driver)
      await ui.screenshot(dir, `xmeml-conform-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    await service.stop();
    if (dir) removeDir(dir);
  });

  it("imports the job online from where the XML says, plays its frames, and sends it on with the real paths", async () => {
    await start({ open: [xmlPath], save: [sent()] });
    const code = service.cli("--new-pairing-code", ACCOUNT, projectId);
    await ui.click("[data-testid=open-settings]");
    await ui.clickText("Account", "[role=dialog]");
    await ui.typeInto("[data-testid=pairing-code]", code);
    await ui.key("Return");
    await until("the bound project", () => s.run<boolean>(`${STORE} return store.activeSequenceId() !== null;`), 30000);
    await ui.clickText("Account", "[role=dialog]");
    await ui.key("Escape");
    await until("the settings to close", () => s.run<boolean>(`return !document.querySelector("[role=dialog][aria-label=Settings]");`));

    const t0 = Date.now();
    await importXml();
    const o = await allOnline("every clip online");
    const imported = Date.now() - t0;
    expect(o.paths).toEqual(JOB_MEDIA.map((m) => files[m.name]).sort());
    const first = await checkPictures();
    console.log(`xmeml conform: import of ${clipItems} clip items ${imported} ms; first picture ${first - t0} ms after the click`);

    // "Send to…" FCP7 XML: the files where they are, escaped as file URLs. The import's notes sit over the menu until they go.
    await until("the import's notes to go", () => s.run<boolean>(`return !document.querySelector("[role=status]");`), 30000);
    await ui.click("[data-project-export] > button");
    await ui.click(`[data-format-id="premiere-xmeml"]`);
    const proceed = await until("the loss list or the file", async () =>
      existsSync(sent())
        ? "written"
        : await s.run<boolean>(`return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Choose location…");`),
    );
    if (proceed !== "written") await ui.clickText("Choose location…");
    await until("the FCP7 XML written", async () => existsSync(sent()) && readFileSync(sent(), "utf8").includes("</xmeml>"), 30000);
    const text = readFileSync(sent(), "utf8");
    const urls = [...new Set([...text.matchAll(/<pathurl>([^<]*)<\/pathurl>/g)].map((m) => m[1]))].sort();
    expect(urls).toEqual(JOB_MEDIA.map((m) => pathUrl(files[m.name])).sort());
    // Reels and source timecodes travel with the media.
    for (const m of JOB_MEDIA) {
      expect(text).toMatch(new RegExp(`<reel>\\s*<name>${m.reel}</name>\\s*</reel>`));
      expect(text).toContain(`<frame>${m.tcFrames}</frame>`);
    }
    await ui.screenshot(dir, "xmeml-conform-online");
  });

  it("with the media moved, one badge click and one pick bring every clip online, zoom to fit shows it all, and a restart keeps it", async () => {
    await closeWindow();
    renameSync(join(dir, "Media Drive"), join(dir, "Relinked Media"));
    renameSync(join(dir, "Relinked Media", "Day 1 (A cam)"), movedDir);
    for (const m of JOB_MEDIA) files[m.name] = join(movedDir, m.name);
    await start({ open: [xmlPath, files[JOB_MEDIA[2].name]] });
    await until("the bound project", () => s.run<boolean>(`${STORE} return store.activeSequenceId() !== null;`), 30000);
    await importXml();
    const offline = await until("the imported media offline", async () => {
      const o = await online();
      return o !== null && o.clips >= clipItems && o.ready === 0 && o.media === JOB_MEDIA.length && o;
    });
    expect(offline.paths.every((p) => p.startsWith(join(dir, "Media Drive")))).toBe(true);

    const id = await s.run<string>(`${STORE} return store.session.doc.clips.find((c) => c.label === args[0]).mediaId;`, JOB_MEDIA[2].name);
    const badge = `[data-panel=bin] [data-bin-asset='${id}'] button[title='Click to find this file again']`;
    await until("the offline badge", () => s.run<boolean>(`return !!document.querySelector(args[0]);`, badge));
    // Every offline file of the project: this import's and the first one's, whose folder moved too.
    const offlineFiles = await s.run<number>(
      `${STORE} return store.bin().filter((e) => e.availability !== "ready" && e.record.origin.kind === "native-path").length;`,
    );
    expect(offlineFiles).toBe(2 * JOB_MEDIA.length);
    const t0 = Date.now();
    await ui.click(badge);
    const o = await allOnline("every clip online after one pick");
    console.log(`xmeml conform: relink of ${offlineFiles} media by one pick ${Date.now() - t0} ms`);
    expect(o.paths).toEqual(JOB_MEDIA.map((m) => files[m.name]).sort());
    await until("the toast", () =>
      s.run<boolean>(
        `return [...document.querySelectorAll("[role=status]")].some((t) => t.textContent.includes(args[0]));`,
        `${offlineFiles} files back online from ${movedDir}`,
      ),
    );
    await checkPictures();

    // Zoom to fit (the default keymap's backslash) over the timeline.
    await ui.click("[data-panel=timeline] canvas");
    await ui.key("backslash");
    const fit = await until("the whole sequence in view", () =>
      s.run<{ zoom: number; width: number; scroll: number } | null>(
        `${STORE} const z = store.zoom(); const w = Math.max(...[...document.querySelectorAll("[data-panel=timeline] canvas")].map((c) => c.clientWidth));
         return z * store.session.doc.durationFrames() <= w && { zoom: z, width: w, scroll: store.scrollFrame() };`,
      ),
    );
    expect(fit.scroll).toBe(0);
    expect(fit.zoom * durationFrames).toBeGreaterThan(fit.width * 0.9);
    await ui.screenshot(dir, "xmeml-conform-fit");
    await until(
      "the relinked sequence saved",
      () => s.run<boolean>(`${STORE} return !store.session.isDirty() && store.saveStatus() !== "saving";`),
      30000,
    );

    await closeWindow();
    const t1 = Date.now();
    await start({});
    const back = await allOnline("every clip online after a restart", 90000);
    expect(back.paths).toEqual(JOB_MEDIA.map((m) => files[m.name]).sort());
    const first = await checkPictures();
    console.log(`xmeml conform: after a restart, first picture ${first - t1} ms after the start`);
  });
});
