// Plans the page builds, rendered by the real shell's run_sidecar_render and checked with ffprobe.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { MediaPool, type MediaInfo, type SequenceDoc, type Transform } from "../web/model";
import { parseTimeline } from "../web/ops/testing/notation";
import { buildRenderPlan } from "../web/export/renderPlan";
import { Driver, privateEnv, removeDir, Session, until } from "./testing/harness";
import { makeClip, readFrame } from "./testing/media";

const W = 320;
const H = 180;
const RATE = { num: 30000, den: 1001 };

function probe(file: string) {
  const out = execFileSync("ffprobe", [
    "-v",
    "error",
    "-count_frames",
    "-show_entries",
    "stream=codec_type,width,height,r_frame_rate,nb_read_frames,sample_rate,duration_ts,time_base:format=duration",
    "-of",
    "json",
    file,
  ]);
  return JSON.parse(out.toString()) as {
    streams: {
      codec_type: string;
      width?: number;
      height?: number;
      r_frame_rate?: string;
      nb_read_frames?: string;
      sample_rate?: string;
      duration_ts?: number;
    }[];
  };
}

/** RGB of one pixel of frame n. */
function pixel(file: string, n: number, x: number, y: number): number[] {
  const raw = readFrame(file, n, { filter: `crop=2:2:${x}:${y}` });
  return [raw[0], raw[1], raw[2]];
}

const near = (got: number[], want: number[], tolerance = 24) =>
  expect(
    got.every((v, i) => Math.abs(v - want[i]) <= tolerance),
    `${got} ≈ ${want}`,
  ).toBe(true);

const info = (frames: number, hasAudio: boolean): MediaInfo => ({
  durationSec: (frames * RATE.den) / RATE.num,
  hasVideo: true,
  hasAudio,
  width: W,
  height: H,
  frameRate: { ...RATE },
  isVfr: false,
  nbFrames: frames,
});

function sequence(timeline: string): SequenceDoc {
  const doc = parseTimeline(timeline.replace(/#(\w+)/g, "#$1"));
  doc.settings = { ...doc.settings, frameRate: { ...RATE }, width: W, height: H, audioSampleRate: 48000 };
  return doc;
}

const identity: Transform = {
  scaleX: 1,
  scaleY: 1,
  positionX: 0,
  positionY: 0,
  rotation: 0,
  anchorX: 0,
  anchorY: 0,
  cropLeft: 0,
  cropRight: 0,
  cropTop: 0,
  cropBottom: 0,
  fit: "letterbox",
};

describe("render plans through the desktop render", () => {
  let dir = "";
  let driver: Driver;
  let s: Session;
  const media: Record<string, string> = {};
  const pool = new MediaPool();

  beforeAll(async () => {
    let env: NodeJS.ProcessEnv;
    ({ dir, env } = privateEnv());
    const colour = (name: string, c: string) => {
      media[name] = join(dir, `${name}.mp4`);
      makeClip(media[name], {
        width: W,
        height: H,
        rate: "30000/1001",
        seconds: 4,
        pattern: "color",
        patternOptions: `:c=${c}`,
        tone: 440,
        preset: "ultrafast",
        aac: { channels: 2 },
        shortest: true,
      });
      pool.add({ id: name, info: info(119, true), ptsTable: null });
    };
    colour("red", "0xff0000");
    colour("blue", "0x0000ff");
    driver = new Driver(env);
    s = await driver.start();
    await until("the page", () => s.run<boolean>(`return document.readyState === "complete" && !!window.__SWFW_INTERNALS__;`));
  });

  afterAll(async () => {
    await driver?.stop();
    removeDir(dir);
  });

  async function render(doc: SequenceDoc, name: string) {
    const plan = buildRenderPlan(doc, pool, { fit: "letterbox" });
    const output = join(dir, `${name}.mp4`);
    const r = await s.invoke("run_sidecar_render", {
      planJson: JSON.stringify(plan),
      mediaMapJson: JSON.stringify(media),
      output,
    });
    expect(r).toEqual({ ok: output });
    return output;
  }

  it("renders layers, a transform and audio at 30000/1001 with the plan's length", async () => {
    const doc = sequence("V1: A0-90#blue; V2: B30-60#red; A1: a0-90#red");
    doc.clipById("B")!.transform = { ...identity, scaleX: 0.5, scaleY: 0.5, positionX: -0.5, positionY: 0.5 };
    const out = await render(doc, "layers");
    const streams = probe(out).streams;
    const v = streams.find((x) => x.codec_type === "video")!;
    const a = streams.find((x) => x.codec_type === "audio")!;
    expect([v.width, v.height, v.r_frame_rate, v.nb_read_frames]).toEqual([W, H, "30000/1001", "90"]);
    expect(a.sample_rate).toBe("48000");
    // 90 frames at 30000/1001 are 144,144 samples at 48 kHz; AAC rounds up to whole packets.
    expect(Number(a.duration_ts)).toBeGreaterThanOrEqual(144144);
    expect(Number(a.duration_ts)).toBeLessThan(144144 + 2048);
    near(pixel(out, 10, 80, 45), [0, 0, 255]);
    // The picture-in-picture: half size in the top-left quarter (y up in the document).
    near(pixel(out, 40, 80, 45), [255, 0, 0]);
    near(pixel(out, 40, 240, 135), [0, 0, 255]);
  });

  it("renders a dissolve and keyframed opacity as the compositor would blend them", async () => {
    const doc = sequence("V1: A0-60@0#red B60-120@30#blue %x@60; V2: C90-120#red");
    doc.transitions[0].durFrames = 30;
    doc.clipById("C")!.keyframes = {
      opacity: [
        { id: "k0", offset: 0, value: 0, interp: "hold", bezier: null },
        { id: "k1", offset: 15, value: 0.5, interp: "hold", bezier: null },
      ],
    };
    const out = await render(doc, "dissolve");
    expect(probe(out).streams.find((x) => x.codec_type === "video")!.nb_read_frames).toBe("120");
    near(pixel(out, 30, 160, 90), [255, 0, 0]);
    // Half way through the dissolve (frame 60): red over black at 1, blue at 0.5 over it.
    near(pixel(out, 60, 160, 90), [128, 0, 128], 40);
    near(pixel(out, 80, 160, 90), [0, 0, 255]);
    // V2 at opacity 0.5 from frame 105 over the blue.
    near(pixel(out, 100, 160, 90), [0, 0, 255]);
    near(pixel(out, 110, 160, 90), [128, 0, 128], 40);
  });
});
