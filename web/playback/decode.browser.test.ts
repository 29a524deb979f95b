// Decoding a generated H.264 file in Chromium and comparing chosen frames with
// ffmpeg's decode of the same frames; the compositor's grade against the JS reference.
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { gradePixel } from "./grade";
import { meanAbsDiff, openBrowserPage, type BrowserPage } from "./testing/chromium";
import { ffmpegWrite, keptFile, makeClip, readFrame, readSamples } from "../../e2e/testing/media";

// The page's own module loader: an import() written here would be rewritten for Node.
type Loader = { __load(path: string): Promise<any> };
const DIR = join(tmpdir(), "splicewright-playback-fixtures");
const W = 320;
const H = 180;

const clipFile = () =>
  keptFile(join(DIR, "gop30-bframes-v2.mp4"), (temp) =>
    makeClip(temp, { width: W, height: H, rate: 30, seconds: 3, preset: "fast", gop: 30, bframes: 2, bt709: true, threads: 1 }),
  );

/** ffmpeg's RGBA picture of frame n. */
const ffmpegFrame = (path: string, n: number): Uint8Array =>
  readFrame(path, n, { filter: "scale=in_color_matrix=bt709:out_range=full", pixelFormat: "rgba" });

/** A 2-second 440 Hz tone at half scale, AAC in MP4. */
const toneFile = () =>
  keptFile(join(DIR, "tone-aac.mp4"), (temp) =>
    ffmpegWrite(temp, [
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:sample_rate=48000:duration=2",
      "-af",
      "volume=4",
      "-c:a",
      "aac",
      "-b:a",
      "128k",
    ]),
  );

const pixels = (base64: string) => new Uint8Array(Buffer.from(base64, "base64"));

let b: BrowserPage;
let clip = "";
let tone = "";

beforeAll(async () => {
  clip = clipFile();
  tone = toneFile();
  b = await openBrowserPage({ "clip.mp4": clip, "tone.mp4": tone });
});
afterAll(async () => {
  await b?.close();
});

