// What the Deliverables panel exports is the picture the program shows, the
// right way up, in the program itself: a cut of two shots with a frame counter
// burnt in at the top, exported with "Export all" (the master and a square
// crop added with "+ Add a format"), with the square's own "Export", and as
// stills; frames of each file against ffmpeg's frames of the sources.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { PNG } from "pngjs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, until } from "./testing/harness";
import { restoreSnapshot, snapshotOf } from "./testing/localProject";
import { meanDiff } from "./testing/pictures";
import { UserInput } from "./testing/ui";
import { buildXInput } from "./testing/xinput";
import { ffmpegRaw, makeClip, readFrame } from "./testing/media";

const W = 320;
const H = 180;
const RATE = { num: 24, den: 1 };
/** Each shot's length on the timeline: the cut is A 0–36, then B 36–72. */
const SHOT = 36;
const SQUARE = 1080;
/** Where the playhead stands for the stills: B's frame 14. */
const STILL_AT = 50;
// Pictures are compared at a small size (mean difference per channel, 0–255):
// upright the export is within about 3 of ffmpeg's frame (the encode's loss and
// the compositor's YUV → RGB against ffmpeg's); upside down over 15.
const UPRIGHT = 6;
const FLIPPED = 12;
const CMP = { w: 160, h: 90 };
const CMP_SQUARE = 120;

/** Two shots with their frame number at the top left, so a picture upside down shows at once. */
function makeShot(path: string, source: string): void {
  const font = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
  const counter = existsSync(font)
    ? `,drawtext=fontfile=${font}:text=%{n}:x=8:y=6:fontsize=40:fontcolor=white:box=1:boxcolor=black`
    : ",drawbox=x=0:y=0:w=iw:h=ih/5:color=white:t=fill";
  makeClip(path, {
    width: W,
    height: H,
    rate: 24,
    pattern: source,
    patternOptions: counter,
    tone: 440,
    frames: { count: SHOT + 12, seconds: (SHOT + 12) / 24 },
    convertBt709: true,
    preset: "ultrafast",
    gop: 24,
    aac: { channels: 2 },
  });
}

/** The project: one sequence of the two shots on V1 and A1, the playhead on the still's frame. */
function cutOf(a: string, b: string) {
  const one = snapshotOf({ clip: a, width: W, height: H, rate: RATE, frames: SHOT + 12 });
  const two = snapshotOf({ clip: b, width: W, height: H, rate: RATE, frames: SHOT + 12 });
  const doc = one.snapshot.doc;
  const clip = (id: string, track: string, role: string, media: string, at: number, group: string) => ({
    id,
    trackId: track,
    mediaId: media,
    role,
    recStart: at,
    recDur: SHOT,
    srcIn: 0,
    linkedGroupId: group,
    gainDb: 0,
    opacity: 1,
    color: null,
    transform: null,
    keyframes: null,
    speed: null,
    label: "",
  });
  return {
    ...one.snapshot,
    doc: {
      ...doc,
      clips: [
        clip("va", "V1", "video", one.assetId, 0, "ga"),
        clip("aa", "A1", "audio", one.assetId, 0, "ga"),
        clip("vb", "V1", "video", two.assetId, SHOT, "gb"),
        clip("ab", "A1", "audio", two.assetId, SHOT, "gb"),
      ],
      media: { ...doc.media, ...two.snapshot.doc.media },
    },
    media: [...one.snapshot.media, ...two.snapshot.media],
  };
}

/**
 * ffmpeg's RGB frame of a file at w × h, after `filter` (crop, flip) when
 * given, read by the file's own colour tags (the shots are BT.709; the
 * webview's encoder tags what it writes).
 */
function frameOf(path: string, n: number, w: number, h: number, filter = ""): Uint8Array {
  return readFrame(path, n, { filter: `${filter}scale=${w}:${h}:out_range=full:flags=area` });
}

