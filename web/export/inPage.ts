// The page's own renderers: every frame through the compositor the monitors
// use, sound through the mixer, bytes assembled in memory.
import { formatOf, type Fit } from "../model";
import { layerPlacement } from "../model/displayBox";
import { normalizeTransform } from "../model/transform";
import { gradeUniforms } from "../playback/grade";
import { layerDraws, videoLayersAt } from "../playback/layers";
import { encodeWav } from "../playback/pcm";
import { canvasFramesUpsideDown } from "./canvasOrientation";
import { canvasBlob, checkDrawn, type CompositeLayer, type CompositorLike, type FrameSourceLike } from "./compositor";
import { exportSurface } from "./exportSurface";
import { EXPORT_CANCELLED } from "./fileNames";
import { AAC_DEFAULT_BITRATE, createH264Mp4Writer, encodeAac } from "./h264Writer";
import { mixTimelineAudio } from "./mix";
import { throwIfCancelled } from "./runExport";
import type { ExportContext, StillContext, StillResult } from "./types";

export { mixTimelineAudio } from "./mix";

const PROGRESS_EVERY = 12;
/** How far ahead of the frame being drawn the export asks its sources to decode. */
export const DECODE_AHEAD = 12;

type LayerContext = Pick<ExportContext, "doc" | "pool" | "sources" | "rotationOf" | "deliverable">;

/**
 * The compositor's layers of one timeline frame, bottom first; `release` lets
 * go of their images once drawn. With `ahead`, each source also starts
 * decoding that many frames further on, so the next pictures are ready.
 */
export async function compositeFrameLayers(ctx: LayerContext, frame: number, ahead = 0): Promise<CompositeLayer[] & { release(): void }> {
  const pinned: [FrameSourceLike, TexImageSource][] = [];
  const out = Object.assign([] as CompositeLayer[], {
    release() {
      for (const [source, image] of pinned.splice(0)) source.release(image);
    },
  });
  try {
    for (const draw of layerDraws(videoLayersAt(ctx.doc, ctx.pool, frame, ctx.deliverable))) {
      const { layer } = draw;
      const source = (await ctx.sources.get(layer.mediaId)) as FrameSourceLike | null;
      if (!source) continue;
      const at = Math.min(Math.max(0, layer.sourceFrame), Math.max(0, source.totalFrames - 1));
      const dir = layer.reversed ? -1 : 1;
      const image = await source.getFrame(at, { dir, pin: true });
      if (ahead > 0) {
        const next = Math.min(Math.max(0, at + ahead * dir), Math.max(0, source.totalFrames - 1));
        if (next !== at) source.getFrame(next, { dir, prefetch: true }).catch(() => undefined);
      }
      if (!image) continue;
      pinned.push([source, image]);
      out.push({
        frame: image,
        width: source.width,
        height: source.height,
        rotation: ctx.rotationOf(layer.mediaId),
        opacity: draw.opacity,
        color: layer.color,
        transform: layer.transform,
      });
    }
  } catch (error) {
    out.release();
    throw error;
  }
  return out;
}

const NEAR = 1e-9;

/**
 * The decoded frame itself when the picture is exactly that frame: one layer
 * at full opacity with a neutral grade, placed 1:1 over the whole output and
 * uncropped, as a video frame of the output's size. The compositor would
 * only turn it into RGB and back; the encoder takes it as it is. Used only
 * where `passesThroughWhole` holds for the movie.
 */
export function passThroughFrame(layers: readonly CompositeLayer[], width: number, height: number, fit: Fit): VideoFrame | null {
  if (layers.length !== 1) return null;
  const layer = layers[0];
  if (typeof VideoFrame === "undefined" || !(layer.frame instanceof VideoFrame)) return null;
  const frame = layer.frame;
  const visible = frame.visibleRect;
  if (frame.displayWidth !== width || frame.displayHeight !== height) return null;
  if (visible && (visible.x !== 0 || visible.y !== 0 || visible.width !== width || visible.height !== height)) return null;
  return isIdentityLayer(layer, width, height, fit) ? frame : null;
}

/**
 * Whether every frame is one untouched full-frame layer of one and the same
 * medium. Only then do decoded frames go to the encoder as they are: the
 * movie's colour tags come from its first frame, and the encoder turns
 * composed (RGB) pictures into its own YUV, BT.601 in WebKit, so a BT.709
 * shot passed through beside composed ones would show the others shifted.
 */
export function passesThroughWhole(
  ctx: Pick<LayerContext, "doc" | "pool" | "rotationOf" | "deliverable">,
  length: number,
  width: number,
  height: number,
  fit: Fit,
): boolean {
  let media: string | null = null;
  for (let h = 0; h < length; h++) {
    const draws = layerDraws(videoLayersAt(ctx.doc, ctx.pool, h, ctx.deliverable));
    if (draws.length !== 1) return false;
    const { layer, opacity } = draws[0];
    if (media !== null && layer.mediaId !== media) return false;
    media = layer.mediaId;
    const info = ctx.pool.get(layer.mediaId)?.info;
    if (!info) return false;
    const picture = {
      width: info.width,
      height: info.height,
      rotation: ctx.rotationOf(layer.mediaId),
      opacity,
      color: layer.color,
      transform: layer.transform,
    };
    if (!isIdentityLayer(picture, width, height, fit)) return false;
  }
  return true;
}