describe("frame decoding in Chromium", () => {
  it("gives frames 0, 45 and the last as ffmpeg decodes them, in any request order", async () => {
    const frames = [89, 0, 45, 44];
    const pictures = await b.page.evaluate(async (order) => {
      const { openFrameSource } = await (globalThis as unknown as Loader).__load("/web/playback/frameSource.ts");
      const bytes = new Uint8Array(await (await fetch("/__files/clip.mp4")).arrayBuffer());
      const file = { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
      const source = await openFrameSource(file);
      const out: Record<number, string> = {};
      for (const n of order) {
        const img = (await source.getFrame(n)) as VideoFrame;
        const canvas = new OffscreenCanvas(img.displayWidth, img.displayHeight);
        const ctx = canvas.getContext("2d")!;
        ctx.drawImage(img, 0, 0);
        const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
        let text = "";
        for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
        out[n] = btoa(text);
      }
      const total = source.totalFrames;
      source.close();
      return { out, total };
    }, frames);
    expect(pictures.total).toBe(90);
    for (const n of [0, 45, 89]) {
      const diff = meanAbsDiff(pixels(pictures.out[n]), ffmpegFrame(clip, n));
      expect(diff, `frame ${n}`).toBeLessThan(3);
    }
    // Neighbouring frames differ, so a wrong frame would not pass.
    expect(meanAbsDiff(pixels(pictures.out[44]), ffmpegFrame(clip, 45))).toBeGreaterThan(3);
  });

  it("decodes through the SourceManager with preview downscaling to the picture size", async () => {
    const size = await b.page.evaluate(async () => {
      const { SourceManager } = await (globalThis as unknown as Loader).__load("/web/playback/sourceManager.ts");
      const bytes = new Uint8Array(await (await fetch("/__files/clip.mp4")).arrayBuffer());
      const file = { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
      const m = new SourceManager({ open: async () => file }, { previewLimit: () => ({ width: 640, height: 360 }) });
      const s = await m.get("clip");
      const img = (await s.getFrame(10)) as ImageBitmap | VideoFrame;
      const r = { w: "displayWidth" in img ? img.displayWidth : img.width, plan: s.plan.divisor };
      m.dispose();
      return r;
    });
    // A 320-pixel source is never halved below 320 pixels.
    expect(size).toEqual({ w: 320, plan: 1 });
  });
});

describe("audio decoding in Chromium", () => {
  it("decodes an MP4's AAC track into float samples at the tone's level", async () => {
    const got = await b.page.evaluate(async () => {
      const { decodeAudioTrack, audioDataToPlanar } = await (globalThis as unknown as Loader).__load("/web/playback/audioDecode.ts");
      const bytes = new Uint8Array(await (await fetch("/__files/tone.mp4")).arrayBuffer());
      const file = { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
      let frames = 0;
      let peak = 0;
      const info = await decodeAudioTrack(file, (d: AudioData) => {
        const samples: Float32Array = audioDataToPlanar(d);
        frames += d.numberOfFrames;
        for (const v of samples) peak = Math.max(peak, Math.abs(v));
        d.close();
      });
      return { info, frames, peak };
    });
    expect(got.info).toEqual({ sampleRate: 48000, numberOfChannels: 1 });
    // AAC adds its priming and pads the last frame.
    expect(got.frames).toBeGreaterThanOrEqual(96000);
    expect(got.frames).toBeLessThan(96000 + 3 * 1024);
    const reference = readSamples(tone);
    const want = reference.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
    expect(Math.abs(got.peak - want)).toBeLessThan(0.01);
  });
});

describe("audio decoding in pieces", () => {
  it("gives the same samples when the decoder is replaced every 16 chunks", async () => {
    const got = await b.page.evaluate(async () => {
      const { decodeAudioTrack, audioDataToPlanar } = await (globalThis as unknown as Loader).__load("/web/playback/audioDecode.ts");
      const bytes = new Uint8Array(await (await fetch("/__files/tone.mp4")).arrayBuffer());
      const file = { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
      const all = async (piece: number) => {
        const parts: Float32Array[] = [];
        await decodeAudioTrack(file, (d: AudioData) => (parts.push(audioDataToPlanar(d)), d.close()), { piece });
        const out = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
        let at = 0;
        for (const p of parts) out.set(p, (at += p.length) - p.length);
        return out;
      };
      const whole = await all(1 << 20);
      const pieces = await all(16);
      let worst = 0;
      for (let i = 0; i < Math.min(whole.length, pieces.length); i++) worst = Math.max(worst, Math.abs(whole[i] - pieces[i]));
      return { lengths: [whole.length, pieces.length], worst };
    });
    expect(got.lengths[1]).toBe(got.lengths[0]);
    expect(got.worst).toBeLessThan(1e-4);
  });

  it("waits at its pause with what it read handed over, then gives the same samples as a decode that never paused", async () => {
    const got = await b.page.evaluate(async () => {
      const { decodeAudioTrack, audioDataToPlanar } = await (globalThis as unknown as Loader).__load("/web/playback/audioDecode.ts");
      const bytes = new Uint8Array(await (await fetch("/__files/tone.mp4")).arrayBuffer());
      const file = { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
      const sum = (parts: Float32Array[]) => parts.reduce((n, p) => n + p.reduce((a, v) => a + Math.abs(v), 0), 0);
      const plain: Float32Array[] = [];
      await decodeAudioTrack(file, (d: AudioData) => (plain.push(audioDataToPlanar(d)), d.close()), { piece: 16 });
      const paused: Float32Array[] = [];
      let calls = 0;
      let release: () => void = () => undefined;
      const held = new Promise<void>((r) => (release = r));
      const decoding = decodeAudioTrack(file, (d: AudioData) => (paused.push(audioDataToPlanar(d)), d.close()), {
        piece: 16,
        pause: () => (++calls === 3 ? held : Promise.resolve()),
      });
      let done = false;
      void decoding.then(() => (done = true));
      while (calls < 3 && !done) await new Promise((r) => setTimeout(r, 10));
      const atPause = paused.length;
      await new Promise((r) => setTimeout(r, 300));
      const afterWait = paused.length;
      release();
      await decoding;
      return { atPause, afterWait, chunks: [plain.length, paused.length], sums: [sum(plain), sum(paused)], calls };
    });
    expect(got.atPause).toBeGreaterThan(0);
    expect(got.afterWait).toBe(got.atPause);
    expect(got.chunks[1]).toBe(got.chunks[0]);
    expect(got.sums[1]).toBeCloseTo(got.sums[0], 3);
    expect(got.calls).toBeGreaterThan(3);
  });
});

describe("compositor in Chromium", () => {
  it("draws graded, half-opaque layers over black as the reference computes them, for every mix of grade steps", async () => {
    const colour: [number, number, number] = [0.6, 0.4, 0.2];
    // Each step alone, none, and all together: a layer's shader carries only
    // the steps its grade needs, so each must give the full grade's colour.
    const grades = [
      null,
      { exposure: 0.5 },
      { temperature: 30 },
      { tint: -20 },
      { contrast: 1.2 },
      { saturation: 0.7 },
      { exposure: -0.4, saturation: 0 },
      { exposure: 0.5, contrast: 1.2, saturation: 0.7, temperature: 30, tint: -20 },
    ];
    const result = await b.page.evaluate(
      async ({ colour, grades }) => {
        const { Compositor } = await (globalThis as unknown as Loader).__load("/web/playback/compositor.ts");
        const src = new OffscreenCanvas(64, 36);
        const sctx = src.getContext("2d")!;
        sctx.fillStyle = `rgb(${colour.map((c) => Math.round(c * 255)).join(",")})`;
        sctx.fillRect(0, 0, 64, 36);
        const bitmap = src.transferToImageBitmap();
        const canvas = new OffscreenCanvas(1, 1);
        const c = new Compositor(canvas);
        c.resize(64, 36);
        c.render([], { fit: "letterbox" });
        const empty = [...c.readPixels().slice(0, 4)];
        const centres: number[][] = [];
        // Twice over, so a program made for one grade is reused for the next layers.
        for (const color of [...grades, ...grades]) {
          c.render([{ frame: bitmap, width: 64, height: 36, rotation: 0, opacity: 0.5, color, transform: null }], { fit: "letterbox" });
          const px = c.readPixels();
          centres.push([...px.slice((18 * 64 + 32) * 4, (18 * 64 + 32) * 4 + 4)]);
        }
        // A 4K layer on this canvas is drawn through mipmaps; one of the canvas size is not.
        const mip = [c.needsMipmaps({ width: 3840, height: 2160 }), c.needsMipmaps({ width: 64, height: 36 })];
        c.dispose();
        // A monitor's grade, in one affine step, in mediump and in 32-bit floats.
        for (const options of [{ foldGrade: true }, { foldGrade: true, highp: true }]) {
          const f = new Compositor(new OffscreenCanvas(1, 1), options);
          f.resize(64, 36);
          for (const color of grades) {
            f.render([{ frame: bitmap, width: 64, height: 36, rotation: 0, opacity: 0.5, color, transform: null }], { fit: "letterbox" });
            const px = f.readPixels();
            centres.push([...px.slice((18 * 64 + 32) * 4, (18 * 64 + 32) * 4 + 4)]);
          }
          f.dispose();
        }
        return { empty, centres, mip };
      },
      { colour, grades },
    );
    expect(result.empty).toEqual([0, 0, 0, 255]);
    const quantised = colour.map((c) => Math.round(c * 255) / 255) as [number, number, number];
    [...grades, ...grades, ...grades, ...grades].forEach((grade, k) => {
      const want = gradePixel(quantised, grade, 0.5)
        .slice(0, 3)
        .map((v) => v * 255);
      result.centres[k]
        .slice(0, 3)
        .forEach((v, i) => expect(Math.abs(v - want[i]), `${JSON.stringify(grade)} channel ${i}`).toBeLessThanOrEqual(2));
    });
    expect(result.mip).toEqual([true, false]);
  });

  it("draws a video frame's planes as RGB, planar and interleaved alike", async () => {
    const got = await b.page.evaluate(async () => {
      const { Compositor } = await (globalThis as unknown as Loader).__load("/web/playback/compositor.ts");
      // Limited-range BT.709 red: Y 63, U 102, V 240.
      const planes = {
        I420: [...new Array(256).fill(63), ...new Array(64).fill(102), ...new Array(64).fill(240)],
        NV12: [...new Array(256).fill(63), ...Array.from({ length: 128 }, (_, i) => (i % 2 ? 240 : 102))],
      };
      const out: Record<string, number[]> = {};
      for (const [format, bytes] of Object.entries(planes)) {
        const frame = new VideoFrame(new Uint8Array(bytes), {
          format: format as VideoPixelFormat,
          codedWidth: 16,
          codedHeight: 16,
          timestamp: 0,
          colorSpace: { matrix: "bt709", fullRange: false, primaries: "bt709", transfer: "bt709" },
        });
        const c = new Compositor(new OffscreenCanvas(1, 1));
        c.resize(16, 16);
        const layer = { frame, width: 16, height: 16, rotation: 0, opacity: 1, color: null };
        await c.prepare([layer]);
        c.render([layer], { fit: "letterbox" });
        out[format] = [...c.readPixels().slice((8 * 16 + 8) * 4, (8 * 16 + 8) * 4 + 3)];
        c.dispose();
        frame.close();
      }
      return out;
    });
    for (const rgb of [got.I420, got.NV12])
      [255, 0, 0].forEach((v, i) => expect(Math.abs(rgb[i] - v), `channel ${i}`).toBeLessThanOrEqual(3));
  });

  it("draws a monitor without multisampling and everything else with it", async () => {
    const got = await b.page.evaluate(async () => {
      const { monitorCompositor } = await (globalThis as unknown as Loader).__load("/web/playback/player.ts");
      const { Compositor } = await (globalThis as unknown as Loader).__load("/web/playback/compositor.ts");
      const monitor = document.createElement("canvas");
      const other = document.createElement("canvas");
      monitorCompositor(monitor).dispose();
      new Compositor(other).dispose();
      return [monitor, other].map((c) => (c.getContext("webgl2") as WebGL2RenderingContext).getContextAttributes()!.antialias);
    });
    expect(got).toEqual([false, true]);
  });

  it("smooths a rotated layer's edges without multisampling", async () => {
    const partial = await b.page.evaluate(async () => {
      const { Compositor } = await (globalThis as unknown as Loader).__load("/web/playback/compositor.ts");
      const src = new OffscreenCanvas(40, 40);
      const sctx = src.getContext("2d")!;
      sctx.fillStyle = "#fff";
      sctx.fillRect(0, 0, 40, 40);
      const c = new Compositor(new OffscreenCanvas(1, 1), { antialias: false });
      c.resize(80, 80);
      const layer = { frame: src.transferToImageBitmap(), width: 40, height: 40, rotation: 0, opacity: 1, color: null };
      const count = (rotation: number) => {
        c.render([{ ...layer, transform: { fit: "letterbox", rotation } }], { fit: "letterbox" });
        const px = c.readPixels();
        let n = 0;
        for (let i = 0; i < px.length; i += 4) if (px[i] > 24 && px[i] < 232) n++;
        return n;
      };
      const counts = [count(0), count(30)];
      // Upright, with its edges off the pixel grid (19.25 … 60.75).
      c.render([{ ...layer, transform: { fit: "letterbox", scaleX: 41.5 / 80, scaleY: 41.5 / 80 } }], { fit: "letterbox" });
      const px = c.readPixels();
      const row = (y: number) => [18, 19, 20, 40, 60, 61].map((x) => px[(y * 80 + x) * 4]);
      c.dispose();
      return { counts, row: row(40) };
    });
    // A square at 30° has about 170 edge pixels; aliased, none would be grey.
    expect(partial.counts[0]).toBe(0);
    expect(partial.counts[1]).toBeGreaterThan(80);
    // The pixels the edges cut are three quarters covered, the rest whole or untouched.
    const [outside, left, inside, centre, right, beyond] = partial.row;
    expect([outside, inside, centre, beyond]).toEqual([0, 255, 255, 0]);
    for (const cut of [left, right]) expect(Math.abs(cut - 191)).toBeLessThanOrEqual(8);
  });

  it("letterboxes a layer without a transform and leaves black outside it", async () => {
    const rows = await b.page.evaluate(async () => {
      const { Compositor } = await (globalThis as unknown as Loader).__load("/web/playback/compositor.ts");
      const src = new OffscreenCanvas(40, 40);
      const sctx = src.getContext("2d")!;
      sctx.fillStyle = "#fff";
      sctx.fillRect(0, 0, 40, 40);
      const c = new Compositor(new OffscreenCanvas(1, 1));
      c.resize(80, 40);
      c.render([{ frame: src.transferToImageBitmap(), width: 40, height: 40, rotation: 0, opacity: 1, color: null }], { fit: "letterbox" });
      const px = c.readPixels();
      const at = (x: number) => px[(20 * 80 + x) * 4];
      return [at(5), at(40), at(75)];
    });
    expect(rows).toEqual([0, 255, 0]);
  });
});
