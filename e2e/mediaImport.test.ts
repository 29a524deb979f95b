// Footage comes into the real program: the open dialog (answered by the
// automation script), a file dropped on the window, a file the webview cannot
// decode rescued by ffmpeg, the bin restored after a restart, and a
// backup to the stand-in service whose stored bytes match the file.
import { execFileSync, spawn, spawnSync, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, freePort, privateEnv, removeDir, request, sleep, until, type Session } from "./testing/harness";
import { UserInput } from "./testing/ui";
import { buildXInput } from "./testing/xinput";
import { ffmpegWrite, makeClip } from "./testing/media";

const SERVICE = resolve("scripts", "service");

interface BinRow {
  label: string;
  availability: string;
  durationSec: number;
  origin: string;
  projectMediaId: string | null;
  path: string;
}

const clip = (out: string, seconds: number, [width, height] = [160, 90]) =>
  makeClip(out, { width, height, rate: 24, seconds, tone: 440, preset: "ultrafast", aac: {}, shortest: true });

const STORE = `const store = window.__splicewrightStore; if (!store) return null;`;

function bin(s: Session): Promise<BinRow[] | null> {
  return s.run(`${STORE}
    return store.bin().map((e) => ({
      label: e.record.label,
      availability: e.availability,
      durationSec: e.record.asset.media.durationSec,
      origin: e.record.origin.kind,
      projectMediaId: e.record.projectMediaId ?? null,
      path: e.record.origin.path ?? "",
    }));`);
}

/** A page script that finds the first element under `args[1]` matching `args[2]` whose text is `args[0]`. */
const BY_TEXT = `const root = document.querySelector(args[1]);
  return root && [...root.querySelectorAll(args[2])].find((e) => e.textContent.trim() === args[0] && e.getClientRects().length);`;

const toastTexts = (s: Session) =>
  s.run<string[]>(`return [...document.querySelectorAll("[role=status], [role=alert], [data-toast]")].map((t) => t.textContent ?? "");`);

