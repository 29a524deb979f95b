// The playback compositor and frame sources as the export uses them.
import { Compositor, type CompositeLayer } from "../playback/compositor";

export type { CompositeLayer };

export interface FrameSourceLike {
  width: number;
  height: number;
  totalFrames: number;
  getFrame(frame: number, options?: { dir?: number; pin?: boolean; prefetch?: boolean }): Promise<TexImageSource | null>;
  /** Lets go of an image asked for with `pin`. */
  release(image: TexImageSource): void;
}

export type CompositorLike = Pick<Compositor, "render" | "dispose"> &
  Partial<Pick<Compositor, "prepare" | "contextLost" | "releaseFrames">>;

export const CONTEXT_LOST = "the picture could not be drawn: the graphics context was lost";

export type ExportCanvas = HTMLCanvasElement | OffscreenCanvas;

// The compositor's context, made here first so it is single-sampled: on a
// software renderer 4× multisampling of a 1080p picture costs a quarter of
// an export's frame, and the shader smooths the layers' edges without it.
export const EXPORT_GL_OPTIONS = { alpha: false, desynchronized: true, antialias: false };

/** An OffscreenCanvas where it can draw with WebGL2; WebKit's cannot on the page's thread, so a detached canvas element there. */
export function exportCanvas(width: number, height: number): ExportCanvas {
  if (typeof OffscreenCanvas !== "undefined") {
    const offscreen = new OffscreenCanvas(width, height);
    if (typeof document === "undefined" || offscreen.getContext("webgl2", EXPORT_GL_OPTIONS)) return offscreen;
  }
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  canvas.getContext("webgl2", EXPORT_GL_OPTIONS);
  return canvas;
}

export function canvasBlob(canvas: ExportCanvas, options: ImageEncodeOptions): Promise<Blob> {
  if ("convertToBlob" in canvas) return canvas.convertToBlob(options);
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("the frame could not be encoded"))), options.type, options.quality),
  );
}

/** `flipY` draws the picture bottom side up, for a webview whose frames of a canvas come out that way. */
export async function createCompositor(canvas: ExportCanvas, options: { flipY?: boolean } = {}): Promise<CompositorLike> {
  return new Compositor(canvas, { antialias: false, ...options });
}

/** Fails once the compositor's context is gone: its canvas then holds no picture of the frame. */
export function checkDrawn(compositor: CompositorLike): void {
  if (compositor.contextLost?.()) throw new Error(CONTEXT_LOST);
}
