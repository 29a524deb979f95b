// Reference pictures from ffmpeg and how far a shown picture is from one.
import { readFrame } from "./media";

/**
 * ffmpeg's RGB picture of frame n at w × h: stretched to it, or with `fit`
 * fitted inside it and letterboxed, as a monitor shows a picture of another shape.
 */
export function ffmpegFrame(path: string, n: number, w: number, h: number, options: { fit?: boolean } = {}): Uint8Array {
  const scale = options.fit
    ? `scale=w=${w}:h=${h}:force_original_aspect_ratio=decrease:flags=bilinear:in_color_matrix=bt709:out_range=full,pad=${w}:${h}:(ow-iw)/2:(oh-ih)/2:black`
    : `scale=${w}:${h}:in_color_matrix=bt709:out_range=full:flags=bilinear`;
  return readFrame(path, n, { filter: scale });
}

/** Mean absolute difference per channel of two pictures of the same size. */
export function meanDiff(a: Uint8Array, b: Uint8Array): number {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}
