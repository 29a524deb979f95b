// The drawing surfaces of the in-page exports and the orientation probe.
import { loseCanvasContext } from "../playback/compositor";
import { createCompositor, exportCanvas, type CompositorLike, type ExportCanvas } from "./compositor";

export interface ExportSurface {
  canvas: ExportCanvas;
  compositor: CompositorLike;
  /** Hands the surface back; a kept one waits for the next export. */
  release(): void;
}

interface KeptSurface {
  canvas: ExportCanvas;
  compositor: CompositorLike;
  busy: boolean;
}

// One surface per way up, kept for the page's life: a context made and
// dropped per export leaves each to the collector, which tears it down at a
// moment of its own, and a software GL driver does not survive every such
// moment. A second export while one runs gets a surface of its own, let go
// of at its end.
const kept = new Map<boolean, KeptSurface>();

function sized(canvas: ExportCanvas, width: number, height: number): void {
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
}

// A kept surface waits at the smallest size, so its drawing buffer does not
// hold the last export's picture size meanwhile.
function rest(kept: KeptSurface): void {
  kept.compositor.releaseFrames?.();
  sized(kept.canvas, 1, 1);
  kept.busy = false;
}

function letGo(canvas: ExportCanvas, compositor: CompositorLike): void {
  compositor.dispose();
  loseCanvasContext(canvas);
}

/** A drawing surface of width × height for one export (or one probe); `release` it when done. */
export async function exportSurface(width: number, height: number, options: { flipY?: boolean } = {}): Promise<ExportSurface> {
  const flipY = options.flipY ?? false;
  const own = kept.get(flipY);
  if (own && !own.busy && !own.compositor.contextLost?.()) {
    own.busy = true;
    sized(own.canvas, width, height);
    return {
      canvas: own.canvas,
      compositor: own.compositor,
      release: () => rest(own),
    };
  }
  const canvas = exportCanvas(width, height);
  const compositor = await createCompositor(canvas, { flipY });
  if (own?.busy) return { canvas, compositor, release: () => letGo(canvas, compositor) };
  if (own) letGo(own.canvas, own.compositor);
  const fresh: KeptSurface = { canvas, compositor, busy: true };
  kept.set(flipY, fresh);
  return {
    canvas,
    compositor,
    release: () => rest(fresh),
  };
}
