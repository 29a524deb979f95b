// Exports from the running editor, driven with the real pointer: the master,
// a WAV and an M4A deliverable rendered in the page, a still, and two
// interchange files through the "Send to…" menu, each written where the save
// dialog pointed.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, until } from "./testing/harness";
import { audioDeliverable, restoreClipProject } from "./testing/localProject";
import { buildXInput, xInput } from "./testing/xinput";
import { ffmpegRaw, makeClip } from "./testing/media";

const W = 320;
const H = 180;
const FRAMES = 300;
// 300 frames at 30000/1001 are 10.01 s: 480,480 samples at 48 kHz.
const SAMPLES = 480480;

describe("exports from the editor", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let helper = "";
  const out = (name: string) => join(dir, "out", name);

  const screenshot = async (name: string) => {
    const png = await s.cmd<string>("GET", "/screenshot");
    writeFileSync(join(process.env.E2E_SHOTS ?? dir, `${name}.png`), Buffer.from(png, "base64"));
  };

  /** A real click on the centre of the first element the selector finds. */
  const click = async (selector: string) => {
    const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const at = await until(`${selector} to show`, () =>
      s.run<{ x: number; y: number } | null>(
        `const e = document.querySelector(args[0]);
         if (!e || e.disabled) return null;
         const b = e.getBoundingClientRect();
         return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`,
        selector,
      ),
    );
    await xInput(helper, env, "click", rect.x + at.x, rect.y + at.y);
  };

  const written = (name: string) =>
    until(`${name} to be written`, async () => existsSync(out(name)) && statSync(out(name)).size > 0, 90000);

  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    execFileSync("mkdir", ["-p", join(dir, "out")]);
    const clip = join(dir, "clip.mp4");
    makeClip(clip, {
      width: W,
      height: H,
      rate: "30000/1001",
      tone: 440,
      frames: { count: FRAMES, seconds: 10.01 },
      preset: "ultrafast",
      gop: 30,
      aac: { channels: 2 },
    });
    const answers = join(dir, "answers.json");
    writeFileSync(answers, JSON.stringify({ save: ["master.mp4", "voice.wav", "voice.m4a", "still.png", "cut.edl", "cut.xml"].map(out) }));
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${answers}`]);
    await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=workspace]");`), 30000);

    await restoreClipProject(s, {
      clip,
      width: W,
      height: H,
      rate: { num: 30000, den: 1001 },
      frames: FRAMES,
      deliverables: [
        audioDeliverable("dw", "Voice", "wav", 24, { width: W, height: H }),
        audioDeliverable("dm", "Voice", "m4a", 16, { width: W, height: H }),
      ],
    });
    // The save dialogs' proposed names, as the page asks for them.
    await s.run(`
      window.__proposed = [];
      const send = window.fetch;
      window.fetch = (input, init) => {
        if (String(input).endsWith(encodeURIComponent("plugin:dialog|save"))) window.__proposed.push(JSON.parse(init.body));
        return send(input, init);
      };`);
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("renders the master and both audio deliverables in the page with Export all", async () => {
    try {
      await click(`[data-testid=workspace-header] button[aria-label=Deliverables]`);
      await click(`button[title="Render the master and every deliverable, one file each"]`);
      await written("voice.m4a");
    } catch (e) {
      await screenshot("exports-all");
      throw e;
    }
    const proposed = await s.run<{ title?: string; defaultPath?: string }[]>(`return window.__proposed;`);
    expect(proposed.slice(0, 3).map((p) => [p.title, String(p.defaultPath).split("/").pop()])).toEqual([
      ["Export MP4", "sequence.mp4"],
      ["Export WAV", "sequence — Voice.wav"],
      ["Export M4A", "sequence — Voice.m4a"],
    ]);

    const master = out("master.mp4");
    const packets = JSON.parse(
      execFileSync("ffprobe", [
        "-v",
        "error",
        "-select_streams",
        "v",
        "-show_entries",
        "packet=pts_time",
        "-of",
        "json",
        master,
      ]).toString(),
    ).packets as { pts_time: string }[];
    const times = packets.map((p) => Number(p.pts_time)).sort((a, b) => a - b);
    expect(times).toHaveLength(FRAMES);
    times.forEach((t, h) => expect(Math.abs(t - (h * 1001) / 30000)).toBeLessThan(1e-4));
    const audio = JSON.parse(
      execFileSync("ffprobe", [
        "-v",
        "error",
        "-select_streams",
        "a",
        "-show_entries",
        "stream=codec_name,sample_rate,channels,duration_ts",
        "-of",
        "json",
        master,
      ]).toString(),
    ).streams[0];
    expect([audio.codec_name, audio.sample_rate, audio.channels]).toEqual(["aac", "48000", 2]);
    const decoded = ffmpegRaw(master, ["-map", "0:a", "-ac", "2"], "s16le");
    // The encoder's whole packets hold every sample of the mix.
    expect(decoded.length / 4).toBeGreaterThanOrEqual(SAMPLES);
    expect(decoded.length / 4).toBeLessThan(SAMPLES + 2048);

    const wav = readFileSync(out("voice.wav"));
    const header = Buffer.alloc(44);
    header.write("RIFF", 0, "ascii");
    header.writeUInt32LE(36 + SAMPLES * 6, 4);
    header.write("WAVEfmt ", 8, "ascii");
    header.writeUInt32LE(16, 16);
    header.writeUInt16LE(1, 20);
    header.writeUInt16LE(2, 22);
    header.writeUInt32LE(48000, 24);
    header.writeUInt32LE(48000 * 6, 28);
    header.writeUInt16LE(6, 32);
    header.writeUInt16LE(24, 34);
    header.write("data", 36, "ascii");
    header.writeUInt32LE(SAMPLES * 6, 40);
    expect(wav.length).toBe(44 + SAMPLES * 6);
    expect(wav.subarray(0, 44).equals(header)).toBe(true);

    const m4a = JSON.parse(
      execFileSync("ffprobe", [
        "-v",
        "error",
        "-show_entries",
        "stream=codec_type,codec_name,sample_rate",
        "-of",
        "json",
        out("voice.m4a"),
      ]).toString(),
    ).streams;
    expect(m4a).toEqual([{ codec_type: "audio", codec_name: "aac", sample_rate: "48000" }]);
  });

  it("freezes the playhead's frame to a PNG named by the sequence and timecode", async () => {
    await click(`[data-testid=workspace-header] button[aria-label=Still]`);
    await written("still.png");
    const proposed = await s.run<{ title?: string; defaultPath?: string }[]>(`return window.__proposed;`);
    expect([proposed[3].title, String(proposed[3].defaultPath).split("/").pop()]).toEqual(["Export PNG", "sequence — 00-00-00-00.png"]);
    expect(readFileSync(out("still.png")).subarray(1, 4).toString()).toBe("PNG");
  });

  it("sends the cut to an EDL and to FCP7 XML through the Send to… menu", async () => {
    for (const [id, name, check] of [
      ["cmx3600", "cut.edl", /^TITLE: Sequence\n/],
      ["premiere-xmeml", "cut.xml", /<xmeml version="4">/],
    ] as const) {
      await click(`[data-project-export] > button`);
      await click(`[data-format-id="${id}"]`);
      try {
        await written(name);
      } catch (e) {
        await screenshot(`exports-${id}`);
        throw e;
      }
      expect(readFileSync(out(name), "utf8")).toMatch(check);
      await until("the saved toast", () =>
        s.run<boolean>(
          `return [...document.querySelectorAll("[role=status]")].some((t) => t.textContent.includes(args[0]));`,
          `saved to ${out(name)}`,
        ),
      );
    }
    const proposed = await s.run<{ defaultPath?: string }[]>(`return window.__proposed;`);
    expect(proposed.slice(4).map((p) => String(p.defaultPath).split("/").pop())).toEqual(["Sequence.edl", "Sequence.xml"]);
    await screenshot("exports-done");
  });
});
