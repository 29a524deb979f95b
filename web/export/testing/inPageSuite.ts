// The page's own movie and still export on real decoders, the WebGL2
// compositor and the H.264 encoder, in whichever browser page it is given:
// Chromium in the browser suite, the program's own webview in the e2e suite
// (where pictures once came out upside down while Chromium's were upright).
// The files are checked with ffprobe and ffmpeg.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PNG } from "pngjs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { meanAbsDiff } from "../../playback/testing/chromium";
import { makeClip, readFrame } from "../../../e2e/testing/media";

type Loader = { __load(path: string): Promise<any> };

/** A page that imports the repository's modules through `window.__load` and serves files under /__files/. */
export interface ModulePage {
  evaluate<A, R>(fn: (arg: A) => R | Promise<R>, arg: A): Promise<R>;
  close(): Promise<void>;
}

const W = 320;
const H = 180;

type Inject = "none" | "context-lost" | "encoder-error";
interface RunArgs {
  kind: "movie" | "still";
  frames: number[];
  W: number;
  H: number;
  size: { w: number; h: number };
  inject: Inject;
}
interface RunResult {
  texts: string[];
  progress: string[];
  error: string | null;
}

// Runs in the page: one of the renderers over a 60-frame cut of the clip,
// optionally with the GL context or the encoder failing part way.
async function renderPage({ kind, frames, W, H, size, inject }: RunArgs): Promise<RunResult> {
  const load = (globalThis as unknown as Loader).__load;
  const { SourceManager } = await load("/web/playback/sourceManager.ts");
  const { MediaPool } = await load("/web/model/index.ts");
  const { parseTimeline } = await load("/web/ops/testing/notation.ts");
  const inPage = await load("/web/export/inPage.ts");
  const bytes = new Uint8Array(await (await fetch("/__files/clip.mp4")).arrayBuffer());
  const file = { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
  const doc = parseTimeline("V1: A0-60@15#c");
  doc.settings = { ...doc.settings, frameRate: { num: 30000, den: 1001 }, width: size.w, height: size.h };
  const pool = new MediaPool();
  pool.add({
    id: "c",
    info: {
      durationSec: 3,
      hasVideo: true,
      hasAudio: false,
      width: W,
      height: H,
      frameRate: { num: 30000, den: 1001 },
      isVfr: false,
      nbFrames: 90,
    },
    ptsTable: null,
  });
  const g = globalThis as unknown as Record<string, unknown>;
  const drawArrays = WebGL2RenderingContext.prototype.drawArrays;
  const Encoder = g.VideoEncoder as typeof VideoEncoder;
  let draws = 0;
  if (inject === "context-lost") {
    // The webview takes the context away after 20 layers.
    WebGL2RenderingContext.prototype.drawArrays = function (this: WebGL2RenderingContext, ...a: [number, number, number]) {
      drawArrays.apply(this, a);
      if (++draws === 20) this.getExtension("WEBGL_lose_context")?.loseContext();
    };
  }
  if (inject === "encoder-error") {
    // The movie's encoder fails at its 20th frame, as a webview's does: closed, then its error callback.
    g.VideoEncoder = class extends Encoder {
      private fail: (e: DOMException) => void;
      private width = 0;
      private count = 0;
      constructor(init: VideoEncoderInit) {
        super(init);
        this.fail = init.error;
      }
      configure(config: VideoEncoderConfig) {
        this.width = config.width;
        super.configure(config);
      }
      encode(frame: VideoFrame, options?: VideoEncoderEncodeOptions) {
        if (this.width === size.w && ++this.count === 20) {
          this.close();
          this.fail(new DOMException("the encoder's session failed", "EncodingError"));
          return;
        }
        super.encode(frame, options);
      }
    };
  }
  const sources = new SourceManager({ open: async () => file });
  const progress: string[] = [];
  const ctx = {
    doc,
    pool,
    sources,
    pcm: { load: async () => null },
    rotationOf: () => 0,
    deliverable: null,
    signal: new AbortController().signal,
    onProgress: (p: { phase: string; frame: number } | number) =>
      progress.push(typeof p === "number" ? String(p) : `${p.phase}:${p.frame}`),
    frames,
  };
  let blobs: Blob[] = [];
  let error: string | null = null;
  try {
    blobs = kind === "movie" ? [await inPage.renderMovie(ctx)] : (await inPage.renderStills(ctx)).map((s: { blob: Blob }) => s.blob);
  } catch (e) {
    error = e instanceof Error || e instanceof DOMException ? e.message : String(e);
  } finally {
    sources.dispose();
    WebGL2RenderingContext.prototype.drawArrays = drawArrays;
    g.VideoEncoder = Encoder;
  }
  const texts: string[] = [];
  for (const blob of blobs) {
    const data = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
    texts.push(`${blob.type}|${btoa(text)}`);
  }
  return { texts, progress, error };
}

function probeVideo(path: string) {
  return JSON.parse(
    execFileSync("ffprobe", [
      "-v",
      "error",
      "-select_streams",
      "v",
      "-show_entries",
      "packet=pts_time:stream=width,height,codec_name",
      "-of",
      "json",
      path,
    ]).toString(),
  ) as { packets: { pts_time: string }[]; streams: { width: number; height: number; codec_name: string }[] };
}

/**
 * ffmpeg's RGBA picture of frame n, read by the file's own colour tags: the
 * fixture is tagged BT.709, and each browser's encoder tags what it writes
 * (Chromium BT.709 full range, WebKitGTK BT.601 from composed pictures).
 */
export function rgba(file: string, n: number, filter = ""): Uint8Array {
  return readFrame(file, n, { filter: `${filter}scale=out_range=full`, pixelFormat: "rgba" });
}

/** The in-page export's tests in the page `open` gives, named by `where`. */
export function inPageExportSuite(where: string, open: (files: Record<string, string>) => Promise<ModulePage>): void {
  let dir = "";
  let clip = "";
  let b: ModulePage;

  const run = (args: Omit<RunArgs, "W" | "H">) => b.evaluate(renderPage, { ...args, W, H });

  /** Runs a renderer; answers the file's bytes. */
  async function renderInPage(kind: "movie" | "still", frames: number[] = [], size = { w: W, h: H }): Promise<Buffer[]> {
    const out = await run({ kind, frames, size, inject: "none" });
    expect(out.error).toBeNull();
    if (kind === "movie") expect(out.progress.slice(0, 3)).toEqual(["video:0", "video:12", "video:24"]);
    return out.texts.map((t) => {
      const [type, data] = t.split("|");
      expect(type).toBe(kind === "movie" ? "video/mp4" : "image/png");
      return Buffer.from(data, "base64");
    });
  }

  describe(`in-page export in ${where}`, () => {
    beforeAll(async () => {
      dir = mkdtempSync(join(tmpdir(), "sw-inpage-"));
      clip = join(dir, "clip.mp4");
      makeClip(clip, { width: W, height: H, rate: "30000/1001", seconds: 3, convertBt709: true, preset: "fast", gop: 30, threads: 1 });
      // The webview's page may wait its turn for the development server's port.
      b = await open({ "clip.mp4": clip });
    }, 900_000);
    afterAll(async () => {
      await b?.close();
      if (dir) rmSync(dir, { recursive: true, force: true });
    });

    it("writes an H.264 movie with every frame at the sequence's exact rate and the right pictures", async () => {
      const [movie] = await renderInPage("movie");
      const path = join(dir, "out.mp4");
      writeFileSync(path, movie);
      const probe = probeVideo(path);
      expect(probe.streams).toEqual([{ codec_name: "h264", width: W, height: H }]);
      const times = probe.packets.map((p) => Number(p.pts_time)).sort((x, y) => x - y);
      expect(times).toHaveLength(60);
      times.forEach((t, h) => expect(Math.abs(t - (h * 1001) / 30000)).toBeLessThan(1e-4));
      // Each frame is one untouched full-frame layer, so the decoded frames go to
      // the encoder as they are: only the encode's own loss from the source (a
      // frame off would be over 4), and as near the composed pictures as a
      // composed export (about 3: the compositor's YUV → RGB is not ffmpeg's).
      const composed = await renderInPage("still", [0, 30, 59]);
      [0, 30, 59].forEach((n, i) => {
        expect(meanAbsDiff(rgba(path, n), rgba(clip, n + 15))).toBeLessThan(1.5);
        expect(meanAbsDiff(rgba(path, n), new Uint8Array(PNG.sync.read(composed[i]).data))).toBeLessThan(4);
      });
    }, 300_000);

    it("encodes composed pictures straight from the compositor's canvas, upright", async () => {
      // A smaller output scales the layer, so every frame is drawn by the compositor.
      const size = { w: 256, h: 144 };
      const [movie] = await renderInPage("movie", [], size);
      const path = join(dir, "scaled.mp4");
      writeFileSync(path, movie);
      const probe = probeVideo(path);
      expect(probe.streams).toEqual([{ codec_name: "h264", width: 256, height: 144 }]);
      expect(probe.packets).toHaveLength(60);
      const composed = await renderInPage("still", [0, 30, 59], size);
      [0, 30, 59].forEach((n, i) => {
        const got = rgba(path, n);
        // About 4 here: the encode's loss at this size.
        expect(meanAbsDiff(got, new Uint8Array(PNG.sync.read(composed[i]).data))).toBeLessThan(5);
        // Against the source scaled by ffmpeg: upright about 4, upside down over 20.
        const scaled = `scale=256:144:flags=bilinear,`;
        expect(meanAbsDiff(got, rgba(clip, n + 15, scaled))).toBeLessThan(7);
        expect(meanAbsDiff(got, rgba(clip, n + 15, `${scaled}vflip,`))).toBeGreaterThan(15);
      });
    }, 300_000);

    it.each([
      ["the GL context is lost", "context-lost", "the picture could not be drawn: the graphics context was lost"],
      ["the encoder fails", "encoder-error", "the encoder's session failed"],
    ] as const)(
      "fails a movie, writing nothing, when %s part way",
      async (_, inject, message) => {
        const out = await run({ kind: "movie", frames: [], size: { w: 256, h: 144 }, inject });
        expect(out.error).toBe(message);
        expect(out.texts).toEqual([]);
      },
      300_000,
    );

    it("fails a movie with the mixer's error, before its frames are drawn, when its sound cannot be mixed", async () => {
      const got = await b.evaluate(async () => {
        const load = (globalThis as unknown as Loader).__load;
        const { SourceManager } = await load("/web/playback/sourceManager.ts");
        const { MediaPool } = await load("/web/model/index.ts");
        const { parseTimeline } = await load("/web/ops/testing/notation.ts");
        const inPage = await load("/web/export/inPage.ts");
        const bytes = new Uint8Array(await (await fetch("/__files/clip.mp4")).arrayBuffer());
        const file = { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
        const doc = parseTimeline("V1: A0-60#c; A1: a0-60#c");
        doc.settings = { ...doc.settings, frameRate: { num: 30000, den: 1001 }, width: 320, height: 180 };
        const pool = new MediaPool();
        pool.add({
          id: "c",
          info: {
            durationSec: 3,
            hasVideo: true,
            hasAudio: true,
            width: 320,
            height: 180,
            frameRate: { num: 30000, den: 1001 },
            isVfr: false,
            nbFrames: 90,
          },
          ptsTable: null,
        });
        const sources = new SourceManager({ open: async () => file });
        const progress: string[] = [];
        try {
          await inPage.renderMovie({
            doc,
            pool,
            sources,
            rotationOf: () => 0,
            deliverable: null,
            signal: new AbortController().signal,
            pcm: { load: () => new Promise((_, reject) => setTimeout(() => reject(new Error("the sound could not be decoded")), 50)) },
            onProgress: (p: { phase: string; frame: number }) => progress.push(`${p.phase}:${p.frame}`),
          });
          return { error: null, progress };
        } catch (e) {
          return { error: (e as Error).message, progress };
        } finally {
          sources.dispose();
        }
      }, null);
      expect(got.error).toBe("the sound could not be decoded");
      expect(got.progress).toEqual(["audio:0"]);
    }, 300_000);

    it("freezes stills as PNG pictures of the requested frames, clamped into the sequence", async () => {
      const stills = await renderInPage("still", [10, 500]);
      expect(stills).toHaveLength(2);
      const picture = (png: Buffer) => new Uint8Array(PNG.sync.read(png).data);
      expect(meanAbsDiff(picture(stills[0]), rgba(clip, 25))).toBeLessThan(6);
      expect(meanAbsDiff(picture(stills[1]), rgba(clip, 59 + 15))).toBeLessThan(6);
      expect(meanAbsDiff(picture(stills[0]), rgba(clip, 25, "vflip,"))).toBeGreaterThan(15);
    }, 300_000);
  });
}