describe("media import", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver | undefined;
  let s: Session;
  let helper = "";
  let media = "";
  let service: ChildProcess | undefined;
  let serviceDir = "";
  const files: Record<string, string> = {};

  // Each launch reads its answers afresh, so each launch gets only the picks still to come.
  const start = async (open: string[][]) => {
    writeFileSync(join(dir, "answers.json"), JSON.stringify({ open }));
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${join(dir, "answers.json")}`]);
    await until("the store", () => s.run<boolean>(`return !!window.__splicewrightStore && document.readyState === "complete";`), 30000);
  };

  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    delete env.DBUS_SESSION_BUS_ADDRESS;
    helper = buildXInput(dir);
    media = mkdtempSync(join(tmpdir(), "sw-e2e-media-"));
    files.a = clip(join(media, "Harbour A.mp4"), 2);
    files.b = clip(join(media, "Harbour B.mp4"), 3);
    files.dropped = clip(join(media, "Dropped.mp4"), 1);
    files.backup = clip(join(media, "Backup.mp4"), 2, [192, 108]);
    // 10-bit VP9: the probe reads it, this webview's decoder refuses it (it
    // decodes every HEVC profile ffmpeg writes).
    files.hevc = ffmpegWrite(join(media, "Night VP9.webm"), [
      ...["-f", "lavfi", "-i", "testsrc2=size=160x90:rate=24:duration=1"],
      ...["-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p10le", "-deadline", "realtime"],
    ]);
    await start([[files.a, files.b], [files.hevc]]);
  });

  afterAll(async () => {
    await driver?.stop();
    if (service && service.exitCode === null && service.signalCode === null) {
      const exited = new Promise((r) => service!.once("exit", r));
      try {
        process.kill(-service.pid!, "SIGTERM");
      } catch {
        /* already gone */
      }
      await Promise.race([exited, sleep(5000)]);
    }
    for (const d of [dir, media, serviceDir]) if (d) removeDir(d);
  });

  it("imports two files through the open dialog with their durations", async () => {
    await s.run(`${STORE} await store.pickAndImport();`);
    const rows = await until("two bin entries", async () => ((await bin(s))?.length === 2 ? bin(s) : null));
    expect(rows.map((r) => [r.label, r.availability, r.origin, Math.round(r.durationSec)])).toEqual([
      ["Harbour A.mp4", "ready", "native-path", 2],
      ["Harbour B.mp4", "ready", "native-path", 3],
    ]);
  });

  it("imports a file dropped on the window once, however often it is dropped", async () => {
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    for (let i = 0; i < 2; i++) {
      const drag = spawn(helper, ["drag", String(rect.x + 500), String(rect.y + 300), files.dropped], {
        env: driver!.env,
        stdio: "inherit",
      });
      expect(await new Promise((ok) => drag.once("exit", ok))).toBe(0);
      await until(
        "the drop's import",
        async () => (await bin(s))?.some((r) => r.label === "Dropped.mp4") && !(await s.run(`${STORE} return store.importing();`)),
      );
    }
    await sleep(500);
    const labels = (await bin(s))!.map((r) => r.label);
    expect(labels.filter((l) => l === "Dropped.mp4")).toHaveLength(1);
    expect(labels).toHaveLength(3);
  });

  it("replaces a file the webview cannot decode with its H.264 copy", async () => {
    const COPY = /^Night VP9-.*h264\.mp4$/;
    let copy: BinRow | undefined;
    const seen: string[] = [];
    const watch = setInterval(
      () =>
        void toastTexts(s).then(
          (t) => seen.push(...t),
          () => undefined,
        ),
      150,
    );
    try {
      await s.run(`${STORE} await store.pickAndImport();`);
      const rows = await until("the copy", async () => ((await bin(s))?.some((r) => COPY.test(r.label)) ? bin(s) : null), 60000);
      expect(rows.map((r) => r.label)).not.toContain("Night VP9.webm");
      copy = rows.find((r) => COPY.test(r.label))!;
      await sleep(400);
    } finally {
      clearInterval(watch);
    }
    const texts = [...new Set(seen)].join("\n");
    expect(texts).toContain("this device can't decode vp09.02.10.10 video (160x90) — transcoding an editable copy with ffmpeg…");
    expect(texts).toContain(`Transcoded — "${copy!.label}" is ready to cut`);
    // The copy really is H.264.
    const codec = execFileSync(
      "ffprobe",
      ["-v", "error", "-select_streams", "v", "-show_entries", "stream=codec_name", "-of", "csv=p=0", copy!.path],
      {
        encoding: "utf8",
      },
    );
    expect(codec.trim()).toBe("h264");
  });

  it("finds the imports again after a restart", async () => {
    const before = (await bin(s))!.map((r) => r.label);
    // The snapshot is written 800 ms after the last change.
    await sleep(1500);
    await driver!.stop();
    await start([[files.backup]]);
    const rows = await until(
      "the restored bin",
      async () => {
        const r = await bin(s);
        return r && r.length === before.length && r.every((x) => x.availability === "ready") ? r : null;
      },
      30000,
    );
    expect(rows.map((r) => r.label)).toEqual(before);
  });

  it("backs a new import up to the bound project and the service holds its bytes", async () => {
    serviceDir = mkdtempSync(join(tmpdir(), "sw-e2e-service-"));
    const port = await freePort();
    const db = join(serviceDir, "service.sqlite");
    const serviceEnv = { ...process.env, PORT: String(port), SPLICEWRIGHT_SERVICE_DB: db };
    const cli = (...args: string[]) => {
      const r = spawnSync(SERVICE, args, { env: serviceEnv, encoding: "utf8", timeout: 60000 });
      if (r.status !== 0) throw new Error(`service ${args.join(" ")}: ${r.stderr}`);
      return r.stdout.trim();
    };
    const token = cli("--new-token", "media-e2e");
    const projectId = cli("--new-project", "media-e2e", "Harbour Night Shoot");
    service = spawn(SERVICE, [], { env: serviceEnv, stdio: ["ignore", "ignore", "inherit"], detached: true });
    const serverUrl = `http://127.0.0.1:${port}`;
    // tsx compiles the service before it listens: on a loaded two-core machine that took over 30 s.
    await until("the service", async () => (await request(`${serverUrl}/api/project`)).status === 401, 120_000);
    const folder = await request(`${serverUrl}/api/media-folder`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: JSON.stringify({ projectId, name: "Dailies" }),
    }).then((r) => r.json() as Promise<{ data: { id: string } }>);

    // A pairing as an earlier version kept it; the page migrates it at start.
    await s.run(
      `localStorage.setItem("lwkwrenly-server", args[0]); localStorage.setItem("lwkwrenly-token", args[1]); setTimeout(() => location.reload(), 0);`,
      serverUrl,
      token,
    );
    await sleep(1000);
    await until("the store", () => s.run<boolean>(`return !!window.__splicewrightStore && document.readyState === "complete";`), 30000);
    const ui = new UserInput(s, helper, driver!.env);
    const text = (selector: string) =>
      s.run<string | null>(`const e = document.querySelector(args[0]); return e ? e.textContent : null;`, selector);
    // Bind the project from the header, import the file with the bin's button, select it, and back it up through the dialog.
    await until("the project switcher", async () => !!(await text("[data-project-switcher]")), 30000);
    await ui.click("[data-project-switcher] button[title='Switch production']");
    await ui.clickAt(
      `return [...document.querySelectorAll("[data-project-switcher] [role=menuitem]")].find((e) => e.textContent.trim().startsWith(args[0]));`,
      "Harbour Night Shoot",
    );
    await until("the bound project", async () => (await text("[data-project-switcher] button")) === "ProjHarbour Night Shoot▾");
    await ui.clickText("Import", "[data-panel=bin]");
    const imported = await until("the import", async () => (await bin(s))?.find((r) => r.label === "Backup.mp4"), 30000);
    expect(imported.projectMediaId).toBeNull();
    const assetId = await s.run<string>(`${STORE} return store.bin().find((e) => e.record.label === "Backup.mp4").record.assetId;`);
    await ui.click(`[data-panel=bin] [data-bin-asset='${assetId}'] img, [data-panel=bin] [data-bin-asset='${assetId}'] canvas`);
    await until("the backup button for the one clip", async () => (await text("[data-panel=bin]"))?.includes("☁ Back up 1"));
    await ui.clickText("☁ Back up 1", "[data-panel=bin]");
    const dialog = "[role=dialog][aria-label='Back up to project']";
    await until("the dialog's folders", async () => (await text(dialog))?.includes("Dailies"));
    expect(await text(`${dialog} p`)).toBe(
      "1 clip will be copied to the project's storage, so this sequence can be cut on the website or another machine. The originals stay where they are.",
    );
    await ui.clickAt(BY_TEXT, "📁DailiesOnly people granted this folder", dialog, "button");
    await until("Dailies chosen", () =>
      s.run<boolean>(
        `return [...document.querySelectorAll(args[0] + " button[aria-pressed=true]")].map((b) => b.textContent).join() === "📁DailiesOnly people granted this folder";`,
        dialog,
      ),
    );
    await ui.screenshot(dir, "media-backup-dialog");
    await ui.clickText("Back up", dialog);
    await until("the dialog to close", async () => (await text(dialog)) === null);
    let last: unknown = null;
    const row = await until(
      "the backup",
      async () => {
        const uploads = await s.run<{ label: string; state: string; message?: string }[]>(`${STORE} return store.uploads();`);
        last = { uploads, bin: await bin(s), toasts: await toastTexts(s) };
        const done = uploads?.find((u) => u.label === "Backup.mp4");
        if (done?.state === "error") throw new Error(`upload failed: ${done.message}`);
        return done?.state === "done" ? (await bin(s))!.find((r) => r.label === "Backup.mp4") : null;
      },
      60000,
    ).catch((e) => {
      throw new Error(`${String(e)}: ${JSON.stringify(last)}`);
    });
    expect(row?.projectMediaId).toMatch(/\S/);
    // The box was ticked: later imports go to the same folder.
    expect(await s.run(`return localStorage.getItem(args[0]);`, `tolvo-wrenly-backup-folder:${projectId}`)).toBe(folder.data.id);

    const require = createRequire(resolve("service", "package.json"));
    const Database = require("better-sqlite3");
    const conn = new Database(db, { readonly: true });
    const stored = conn.prepare("SELECT blob_id AS blob, state FROM project_media WHERE id = ?").get(row!.projectMediaId) as {
      blob: string;
      state: string;
    };
    conn.close();
    const sha = (b: Buffer) => createHash("sha256").update(b).digest("hex");
    expect(stored.state).toBe("confirmed");
    // The service keeps the bytes as a file in the folder beside its database.
    expect(sha(readFileSync(join(`${db}.blobs`, stored.blob)))).toBe(sha(readFileSync(files.backup)));
  });
});
