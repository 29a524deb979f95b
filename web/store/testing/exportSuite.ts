// The store's in-page export on the real decoder, compositor and encoder, in
// whichever browser page it is given (Chromium in the browser suite, the
// program's own webview in the e2e suite): a shot scaled up 200 % keeps the
// detail of its full-size source.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { rgba, type ModulePage } from "../../export/testing/inPageSuite";
import { meanAbsDiff } from "../../playback/testing/chromium";
import { makeClip } from "../../../e2e/testing/media";

type Loader = { __load(path: string): Promise<any> };
// The source is twice the output size, so at 200 % the output shows its centre at one pixel per pixel.
const SW = 640;
const SH = 360;
const W = 320;
const H = 180;
const FRAMES = 30;
const MIDDLE = 15;

/**
 * Exports the master through the store's export members; `limitToOutput`
 * makes every source manager keep frames at the output size, as a monitor's does.
 */
async function exportMaster(b: ModulePage, limitToOutput: boolean): Promise<Buffer> {
  const data = await b.evaluate(
    async ({ SW, SH, W, H, FRAMES, limitToOutput }) => {
      const load = (globalThis as unknown as Loader).__load;
      const { SourceManager } = await load("/web/playback/sourceManager.ts");
      const { MediaPool } = await load("/web/model/index.ts");
      const { IDENTITY_TRANSFORM } = await load("/web/model/transform.ts");
      const { parseTimeline } = await load("/web/ops/testing/notation.ts");
      const { createExportMembers } = await load("/web/store/exports.ts");
      const bytes = new Uint8Array(await (await fetch("/__files/big.mp4")).arrayBuffer());
      const file = { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
      const doc = parseTimeline(`V1: A0-${FRAMES}#c`);
      doc.settings = { ...doc.settings, frameRate: { num: 30, den: 1 }, width: W, height: H };
      doc.clips[0].transform = { ...IDENTITY_TRANSFORM, scaleX: 2, scaleY: 2 };
      const pool = new MediaPool();
      pool.add({
        id: "c",
        info: {
          durationSec: FRAMES / 30,
          hasVideo: true,
          hasAudio: false,
          width: SW,
          height: SH,
          frameRate: { num: 30, den: 1 },
          isVfr: false,
          nbFrames: FRAMES,
        },
        ptsTable: null,
      });
      let written: Uint8Array | null = null;
      const members = createExportMembers({
        doc: () => doc,
        pool,
        pcm: { load: async () => null, peek: () => null, clear: () => undefined },
        native: {
          saveFilePath: async () => "/out/master.mp4",
          writeFileBytes: async (_path: string, out: Uint8Array) => void (written = out),
        },
        sequenceName: () => "scaled",
        previewDeliverableId: () => null,
        playhead: () => 0,
        rotationOf: () => 0,
        open: async () => file,
        createSourceManager: (deps: unknown, options: object) =>
          new SourceManager(deps, limitToOutput ? { ...options, previewLimit: () => ({ width: W, height: H }) } : options),
      });
      await members.exportMovie(null);
      if (!written) throw new Error("nothing was written");
      const out = written as Uint8Array;
      let text = "";
      for (let i = 0; i < out.length; i += 8192) text += String.fromCharCode(...out.subarray(i, i + 8192));
      return btoa(text);
    },
    { SW, SH, W, H, FRAMES, limitToOutput },
  );
  return Buffer.from(data, "base64");
}

/** Mean squared Laplacian of the luma: how much fine detail a picture holds. */
function detail(px: Uint8Array, w: number, h: number): number {
  const luma = (x: number, y: number) => {
    const i = (y * w + x) * 4;
    return 0.2126 * px[i] + 0.7152 * px[i + 1] + 0.0722 * px[i + 2];
  };
  let sum = 0;
  for (let y = 1; y < h - 1; y++) {
    for (let x = 1; x < w - 1; x++) {
      const l = 4 * luma(x, y) - luma(x - 1, y) - luma(x + 1, y) - luma(x, y - 1) - luma(x, y + 1);
      sum += l * l;
    }
  }
  return sum / ((w - 2) * (h - 2));
}

export function storeExportSuite(where: string, open: (files: Record<string, string>) => Promise<ModulePage>): void {
  let dir = "";
  let clip = "";
  let b: ModulePage;

  describe(`the store's in-page export in ${where}`, () => {
    beforeAll(async () => {
      dir = mkdtempSync(join(tmpdir(), "sw-store-export-"));
      clip = join(dir, "big.mp4");
      makeClip(clip, {
        width: SW,
        height: SH,
        rate: 30,
        seconds: FRAMES / 30,
        convertBt709: true,
        preset: "fast",
        crf: 12,
        gop: 30,
        threads: 1,
      });
      // The webview's page may wait its turn for the development server's port.
      b = await open({ "big.mp4": clip });
    }, 900_000);
    afterAll(async () => {
      await b?.close();
      if (dir) rmSync(dir, { recursive: true, force: true });
    });

    it("decodes a shot scaled 200 % at its full size: the source's own pixels, sharper than from output-size frames", async () => {
      const full = join(dir, "full.mp4");
      const soft = join(dir, "soft.mp4");
      writeFileSync(full, await exportMaster(b, false));
      writeFileSync(soft, await exportMaster(b, true));
      // At 200 % the output is the source's centre crop, one pixel per pixel.
      const want = rgba(clip, MIDDLE, `crop=${W}:${H}:${(SW - W) / 2}:${(SH - H) / 2},`);
      const sharp = rgba(full, MIDDLE);
      const blurred = rgba(soft, MIDDLE);
      // What remains is the compositor's YUV → RGB against ffmpeg's and the
      // encode's loss (about 2 here); the neighbouring frame would be over 4.
      // testsrc2 is mostly flat, so the soft copy's mean is only a little worse
      // (about 3): its loss shows in the detail, about a tenth of the sharp one's.
      const sharpDiff = meanAbsDiff(sharp, want);
      expect(sharpDiff).toBeLessThan(4);
      expect(meanAbsDiff(blurred, want)).toBeGreaterThan(sharpDiff);
      const [dSharp, dSoft, dWant] = [detail(sharp, W, H), detail(blurred, W, H), detail(want, W, H)];
      expect(dSharp).toBeGreaterThan(dSoft * 3);
      expect(dSharp).toBeGreaterThan(dWant * 0.8);
    }, 300_000);
  });
}