/** The layer's own rule, apart from the kind of image it holds (pure, for tests). */
export function isIdentityLayer(layer: Omit<CompositeLayer, "frame">, width: number, height: number, fit: Fit): boolean {
  if (layer.opacity !== 1 || layer.width !== width || layer.height !== height) return false;
  const g = gradeUniforms(layer.color);
  if (g.exposure !== 0 || g.contrast !== 1 || g.saturation !== 1 || g.temperature !== 0 || g.tint !== 0) return false;
  const placed = layerPlacement(layer, width, height, normalizeTransform(layer.transform ?? { fit }));
  const identity = [1, 0, 0, 0, 1, 0, 0, 0, 1];
  if (placed.matrix.some((v, i) => Math.abs(v - identity[i]) > NEAR)) return false;
  return placed.uv.every((v, i) => Math.abs(v - [0, 0, 1, 1][i]) <= NEAR);
}

function emptyCheck(length: number): void {
  if (length === 0) throw new Error("the sequence is empty");
}

export async function renderMovie(ctx: ExportContext): Promise<Blob> {
  const { doc } = ctx;
  const format = formatOf(doc, ctx.deliverable);
  const fit: Fit = ctx.fit ?? format.fit;
  const rate = doc.settings.frameRate;
  const fps = rate.num / rate.den;
  const length = doc.durationFrames();
  emptyCheck(length);
  const sampleRate = doc.settings.audioSampleRate;
  const mix = await mixTimelineAudio(ctx, sampleRate, 2, length);
  const direct = passesThroughWhole(ctx, length, format.width, format.height, fit);
  // Drawn bottom side up where the webview's frame of the canvas is, so the movie is upright.
  const surface = await exportSurface(format.width, format.height, { flipY: await canvasFramesUpsideDown() });
  const { canvas } = surface;
  const compositor: CompositorLike = surface.compositor;
  try {
    const writer = await createH264Mp4Writer({
      width: format.width,
      height: format.height,
      fps,
      frameRate: rate,
      audio: mix ? { sampleRate, numberOfChannels: 2 } : null,
      bitrate: ctx.bitrate ?? format.bitrate ?? undefined,
    });
    // The next frame's layers are asked for before this one is drawn, so its
    // decode runs while the picture is composed and read back.
    let next: ReturnType<typeof compositeFrameLayers> | null = compositeFrameLayers(ctx, 0, DECODE_AHEAD);
    try {
      for (let h = 0; h < length; h++) {
        throwIfCancelled(ctx.signal);
        const layers = await next!;
        next = h + 1 < length ? compositeFrameLayers(ctx, h + 1, DECODE_AHEAD) : null;
        next?.catch(() => undefined);
        let frame: VideoFrame;
        try {
          const own = direct ? passThroughFrame(layers, format.width, format.height, fit) : null;
          if (own) frame = new VideoFrame(own, { timestamp: Math.round((h * rate.den * 1_000_000) / rate.num) });
          else {
            await compositor.prepare?.(layers);
            compositor.render(layers, { fit });
            checkDrawn(compositor);
            frame = new VideoFrame(canvas, { timestamp: Math.round((h * rate.den * 1_000_000) / rate.num) });
          }
        } finally {
          layers.release();
        }
        try {
          await writer.addFrame(frame);
        } finally {
          frame.close();
        }
        if (h % PROGRESS_EVERY === 0) ctx.onProgress({ phase: "video", frame: h, totalFrames: length });
      }
    } finally {
      next?.then(
        (layers) => layers.release(),
        () => undefined,
      );
    }
    ctx.onProgress({ phase: "finalizing", frame: length, totalFrames: length });
    return await writer.finish(mix);
  } finally {
    surface.release();
  }
}

export async function renderAudioDeliverable(ctx: ExportContext): Promise<Blob> {
  const format = formatOf(ctx.doc, ctx.deliverable);
  const settings = format.audio ?? { format: "wav" as const, sampleRate: 48000, channels: 2 as const, bitDepth: 24 as const };
  const length = ctx.doc.durationFrames();
  emptyCheck(length);
  const mix = await mixTimelineAudio(ctx, settings.sampleRate, settings.channels, length);
  if (!mix) throw new Error("the sequence has no audible material");
  throwIfCancelled(ctx.signal);
  ctx.onProgress({ phase: "finalizing", frame: length, totalFrames: length });
  if (settings.format === "m4a") return encodeAac(mix, ctx.bitrate ?? format.bitrate ?? AAC_DEFAULT_BITRATE);
  return new Blob([encodeWav(mix, settings.bitDepth) as BlobPart], { type: "audio/wav" });
}

export async function renderStills(ctx: StillContext): Promise<StillResult[]> {
  const format = formatOf(ctx.doc, ctx.deliverable);
  const fit: Fit = ctx.fit ?? format.fit;
  const length = ctx.doc.durationFrames();
  emptyCheck(length);
  if (ctx.frames.length === 0) throw new Error("no frames to freeze");
  const image = ctx.format ?? { type: "image/png" };
  const surface = await exportSurface(format.width, format.height);
  const { canvas, compositor } = surface;
  const out: StillResult[] = [];
  try {
    for (const frame of ctx.frames) {
      if (ctx.signal.aborted) throw new Error(EXPORT_CANCELLED);
      const g = Math.min(Math.max(0, Math.round(frame)), length - 1);
      const layers = await compositeFrameLayers(ctx, g);
      try {
        await compositor.prepare?.(layers);
        compositor.render(layers, { fit });
        checkDrawn(compositor);
      } finally {
        layers.release();
      }
      const blob = await canvasBlob(
        canvas,
        image.quality === undefined ? { type: image.type } : { type: image.type, quality: image.quality },
      );
      out.push({ frame, blob });
      ctx.onProgress(out.length, ctx.frames.length);
    }
  } finally {
    surface.release();
  }
  return out;
}
