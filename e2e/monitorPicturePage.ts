// Page half of e2e/monitorPicture.test.ts: a monitor player on a canvas of the
// page, shown at a CSS size, and the same frame drawn the way an export draws
// it (at the output size), scaled down by averaging to the size the monitor
// draws at. Runs in the program's webview on files served under /__files/.
import { demuxFile } from "../web/media/demux";
import { MediaPool } from "../web/model/mediaPool";
import { SequenceDoc } from "../web/model/sequence";
import { createCompositor, exportCanvas } from "../web/export/compositor";
import type { Compositor, CompositeLayer } from "../web/playback/compositor";
import { monitorCompositor, MonitorPlayer } from "../web/playback/player";
import { SourceManager } from "../web/playback/sourceManager";

export const GRADE = { exposure: 0.3, contrast: 1.1, saturation: 1.2, temperature: 10, tint: 0 };

export interface Picture {
  width: number;
  height: number;
  /** RGBA, bottom row first, as readPixels gives them. */
  pixels: Uint8Array;
}

async function fileOf(name: string) {
  const bytes = new Uint8Array(await (await fetch(`/__files/${name}`)).arrayBuffer());
  return { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
}

/** The mean of each w/W × h/H area of a picture: what it looks like at w × h without aliasing. */
export function averagedDown(p: Picture, w: number, h: number): Picture {
  const out = new Uint8Array(w * h * 4);
  const sx = p.width / w;
  const sy = p.height / h;
  for (let y = 0; y < h; y++) {
    const y0 = y * sy;
    const y1 = y0 + sy;
    for (let x = 0; x < w; x++) {
      const x0 = x * sx;
      const x1 = x0 + sx;
      const sum = [0, 0, 0, 0];
      let area = 0;
      for (let yy = Math.floor(y0); yy < Math.min(p.height, Math.ceil(y1)); yy++) {
        const wy = Math.min(y1, yy + 1) - Math.max(y0, yy);
        for (let xx = Math.floor(x0); xx < Math.min(p.width, Math.ceil(x1)); xx++) {
          const wgt = wy * (Math.min(x1, xx + 1) - Math.max(x0, xx));
          const i = (yy * p.width + xx) * 4;
          for (let c = 0; c < 4; c++) sum[c] += p.pixels[i + c] * wgt;
          area += wgt;
        }
      }
      const o = (y * w + x) * 4;
      for (let c = 0; c < 4; c++) out[o + c] = Math.round(sum[c] / area);
    }
  }
  return { width: w, height: h, pixels: out };
}

/** Mean absolute difference of the colour channels, 0..255. */
export function meanDifference(a: Picture, b: Picture): number {
  if (a.width !== b.width || a.height !== b.height) return Infinity;
  let sum = 0;
  for (let i = 0; i < a.pixels.length; i += 4) {
    for (let c = 0; c < 3; c++) sum += Math.abs(a.pixels[i + c] - b.pixels[i + c]);
  }
  return sum / ((a.pixels.length / 4) * 3);
}

/** Mean difference of horizontally neighbouring pixels' green: how much detail a picture holds. */
export function detail(p: Picture): number {
  let sum = 0;
  for (let y = 0; y < p.height; y++) {
    for (let x = 1; x < p.width; x++) {
      const i = (y * p.width + x) * 4 + 1;
      sum += Math.abs(p.pixels[i] - p.pixels[i - 4]);
    }
  }
  return sum / (p.height * (p.width - 1));
}

/**
 * A graded one-clip sequence of the file at its own size, its monitor on a
 * canvas in the page whose CSS size is `css` (a CSS width, its height from
 * the output's aspect). Resolves once the first picture is drawn.
 */
export async function openMonitor(name: string, css: string, frame: number) {
  const file = await fileOf(name);
  const video = (await demuxFile(file)).video!;
  const output = { width: video.codedWidth, height: video.codedHeight };
  const pool = new MediaPool();
  pool.add({
    id: "m",
    info: {
      durationSec: video.samples.length / 30,
      hasVideo: true,
      hasAudio: false,
      width: output.width,
      height: output.height,
      frameRate: { num: 30, den: 1 },
      isVfr: false,
      nbFrames: video.samples.length,
    },
    ptsTable: null,
  });
  const doc = new SequenceDoc({
    settings: { frameRate: { num: 30, den: 1 }, ...output, startTcFrames: 0, dropFrame: false, audioSampleRate: 48000 },
    clips: [],
  });
  doc.clips.push({
    id: "c",
    trackId: doc.tracksOf("video")[0].id,
    mediaId: "m",
    role: "video",
    recStart: 0,
    recDur: video.samples.length,
    srcIn: 0,
    linkedGroupId: null,
    gainDb: 0,
    opacity: 1,
    color: GRADE,
    transform: null,
    keyframes: null,
    speed: null,
    label: "",
  });
  const sources = new SourceManager({ open: async () => file }, { previewLimit: () => output });
  const canvas = document.createElement("canvas");
  canvas.style.cssText = `display:block;width:${css};aspect-ratio:${output.width}/${output.height}`;
  document.body.style.margin = "0";
  document.body.append(canvas);
  const drawn: Picture[] = [];
  const player = new MonitorPlayer({
    canvas,
    sources,
    getDoc: () => doc,
    getPool: () => pool,
    rotationOf: () => 0,
    onFrame: () => undefined,
    compositorFactory: (c) => {
      const real = monitorCompositor(c as HTMLCanvasElement);
      return {
        resize: (w, h) => real.resize(w, h),
        prepare: (l) => real.prepare(l),
        render: (l, o) => {
          real.render(l, o);
          drawn.push({ width: real.canvas.width, height: real.canvas.height, pixels: real.readPixels() });
        },
        dispose: () => real.dispose(),
      };
    },
  });
  player.seek(frame);

  /** The frame drawn the way an export draws it: at the output size, through the same grade. */
  async function atOutputSize(): Promise<Picture> {
    const source = await sources.get("m");
    const image = await source.getFrame(frame, { pin: true });
    if (!image) throw new Error(`no frame ${frame}`);
    const c = (await createCompositor(exportCanvas(output.width, output.height))) as Compositor;
    try {
      const layer: CompositeLayer = { frame: image, ...output, rotation: 0, opacity: 1, color: GRADE, transform: null };
      await c.prepare([layer]);
      c.render([layer], { fit: "letterbox" });
      return { ...output, pixels: c.readPixels() };
    } finally {
      c.dispose();
      source.release(image);
    }
  }

  return {
    output,
    canvas,
    /** The pictures drawn so far, oldest first. */
    drawn,
    atOutputSize,
    /** The size the canvas is laid out at, in device pixels. */
    shown: () => ({ width: canvas.clientWidth * devicePixelRatio, height: canvas.clientHeight * devicePixelRatio }),
    close() {
      player.dispose();
      sources.dispose();
      canvas.remove();
    },
  };
}
