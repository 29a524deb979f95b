// A project bound to the stand-in through a working day: paired with a code,
// footage imported (one file of a gigabyte) and backed up "Unfiled", the Inspector popped out, the
// window closed as the window manager does and the program started again.
// Everything comes back: the footage in the bin and on the program monitor
// (the X server's pixels against ffmpeg's frame), the Inspector floating, and
// no error on screen. Then a file renamed away while the program was closed:
// the bin marks it offline and nothing else is lost.
import { createRequire } from "node:module";
import { createHash } from "node:crypto";
import { appendFileSync, createReadStream, existsSync, readFileSync, renameSync, statSync, truncateSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { BINARY, Driver, privateEnv, removeDir, type Session, until } from "./testing/harness";
import { ffmpegFrame, meanDiff } from "./testing/pictures";
import { StandIn } from "./testing/standIn";
import { closeByWindow, startAnswered } from "./testing/programWindow";
import { UserInput } from "./testing/ui";
import { buildXInput, xScreenPixels } from "./testing/xinput";
import { makeClip } from "./testing/media";

const ACCOUNT = "editor@example.com";
const DATA_DIR = "com.larkspurworks.splicewright";
const W = 320;
const H = 180;
const FRAMES = 48; // 2 s at 24 fps, the stand-in's new sequence's rate
const STORE = `const store = window.__splicewrightStore; if (!store) return null;`;
const PROGRAM_TC = "[data-panel=program] [data-testid=transport] input";

interface BinRow {
  id: string;
  label: string;
  availability: string;
  origin: string;
}

/** A clip of its own pattern, so each file's pictures tell it apart. */
function clip(out: string, pattern: string): string {
  makeClip(out, {
    width: W,
    height: H,
    rate: 24,
    seconds: FRAMES / 24,
    pattern,
    tone: 440,
    preset: "ultrafast",
    gop: 24,
    bt709: true,
    aac: {},
    shortest: true,
  });
  return out;
}

const GIB = 1024 * 1024 * 1024;

/**
 * The clip grown to the size of real footage: a "free" box after its own boxes
 * fills the file to `size`, written sparse so it costs no time or disk here.
 */
function padTo(file: string, size: number): string {
  const length = statSync(file).size;
  const header = Buffer.alloc(8);
  header.writeUInt32BE(size - length, 0);
  header.write("free", 4, "latin1");
  appendFileSync(file, header);
  truncateSync(file, size);
  return file;
}

async function sha256Of(path: string): Promise<string> {
  const hash = createHash("sha256");
  for await (const chunk of createReadStream(path)) hash.update(chunk as Buffer);
  return hash.digest("hex");
}

describe("a bound project across restarts", () => {
  const service = new StandIn();
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let helper = "";
  let driver: Driver | undefined;
  let s: Session;
  let ui: UserInput;
  let projectId = "";
  let sequenceId = "";
  let token = "";
  const files: Record<string, string> = {};
  let logFile = "";

  const start = async (open: string[][]) => {
    ({ driver, s, ui } = await startAnswered(env, dir, helper, { open }));
  };
  const closeWindow = async () => {
    await closeByWindow(driver!, helper, env);
    driver = undefined;
  };
  /** The bin's entries, each with its availability as the resolver has it now. */
  const bin = () =>
    s.run<BinRow[] | null>(`${STORE}
      return store.bin().map((e) => e.record.assetId).map((id) => store.resolver.get(id)).map((e) =>
        ({ id: e.record.assetId, label: e.record.label, availability: e.availability, origin: e.record.origin.kind }));`);
  const storedSequence = () =>
    service.api<{
      doc: { clips: { mediaId: string }[]; media: Record<string, { kind: string }> };
      media: { mediaId: string; kind: string }[];
    }>(`/api/sequence?id=${sequenceId}`, { token });
  const logLines = () => (existsSync(logFile) ? readFileSync(logFile, "utf8").split("\n") : []);
  const errorToastsSince = (from: number) =>
    logLines()
      .slice(from)
      .filter((l) => l.includes("[toast]"));
  const appendAll = async (labels: string[]) => {
    await s.run(
      `${STORE}
      for (const label of args[0]) store.appendToTimeline(store.bin().find((e) => e.record.label === label).record.assetId);`,
      labels,
    );
  };
  const jumpTo = async (typed: string, shown: string) => {
    await ui.click(PROGRAM_TC);
    await until("the timecode field's focus", () =>
      s.run<boolean>(`return document.activeElement === document.querySelector(args[0]);`, PROGRAM_TC),
    );
    await ui.key("Control_L+a");
    await ui.type(typed);
    await ui.key("Return");
    await until(`the playhead at ${shown}`, () =>
      s.run<boolean>(`return document.querySelector(args[0])?.value === args[1];`, PROGRAM_TC, shown),
    );
  };
  /** The program monitor's picture on the X server against ffmpeg's frame `n` of `file`, and further from `other`'s. */
  const programShows = async (file: string, n: number, other: string) => {
    const win = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const box = await s.run<{ x: number; y: number; w: number; h: number }>(`
      const b = document.querySelector("[data-testid=program-canvas]").getBoundingClientRect();
      return { x: Math.round(b.left), y: Math.round(b.top), w: Math.round(b.width), h: Math.round(b.height) };`);
    const at = { x: win.x + box.x, y: win.y + box.y, w: box.w, h: box.h };
    expect(at.w).toBeGreaterThan(100);
    const want = ffmpegFrame(file, n, at.w, at.h);
    const diff = await until(
      `frame ${n} of ${file} on the screen`,
      async () => {
        const d = meanDiff(xScreenPixels(helper, env, at.x, at.y, at.w, at.h), want);
        return d < 12 && d;
      },
      45000,
    );
    const shown = xScreenPixels(helper, env, at.x, at.y, at.w, at.h);
    expect(meanDiff(shown, ffmpegFrame(other, n, at.w, at.h))).toBeGreaterThan(diff + 5);
  };

  beforeAll(async () => {
    expect(existsSync(BINARY), "build the shell first (make build)").toBe(true);
    await service.start();
    ({ dir, env } = privateEnv());
    // No Secret Service in the private tree: the shell keeps its key in the key file.
    delete env.DBUS_SESSION_BUS_ADDRESS;
    helper = buildXInput(dir);
    logFile = join(dir, "data", DATA_DIR, "logs", "splicewright.log");
    files.a = clip(join(dir, "A.mp4"), "testsrc2");
    // Backed up below: a gigabyte goes to the service and comes back after the restart.
    files.b = padTo(clip(join(dir, "B.mp4"), "smptebars"), GIB);
    files.c = clip(join(dir, "C.mp4"), "testsrc");
    files.d = clip(join(dir, "D.mp4"), "rgbtestsrc");
    projectId = service.cli("--new-project", ACCOUNT, "Harbour Night Shoot");
    token = service.cli("--new-token", ACCOUNT);
    sequenceId = (await service.api<{ id: string }>("/api/sequence", { token, method: "POST", body: { projectId } })).data.id;
  }, 180_000);

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail" && driver)
      await ui.screenshot(dir, `bound-restart-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    await service.stop();
    if (dir) removeDir(dir);
  });

  it("pairs, imports, backs up Unfiled, pops the Inspector out, and finds it all again after a close and a start", async () => {
    await start([[files.a, files.b]]);
    // Settings → Account: the pairing code pasted, the project bound, its sequence open.
    const code = service.cli("--new-pairing-code", ACCOUNT, projectId);
    await ui.click("[data-testid=open-settings]");
    await ui.clickText("Account", "[role=dialog]");
    await ui.typeInto("[data-testid=pairing-code]", code);
    await ui.key("Return");
    await until(
      "the bound sequence",
      () =>
        s.run<boolean>(
          `const a = JSON.parse(localStorage.getItem("lwkwrenly-accounts") || "[]")[0]; return a?.lastSequenceId === args[0];`,
          sequenceId,
        ),
      30000,
    );
    // The code field keeps its keys: the focus leaves it before Escape closes the dialog.
    await ui.clickText("Account", "[role=dialog]");
    await ui.key("Escape");
    await until("the settings to close", () => s.run<boolean>(`return !document.querySelector("[role=dialog][aria-label=Settings]");`));

    await ui.clickText("Import", "[data-panel=bin]");
    await until("both files in the bin", async () => (await bin())?.filter((r) => r.availability === "ready").length === 2, 30000).catch(
      async (e) => {
        throw new Error(`${String(e)}: ${JSON.stringify(await bin())}\n${logLines().slice(-30).join("\n")}`);
      },
    );
    await appendAll(["A.mp4", "B.mp4"]);

    // "Back up" with the dialog's first choice, "Unfiled".
    await ui.clickText("☁ Back up 2", "[data-panel=bin]");
    const dialog = "[role=dialog][aria-label='Back up to project']";
    await until("the dialog", () =>
      s.run<boolean>(`return !!document.querySelector(args[0])?.textContent.includes("No folders on this project yet.");`, dialog),
    );
    expect(
      await s.run<string[]>(
        `return [...document.querySelectorAll(args[0] + " button[aria-pressed=true]")].map((b) => b.textContent);`,
        dialog,
      ),
    ).toEqual(["🌐UnfiledVisible to everyone on the production"]);
    await ui.clickText("Back up", dialog);
    const uploads = await until(
      "both uploads",
      async () => {
        const rows = await s.run<{ label: string; state: string; message?: string }[]>(`${STORE} return store.uploads();`);
        const failed = rows?.find((u) => u.state === "error");
        if (failed) throw new Error(`${failed.label}: ${failed.message}`);
        return rows?.length === 2 && rows.every((u) => u.state === "done") && rows;
      },
      180_000,
    );
    expect(uploads.map((u) => u.label)).toEqual(["A.mp4", "B.mp4"]);
    const Database = createRequire(resolve("service", "package.json"))("better-sqlite3");
    const db = new Database(service.dbPath, { readonly: true });
    const held = db
      .prepare(
        "SELECT original_name AS name, folder_id AS folder, state, size, blob_id AS blob FROM project_media WHERE project_id = ? ORDER BY original_name",
      )
      .all(projectId);
    db.close();
    expect(held.map(({ blob: _, ...row }: { blob: string }) => row)).toEqual([
      { name: "A.mp4", folder: null, state: "confirmed", size: statSync(files.a).size },
      { name: "B.mp4", folder: null, state: "confirmed", size: GIB },
    ]);
    // The service holds the gigabyte as it was sent.
    expect(await sha256Of(join(`${service.dbPath}.blobs`, held[1].blob))).toBe(await sha256Of(files.b));
    // The sequence on the service now cuts from the project's copies.
    await until(
      "the autosave of the backed-up media",
      async () => {
        const stored = (await storedSequence()).data;
        const kinds = Object.values(stored.doc.media).map((m) => m.kind);
        return kinds.length === 2 && kinds.every((k) => k === "projectMedia") && stored.media.length === 2;
      },
      30000,
    );

    // The Inspector in its own window, which opens over the main window rather than in a corner.
    const main = await s.current();
    await ui.click("[data-testid=workspace-header] button[aria-label='Inspector']");
    const before = await s.handles();
    await ui.click(`section[data-panel=color] button[title="Open in its own window (drag to another monitor)"]`);
    const popped = await until("the Inspector's window", async () => (await s.handles()).find((h) => !before.includes(h)), 20000);
    const mainRect = await s.cmd<{ x: number; y: number; width: number; height: number }>("GET", "/window/rect");
    await s.switchTo(popped);
    const panelRect = await until("the window placed", async () => {
      const r = await s.cmd<{ x: number; y: number; width: number; height: number }>("GET", "/window/rect");
      return r.width === 380 && r;
    });
    expect(await s.run<string>(`return location.search;`)).toBe("?panel=color");
    await s.switchTo(main);
    expect(Math.abs(panelRect.x + panelRect.width / 2 - (mainRect.x + mainRect.width / 2))).toBeLessThan(40);
    expect(Math.abs(panelRect.y + panelRect.height / 2 - (mainRect.y + mainRect.height / 2))).toBeLessThan(60);
    await until("the layout with the Inspector in its window", () =>
      s.run<boolean>(`return JSON.parse(localStorage.getItem("tolvo-wrenly-layout")).panels.color.mode === "windowed";`),
    );

    await closeWindow();
    const logFrom = logLines().length;
    await start([]);
    const rows = await until(
      "the footage in the bin",
      async () => {
        const r = await bin();
        return r?.length === 2 && r.every((x) => x.availability === "ready") && r;
      },
      45000,
    );
    expect(rows.map((r) => [r.label, r.origin])).toEqual([
      ["A.mp4", "native-path"],
      ["B.mp4", "native-path"],
    ]);
    // The bin comes back from this machine at once; the sequence from the service.
    await until("the sequence's 4 clips", () => s.run<boolean>(`${STORE} return store.session.doc.clips.length === 4;`), 45000);
    // Frame 72 is B's frame 24.
    await jumpTo("300", "00:00:03:00");
    await programShows(files.b, 24, files.a);
    expect(await s.run<boolean>(`return !!document.querySelector("section[data-panel=color][data-floating]");`)).toBe(true);
    // Floating in the main window, not docked and not in a window of its own.
    expect(await s.handles()).toHaveLength(1);
    expect(await s.run<boolean>(`return !!document.querySelector("section[data-panel=color]:not([data-floating])");`)).toBe(false);
    expect(errorToastsSince(logFrom)).toEqual([]);
    await ui.screenshot(dir, "bound-restart-restored");
  });

  it("marks a file renamed away while closed offline, and keeps the rest, local files read from where they are", async () => {
    // Two local files more, not backed up: "Unfiled" was remembered, so nothing goes up by itself.
    await driver?.stop();
    await start([[files.c, files.d]]);
    await until("the bound footage", async () => (await bin())?.length === 2, 45000);
    await ui.clickText("Import", "[data-panel=bin]");
    await until("four files in the bin", async () => (await bin())?.filter((r) => r.availability === "ready").length === 4, 30000);
    await appendAll(["C.mp4", "D.mp4"]);
    await until("the autosave of the local media", async () => (await storedSequence()).data.media.length === 4, 30000);
    const ids = Object.fromEntries((await bin())!.map((r) => [r.label, r.id]));
    await closeWindow();

    renameSync(files.c, `${files.c}.moved`);
    const logFrom = logLines().length;
    await start([]);
    const rows = await until(
      "the bin after the start",
      async () => {
        const r = await bin();
        return r?.length === 4 && r.every((x) => x.availability !== "fetching") && r;
      },
      45000,
    );
    expect(rows.map((r) => [r.label, r.origin, r.availability])).toEqual([
      ["A.mp4", "native-path", "ready"],
      ["B.mp4", "native-path", "ready"],
      ["C.mp4", "native-path", "offline"],
      ["D.mp4", "native-path", "ready"],
    ]);
    const badge = await until("the offline badge", () =>
      s.run<{ text: string; title: string } | null>(
        `
        const b = [...document.querySelectorAll("[data-panel=bin] [data-bin-asset='" + args[0] + "'] button")].find((x) => x.textContent.trim() === "offline");
        return b ? { text: b.textContent.trim(), title: b.title } : null;`,
        ids["C.mp4"],
      ),
    );
    expect(badge).toEqual({ text: "offline", title: "Click to find this file again" });
    // The bin comes back from this machine at once; the sequence from the service.
    await until("the sequence's 8 clips", () => s.run<boolean>(`${STORE} return store.session.doc.clips.length === 8;`), 45000);
    // D from its own path: frame 168 is D's frame 24.
    await jumpTo("700", "00:00:07:00");
    await programShows(files.d, 24, files.b);
    expect(errorToastsSince(logFrom)).toEqual([]);
    await ui.screenshot(dir, "bound-restart-offline");
  });
});
