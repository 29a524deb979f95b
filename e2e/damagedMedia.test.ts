// Damaged footage in the real program: an MP4 whose timecode track claims a
// quarter of a billion samples and a Matroska file whose DefaultDuration has
// an unknown size, offered with the bin's Import button and dropped on the
// window. Each gives the probe's import error toast, the bin keeps what it
// had, the window answers key presses while the import runs, a good file
// imported next plays, and the page's process does not swell.
import { spawn } from "node:child_process";
import { ffmpegWrite } from "./testing/media";
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, processesOf, removeDir, sleep, until, type Session } from "./testing/harness";
import { UserInput } from "./testing/ui";
import { buildXInput, xInput } from "./testing/xinput";

/** What a probe of a damaged file under 10 MB may add to the page's process. */
const GROWTH_BOUND_MB = 64;

const ffmpeg = (out: string, ...args: string[]): string => ffmpegWrite(out, args);

const VIDEO = ["-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2"];
const H264 = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"];

function find(bytes: Uint8Array, text: string | number[], from = 0): number {
  const pattern = typeof text === "string" ? [...text].map((c) => c.charCodeAt(0)) : text;
  outer: for (let i = from; i <= bytes.length - pattern.length; i++) {
    for (let j = 0; j < pattern.length; j++) if (bytes[i + j] !== pattern[j]) continue outer;
    return i;
  }
  return -1;
}

/** A MOV with a timecode track whose constant-size stsz now counts 268,435,457 samples; the message it must give. */
function damagedMov(out: string, video = VIDEO, ...encode: string[]): string {
  const bytes = new Uint8Array(readFileSync(ffmpeg(out, ...video, ...H264, ...encode, "-timecode", "01:00:00:00")));
  const view = new DataView(bytes.buffer);
  for (let at = find(bytes, "stsz"); at >= 0; at = find(bytes, "stsz", at + 4)) {
    if (view.getUint32(at + 8) === 0) continue; // the video's sizes are listed; the timecode's is constant
    view.setUint32(at + 12, 0x10000001);
    writeFileSync(out, bytes);
    const size = view.getUint32(at + 8);
    return `this MP4/MOV file is malformed (moov/trak/mdia/minf/stbl/stsz at byte ${at - 4}: 268435457 samples of ${size} bytes cannot fit in a file of ${bytes.length} bytes).`;
  }
  throw new Error("no constant-size stsz");
}

/** A Matroska file whose DefaultDuration says its size is unknown; the message it must give. */
function damagedMkv(out: string): string {
  const bytes = new Uint8Array(readFileSync(ffmpeg(out, ...VIDEO, ...H264)));
  const at = find(bytes, [0x23, 0xe3, 0x83]);
  if (at < 0) throw new Error("no DefaultDuration");
  bytes[at + 3] = 0xff;
  writeFileSync(out, bytes);
  return `this Matroska/WebM file is malformed (DefaultDuration at byte ${at} has an unknown size, which only elements that hold others may have).`;
}

const STORE = `const store = window.__splicewrightStore; if (!store) return null;`;