describe("deliverable exports in the program's own webview", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let ui: UserInput;
  let shotA = "";
  let shotB = "";
  const out = (name: string) => join(dir, "out", name);
  /** The shot and its frame under the cut's frame n. */
  const sourceAt = (n: number): [string, number] => (n < SHOT ? [shotA, n] : [shotB, n - SHOT]);

  const written = (name: string) =>
    until(`${name} to be written`, async () => existsSync(out(name)) && statSync(out(name)).size > 0, 600_000);
  const idle = () =>
    until("the export to end", () => s.run<boolean>(`return !document.querySelector("[data-testid=export-progress]");`), 600_000);

  /** Frames at three times of a movie against the sources, upright and the other way up. */
  function checkMovie(path: string, crop: boolean) {
    const [w, h] = crop ? [CMP_SQUARE, CMP_SQUARE] : [CMP.w, CMP.h];
    // The square crops the 16:9 picture to its centre.
    const centre = crop ? `crop=${H}:${H}:${(W - H) / 2}:0,` : "";
    for (const n of [3, 30, 60]) {
      const got = frameOf(path, n, w, h);
      const [shot, at] = sourceAt(n);
      const upright = meanDiff(got, frameOf(shot, at, w, h, centre));
      const flipped = meanDiff(got, frameOf(shot, at, w, h, `${centre}vflip,`));
      expect({ path, n, upright: upright < UPRIGHT, flipped: flipped > FLIPPED }).toEqual({ path, n, upright: true, flipped: true });
    }
  }

  /** The still against the source frame under the playhead, upright and the other way up. */
  async function checkStill(path: string, crop: boolean) {
    const png = PNG.sync.read(readFileSync(path));
    expect([png.width, png.height]).toEqual(crop ? [SQUARE, SQUARE] : [W, H]);
    const [shot, at] = sourceAt(STILL_AT);
    const [w, h] = crop ? [CMP_SQUARE, CMP_SQUARE] : [CMP.w, CMP.h];
    const got = ffmpegRaw(path, ["-vf", `scale=${w}:${h}:flags=area`, "-frames:v", "1", "-pix_fmt", "rgb24"]);
    const centre = crop ? `crop=${H}:${H}:${(W - H) / 2}:0,` : "";
    expect(meanDiff(got, frameOf(shot, at, w, h, centre))).toBeLessThan(UPRIGHT);
    expect(meanDiff(got, frameOf(shot, at, w, h, `${centre}vflip,`))).toBeGreaterThan(FLIPPED);
  }

  const probe = (path: string) =>
    JSON.parse(
      execFileSync("ffprobe", [
        "-v",
        "error",
        "-select_streams",
        "v",
        "-count_packets",
        "-show_entries",
        "stream=width,height,nb_read_packets",
        "-of",
        "json",
        path,
      ]).toString(),
    ).streams[0] as { width: number; height: number; nb_read_packets: string };

  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    const helper = buildXInput(dir);
    execFileSync("mkdir", ["-p", join(dir, "out")]);
    shotA = join(dir, "a.mp4");
    shotB = join(dir, "b.mp4");
    makeShot(shotA, "testsrc2");
    makeShot(shotB, "testsrc");
    const answers = join(dir, "answers.json");
    writeFileSync(answers, JSON.stringify({ save: ["master.mp4", "square.mp4", "master.png", "square-own.mp4", "square.png"].map(out) }));
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${answers}`]);
    ui = new UserInput(s, helper, env);
    await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=workspace]");`), 30000);
    await restoreSnapshot(s, cutOf(shotA, shotB));
  }, 180_000);

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  const shot = (name: string) => ui.screenshot(dir, name);
  const panel = "[data-panel=deliverables]";

  it("exports the master and a square crop with Export all, both upright", async () => {
    try {
      await ui.click(`[data-testid=workspace-header] button[aria-label=Deliverables]`);
      await ui.clickText("+ Add a format", panel);
      // The list opens as a native menu; Escape closes it and leaves the focus on it, where typing picks an entry.
      await ui.click(`${panel} select[aria-label=Format]`);
      await ui.key("Escape");
      await ui.type("Squ");
      await until("the square's card", () =>
        s.run<boolean>(
          `return [...document.querySelectorAll("[data-deliverable]")].some((c) => c.textContent.includes("1080×1080 · crop"));`,
        ),
      );
      await ui.clickText("Export all (2)", panel);
      await written("square.mp4");
      await idle();
    } catch (e) {
      await shot("deliverables-export-all");
      throw e;
    }
    expect(probe(out("master.mp4"))).toEqual({ width: W, height: H, nb_read_packets: String(2 * SHOT) });
    expect(probe(out("square.mp4"))).toEqual({ width: SQUARE, height: SQUARE, nb_read_packets: String(2 * SHOT) });
    checkMovie(out("master.mp4"), false);
    checkMovie(out("square.mp4"), true);
  }, 600_000);

  it("freezes the master's frame under the playhead upright", async () => {
    // The playhead onto the second shot, typed into the program monitor's timecode.
    await ui.typeInto(`section[data-panel=program] input[title^="Current timecode"]`, String(STILL_AT));
    await ui.key("Return");
    await until("the playhead", () => s.run<boolean>(`return window.__splicewrightStore.playhead() === ${STILL_AT};`));
    await ui.click(`${panel} button[title^="Freeze the frame under the playhead"]`);
    await written("master.png");
    await idle();
    await checkStill(out("master.png"), false);
  }, 600_000);

  it("exports the square with its own Export, and its still, upright", async () => {
    const id = await s.run<string>(
      `return [...document.querySelectorAll("[data-deliverable]")].find((c) => c.textContent.includes("1080×1080")).dataset.deliverable;`,
    );
    try {
      await ui.click(`[data-deliverable='${id}']`);
      await ui.clickText("Export", `[data-actions='${id}']`);
      await written("square-own.mp4");
      await idle();
      await ui.click(`${panel} button[title^="Freeze the frame under the playhead"]`);
      await written("square.png");
      await idle();
    } catch (e) {
      await shot("deliverables-export-own");
      throw e;
    }
    expect(probe(out("square-own.mp4"))).toEqual({ width: SQUARE, height: SQUARE, nb_read_packets: String(2 * SHOT) });
    checkMovie(out("square-own.mp4"), true);
    await checkStill(out("square.png"), true);
  }, 600_000);
});
