// The playback compositor and frame sources as the export uses them.
import { Compositor, type CompositeLayer } from "../playback/compositor";

export type { CompositeLayer };

export interface FrameSourceLike {
  width: number;
  height: number;
  totalFrames: number;
  getFrame(frame: number, options?: { dir?: number; pin?: boolean }): Promise<TexImageSource | null>;
  /** Lets go of an image asked for with `pin`. */
  release(image: TexImageSource): void;
}

export type CompositorLike = Pick<Compositor, "render" | "dispose">;

export async function createCompositor(canvas: OffscreenCanvas): Promise<CompositorLike> {
  return new Compositor(canvas);
}