describe("damaged media", () => {
  let dir = "";
  let media = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver | undefined;
  let s: Session;
  let ui: UserInput;
  let helper = "";
  const files: Record<string, string> = {};
  const messages: Record<string, string> = {};
  let rssBefore = 0;
  const elapsed: Record<string, number> = {};

  const bin = () => s.run<string[]>(`${STORE} return store.bin().map((e) => e.record.label);`);
  const toasts = () =>
    s.run<string[]>(`return [...document.querySelectorAll("[role=status], [role=alert], [data-toast]")].map((t) => t.textContent ?? "");`);

  /** Resident memory of the page's process, from its own figures. */
  const webProcessRssMb = (): number => {
    const pids = processesOf(driver!.env).filter((pid) => {
      try {
        return basename(readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0]) === "WebKitWebProcess";
      } catch {
        return false;
      }
    });
    let kib = 0;
    for (const pid of pids) kib += Number(/^Rss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
    return kib / 1024;
  };

  /**
   * Offers one damaged file and waits for its toast, pressing a key every
   * 100 ms meanwhile: each press must reach the page before the next is sent.
   */
  async function refused(name: string, offer: () => Promise<void>): Promise<void> {
    const before = await bin();
    await s.run(`window.__keys = 0; document.addEventListener("keydown", () => window.__keys++, { capture: true });`);
    const started = Date.now();
    await offer();
    let presses = 0;
    const toast = await until(
      `the toast for ${name}`,
      async () => {
        await xInput(helper, driver!.env, "key", "Shift_L");
        presses++;
        await until("the key press in the page", async () => (await s.run<number>(`return window.__keys;`)) >= presses, 10000);
        return (await toasts()).find((t) => t.includes(messages[name]));
      },
      60000,
    );
    elapsed[name] = Date.now() - started;
    expect(toast).toContain(messages[name]);
    await until("the import to end", async () => !(await s.run<boolean>(`${STORE} return store.importing();`)));
    expect(await bin()).toEqual(before);
  }

  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    delete env.DBUS_SESSION_BUS_ADDRESS;
    helper = buildXInput(dir);
    media = mkdtempSync(join(tmpdir(), "sw-e2e-damaged-"));
    // Two different files: the same bytes twice would be one asset.
    const good = (name: string, hz: number) =>
      ffmpeg(join(media, name), ...VIDEO, ...["-f", "lavfi", "-i", `sine=frequency=${hz}:duration=2`], ...H264, "-c:a", "aac", "-shortest");
    files.first = good("First good.mp4", 440);
    files.next = good("Next good.mp4", 660);
    files.mov = join(media, "Damaged timecode.mov");
    messages.mov = damagedMov(files.mov);
    files.mkv = join(media, "Damaged duration.mkv");
    messages.mkv = damagedMkv(files.mkv);
    // A drop takes .mp4, .mov, .m4v and .webm: the same bytes under those names.
    files.dropMp4 = join(media, "Dropped damage.mp4");
    copyFileSync(files.mov, files.dropMp4);
    messages.dropMp4 = messages.mov;
    files.dropWebm = join(media, "Dropped damage.webm");
    copyFileSync(files.mkv, files.dropWebm);
    messages.dropWebm = messages.mkv;
    // Near the 10 MB the memory bound speaks of.
    files.big = join(media, "Damaged big.mov");
    const big = ["-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2.6", "-vf", "noise=alls=30:allf=t"];
    messages.big = damagedMov(files.big, big, "-crf", "20", "-threads", "1");
    const bigSize = readFileSync(files.big).length;
    if (bigSize < 8e6 || bigSize >= 10e6) throw new Error(`the big file has ${bigSize} bytes`);
    writeFileSync(join(dir, "answers.json"), JSON.stringify({ open: [[files.first], [files.mov], [files.mkv], [files.next]] }));
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${join(dir, "answers.json")}`]);
    await until("the store", () => s.run<boolean>(`return !!window.__splicewrightStore && document.readyState === "complete";`), 30000);
    ui = new UserInput(s, helper, driver.env);
  });

  afterAll(async () => {
    await driver?.stop();
    for (const d of [dir, media]) if (d) removeDir(d);
  });

  it("imports a good file first", async () => {
    await ui.clickText("Import", "[data-panel=bin]");
    await until(
      "the first file",
      async () => (await bin())?.includes("First good.mp4") && !(await s.run(`${STORE} return store.importing();`)),
    );
    // Settled: the first probe's worker, thumbnails and sound are in.
    await sleep(2000);
    rssBefore = webProcessRssMb();
  });

  it("refuses a damaged MP4 and a damaged MKV offered with Import, with the probe's message", async () => {
    for (const name of ["mov", "mkv"]) {
      await refused(name, () => ui.clickText("Import", "[data-panel=bin]"));
      await ui.screenshot(dir, `damaged-${name}`);
    }
  });

  it("refuses the same damage dropped on the window", async () => {
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    for (const name of ["dropMp4", "dropWebm", "big"]) {
      await refused(name, async () => {
        const drag = spawn(helper, ["drag", String(rect.x + 500), String(rect.y + 300), files[name]], {
          env: driver!.env,
          stdio: "inherit",
        });
        expect(await new Promise((ok) => drag.once("exit", ok))).toBe(0);
      });
    }
  });

  it("keeps the page's process within its bound", async () => {
    await sleep(1000);
    const grown = webProcessRssMb() - rssBefore;
    console.info(`damaged-media: toasts after ${JSON.stringify(elapsed)} ms; web process grew ${grown.toFixed(1)} MB`);
    expect(grown).toBeLessThan(GROWTH_BOUND_MB);
  });

  it("imports and plays a good file next", async () => {
    // The error toasts stack over the bin until they time out.
    await until("the Import button uncovered", () =>
      s.run<boolean>(`const b = [...document.querySelectorAll("[data-panel=bin] button")].find((e) => e.textContent.trim() === "Import");
        const r = b.getBoundingClientRect();
        return b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));`),
    );
    await ui.clickText("Import", "[data-panel=bin]");
    await until(
      "the next file",
      async () => (await bin())?.includes("Next good.mp4") && !(await s.run(`${STORE} return store.importing();`)),
    );
    expect(await bin()).toEqual(["First good.mp4", "Next good.mp4"]);
    const id = await s.run<string>(`${STORE} return store.bin().find((e) => e.record.label === "Next good.mp4").record.assetId;`);
    await ui.dblClickAt(`return document.querySelector("[data-bin-asset='" + args[0] + "']");`, id);
    await until("the clip in the source monitor", () =>
      s.run<boolean>(`return !!document.querySelector("[data-testid=source-monitor] canvas");`),
    );
    await ui.click(`[data-testid=source-monitor] button[title="Play/Pause (Space)"]`);
    const moved = await until(
      "the playhead to move",
      async () => ((await s.run<number>(`${STORE} return store.source.playhead();`)) > 5 ? true : null),
      60000,
    );
    expect(moved).toBe(true);
  });
});
