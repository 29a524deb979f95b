// A bound project's whole bin across restarts, in the real window with real
// input: ten files imported, two placed, three backed up, one renamed, and the
// window closed at once. The next start lists all ten, the new name included,
// and reads the backed-up ones from this disk: the service's log shows no
// read of their copies. With the service stopped they still play; with one
// file renamed away on disk its copy on the project plays, and the bin says so.
import { makeClip } from "./testing/media";
import { createRequire } from "node:module";
import { existsSync, renameSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { BINARY, Driver, privateEnv, removeDir, type Session, until } from "./testing/harness";
import { ffmpegFrame, meanDiff } from "./testing/pictures";
import { StandIn } from "./testing/standIn";
import { closeByWindow, startAnswered } from "./testing/programWindow";
import { UserInput } from "./testing/ui";
import { buildXInput, xScreenPixels } from "./testing/xinput";

const ACCOUNT = "editor@example.com";
const W = 160;
const H = 90;
const STORE = `const store = window.__splicewrightStore; if (!store) return null;`;
const PROGRAM_TC = "[data-panel=program] [data-testid=transport] input";
const PATTERNS = [
  "testsrc2",
  "smptebars",
  "testsrc",
  "rgbtestsrc",
  "smptehdbars",
  "pal75bars",
  "yuvtestsrc",
  "color=c=orange",
  "color=c=navy",
  "color=c=maroon",
];
const NEW_NAME = "Harbour wide";

interface BinRow {
  id: string;
  label: string;
  availability: string;
  origin: string;
  fromBackup: boolean;
  /** The bytes are this machine's file (a native path), not a range reader over the service. */
  fromDisk: boolean;
}

/** One second of its own pattern, so each file is its own asset and its pictures tell it apart. */
function clip(out: string, pattern: string): string {
  // A source with options of its own ("color=c=orange") takes the size and rate after them.
  const eq = pattern.indexOf("=");
  return makeClip(out, {
    width: W,
    height: H,
    rate: 24,
    seconds: 1,
    pattern: eq < 0 ? pattern : pattern.slice(0, eq),
    patternOptions: eq < 0 ? undefined : `:${pattern.slice(eq + 1)}`,
    preset: "ultrafast",
    gop: 24,
    bt709: true,
  });
}

describe("a bound project's whole bin across restarts", () => {
  const service = new StandIn();
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let helper = "";
  let driver: Driver | undefined;
  let s: Session;
  let ui: UserInput;
  let projectId = "";
  const files: string[] = [];
  const names = () => files.map((f) => f.split("/").pop()!);
  /** Asset ids by file name, and the storage blob of each backed-up file. */
  let ids: Record<string, string> = {};
  let blobs: Record<string, string> = {};

  const start = async (open: string[][] = []) => {
    ({ driver, s, ui } = await startAnswered(env, dir, helper, { open }));
  };
  const closeWindow = async () => {
    await closeByWindow(driver!, helper, env);
    driver = undefined;
  };
  const bin = () =>
    s.run<BinRow[] | null>(`${STORE}
      return store.bin().map((e) => store.resolver.get(e.record.assetId)).map((e) => ({
        id: e.record.assetId, label: e.record.label, availability: e.availability, origin: e.record.origin.kind,
        fromBackup: e.fromBackup === true, fromDisk: typeof e.bytes?.path === "string" }));`);
  /** The bin once every entry has settled. */
  const settledBin = (what: string, count: number) =>
    until(
      what,
      async () => {
        const rows = await bin();
        return rows?.length === count && rows.every((r) => r.availability !== "fetching") && rows;
      },
      45000,
    );
  /** The bound sequence open again, with its two clips. */
  const sequenceOpen = () =>
    until(
      "the bound sequence",
      () => s.run<boolean>(`${STORE} return store.activeSequenceId() !== null && store.session.doc.clips.length === 2;`),
      45000,
    );
  const storageReadsSince = (from: number) => service.log.slice(from).filter((l) => l.startsWith("storage GET "));
  const row = (id: string) => `[data-panel=bin] [data-bin-asset='${id}']`;
  /**
   * The screen's pixels under a canvas against a picture, the best of the nine
   * placements a pixel either way; a small picture must also be further from
   * every other file's. The canvas is measured again each time: it takes its
   * size from the first picture drawn.
   */
  const frames = new Map<string, Uint8Array>();
  const canvasShows = async (canvas: string, file: string, n: number, others: string[] = []) => {
    let seen = "";
    await until(
      `frame ${n} of ${file} on the screen`,
      async () => {
        const win = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
        const box = await s.run<{ x: number; y: number; w: number; h: number } | null>(
          `const el = document.querySelector(args[0]); if (!el) return null;
           const b = el.getBoundingClientRect();
           return b.width > 40 ? { x: Math.round(b.left), y: Math.round(b.top), w: Math.round(b.width), h: Math.round(b.height) } : null;`,
          canvas,
        );
        if (!box) return false;
        const at = { x: win.x + box.x, y: win.y + box.y, w: box.w, h: box.h };
        const wide = xScreenPixels(helper, env, at.x - 1, at.y - 1, at.w + 2, at.h + 2);
        const diffTo = (want: Uint8Array) => {
          let best = Infinity;
          for (let dy = 0; dy <= 2; dy++)
            for (let dx = 0; dx <= 2; dx++) {
              const part = new Uint8Array(at.w * at.h * 3);
              for (let y = 0; y < at.h; y++) {
                const from = ((y + dy) * (at.w + 2) + dx) * 3;
                part.set(wide.subarray(from, from + at.w * 3), y * at.w * 3);
              }
              best = Math.min(best, meanDiff(part, want));
            }
          return best;
        };
        const frame = (f: string) => {
          const key = `${f} ${n} ${at.w}x${at.h}`;
          if (!frames.has(key)) frames.set(key, ffmpegFrame(f, n, at.w, at.h));
          return frames.get(key)!;
        };
        const own = diffTo(frame(file));
        const against = others.map((f) => diffTo(frame(f)));
        seen = `${own.toFixed(1)} against ${against.map((d) => d.toFixed(1)).join(", ")} at ${JSON.stringify(at)}`;
        return own < 20 && against.every((d) => d > own + 10);
      },
      45000,
    ).catch((error) => {
      throw new Error(`${String(error)}: ${seen}`);
    });
  };
  /** Opens a bin asset in the source monitor with a double-click and checks its first picture there. */
  const sourceShows = async (name: string) => {
    await ui.dblClickAt(`return document.querySelector(args[0]);`, row(ids[name]));
    await until("the source monitor", () => s.run<boolean>(`${STORE} return store.source.assetId() === args[0];`, ids[name]));
    const file = files[names().indexOf(name)];
    await canvasShows(
      "[data-testid=source-monitor] canvas",
      file,
      0,
      files.filter((f) => f !== file),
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

  beforeAll(async () => {
    expect(existsSync(BINARY), "build the shell first (make build)").toBe(true);
    await service.start();
    ({ dir, env } = privateEnv());
    delete env.DBUS_SESSION_BUS_ADDRESS;
    helper = buildXInput(dir);
    PATTERNS.forEach((p, i) => files.push(clip(join(dir, `clip${String(i + 1).padStart(2, "0")}.mp4`), p)));
    projectId = service.cli("--new-project", ACCOUNT, "Harbour Night Shoot");
    const token = service.cli("--new-token", ACCOUNT);
    await service.api("/api/sequence", { token, method: "POST", body: { projectId } });
  }, 180_000);

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail" && driver)
      await ui.screenshot(dir, `bound-bin-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    await service.stop();
    if (dir) removeDir(dir);
  });

  it("keeps ten imports, a rename made just before the close, and reads backed-up files from this disk", async () => {
    await start([files]);
    const code = service.cli("--new-pairing-code", ACCOUNT, projectId);
    await ui.click("[data-testid=open-settings]");
    await ui.clickText("Account", "[role=dialog]");
    await ui.typeInto("[data-testid=pairing-code]", code);
    await ui.key("Return");
    await until("the bound sequence", () => s.run<boolean>(`${STORE} return store.activeSequenceId() !== null;`), 30000);
    await ui.clickText("Account", "[role=dialog]");
    await ui.key("Escape");
    await until("the settings to close", () => s.run<boolean>(`return !document.querySelector("[role=dialog][aria-label=Settings]");`));

    await ui.clickText("Import", "[data-panel=bin]");
    const imported = await until("ten files in the bin", async () => {
      const rows = await bin();
      return rows?.length === 10 && rows.every((r) => r.availability === "ready") && rows;
    });
    ids = Object.fromEntries(imported.map((r) => [r.label, r.id]));
    // Two on the timeline.
    await s.run(`${STORE} for (const id of args[0]) store.appendToTimeline(id);`, [ids["clip01.mp4"], ids["clip02.mp4"]]);

    // Three backed up: the two placed and one no sequence uses, picked in the bin.
    await ui.clickAt(`return document.querySelector(args[0] + " canvas");`, row(ids["clip01.mp4"]));
    await ui.clickHolding("Control_L", `return document.querySelector(args[0] + " canvas");`, row(ids["clip02.mp4"]));
    await ui.clickHolding("Control_L", `return document.querySelector(args[0] + " canvas");`, row(ids["clip03.mp4"]));
    await ui.clickText("☁ Back up 3", "[data-panel=bin]");
    const dialog = "[role=dialog][aria-label='Back up to project']";
    await until("the backup dialog", () => s.run<boolean>(`return !!document.querySelector(args[0]);`, dialog));
    await ui.clickText("Back up", dialog);
    await until(
      "three uploads",
      async () => {
        const rows = await s.run<{ label: string; state: string; message?: string }[]>(`${STORE} return store.uploads();`);
        const failed = rows?.find((u) => u.state === "error");
        if (failed) throw new Error(`${failed.label}: ${failed.message}`);
        return rows?.length === 3 && rows.every((u) => u.state === "done");
      },
      60000,
    );
    const Database = createRequire(resolve("service", "package.json"))("better-sqlite3");
    const db = new Database(service.dbPath, { readonly: true });
    blobs = Object.fromEntries(
      db
        .prepare("SELECT original_name AS name, blob_id AS blob FROM project_media WHERE project_id = ? AND state = 'confirmed'")
        .all(projectId)
        .map((r: { name: string; blob: string }) => [r.name, r.blob]),
    );
    db.close();
    expect(Object.keys(blobs).sort()).toEqual(["clip01.mp4", "clip02.mp4", "clip03.mp4"]);

    // A file no sequence uses renamed with the pencil, and the window closed at once.
    await ui.hover(`return document.querySelector(args[0]);`, row(ids["clip05.mp4"]));
    await ui.click(`${row(ids["clip05.mp4"])} button[title='Rename this clip (the file on disk is untouched)']`);
    await until("the rename field", () => s.run<boolean>(`return document.activeElement?.getAttribute("aria-label") === "Clip name";`));
    await ui.type(NEW_NAME);
    await ui.key("Return");
    await until("the new name", async () => (await bin())?.some((r) => r.label === NEW_NAME));
    await closeWindow();

    const logFrom = service.log.length;
    await start();
    await sequenceOpen();
    const rows = await settledBin("the bin after the start", 10);
    expect(rows.map((r) => [r.label, r.origin, r.availability])).toEqual(
      names().map((n) => [n === "clip05.mp4" ? NEW_NAME : n, "native-path", "ready"]),
    );
    expect(rows.filter((r) => !r.fromDisk || r.fromBackup)).toEqual([]);
    // clip02 from this disk on the program monitor (its frame 12 at the sequence's frame 36), and the unused backup in the source monitor.
    await jumpTo("112", "00:00:01:12");
    await canvasShows("[data-testid=program-canvas]", files[1], 12);
    await sourceShows("clip03.mp4");
    const reads = storageReadsSince(logFrom);
    for (const blob of Object.values(blobs)) expect(reads.filter((l) => l.includes(blob))).toEqual([]);
    await ui.screenshot(dir, "bound-bin-restored");
  });

  it("plays the backed-up files with the service stopped", async () => {
    if (driver) await closeWindow();
    const port = Number(new URL(service.url).port);
    await service.halt();
    try {
      await start();
      const rows = await settledBin("the bin without the service", 10);
      expect(rows.map((r) => [r.label, r.availability, r.fromDisk])).toEqual(
        names().map((n) => [n === "clip05.mp4" ? NEW_NAME : n, "ready", true]),
      );
      await sourceShows("clip01.mp4");
      await sourceShows("clip03.mp4");
      await ui.screenshot(dir, "bound-bin-service-stopped");
    } finally {
      if (driver) await closeWindow();
      await service.start(port);
    }
  });

  it("plays the project's copy of a file renamed away on disk, and the bin says so", async () => {
    if (driver) await closeWindow();
    renameSync(files[1], `${files[1]}.moved`);
    const logFrom = service.log.length;
    await start();
    await sequenceOpen();
    // The sequence names the copy's address; the file missing here is then read from there.
    const rows = await until(
      "the moved file's copy",
      async () => {
        const r = await settledBin("the bin after the start", 10);
        return r.find((x) => x.id === ids["clip02.mp4"])?.availability === "ready" && r;
      },
      45000,
    );
    const moved = rows.find((r) => r.id === ids["clip02.mp4"])!;
    expect([moved.availability, moved.fromBackup, moved.fromDisk]).toEqual(["ready", true, false]);
    expect(rows.filter((r) => r.fromBackup).map((r) => r.label)).toEqual(["clip02.mp4"]);
    const badge = await until("the bin's word on it", () =>
      s.run<{ text: string; title: string } | null>(
        `const b = [...document.querySelectorAll(args[0] + " span")].find((x) => x.textContent.trim() === "project copy");
         return b ? { text: b.textContent.trim(), title: b.title } : null;`,
        row(ids["clip02.mp4"]),
      ),
    );
    expect(badge).toEqual({
      text: "project copy",
      title: "The file on this disk is missing or changed — this clip plays its backup copy on the project",
    });
    await jumpTo("112", "00:00:01:12");
    await canvasShows("[data-testid=program-canvas]", `${files[1]}.moved`, 12);
    // Only the moved file's copy was read from the service.
    const reads = storageReadsSince(logFrom);
    expect(reads.some((l) => l.includes(blobs["clip02.mp4"]))).toBe(true);
    expect(reads.filter((l) => l.includes(blobs["clip01.mp4"]) || l.includes(blobs["clip03.mp4"]))).toEqual([]);
    await ui.screenshot(dir, "bound-bin-project-copy");
  });
});
