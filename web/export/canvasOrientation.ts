// Which way up the encoder sees a video frame made of a WebGL canvas. The
// canvas shows its picture upright everywhere, but WebKitGTK's frame of it
// holds the drawing buffer's rows as GL stores them, bottom row first, so a
// movie encoded from it comes out upside down; Chromium's frame is upright.
// A tiny picture through the encoder and back tells which this webview does.
import { reportError } from "../telemetry/reportError";
import { EXPORT_GL_OPTIONS } from "./compositor";
import { exportSurface } from "./exportSurface";
import { browserPlatform, primeCodecs, type EncoderPlatform } from "./h264Writer";

const SIZE = 64;
const PROBE_CODEC = "avc1.42E01E";

let answer: Promise<boolean> | null = null;

/**
 * True when a video frame of a WebGL canvas reaches the encoder upside down.
 * Asked once per page life; a probe that cannot run answers false (upright),
 * and is reported.
 */
export function canvasFramesUpsideDown(platform: EncoderPlatform = browserPlatform()): Promise<boolean> {
  answer ??= probe(platform).catch((error: unknown) => {
    reportError(error, { operation: "webcodecs.encode.orientation-probe" });
    return false;
  });
  return answer;
}

/** The top half white, the bottom half black, drawn in GL's own coordinates (y up). */
function drawProbe(canvas: HTMLCanvasElement | OffscreenCanvas): void {
  const gl = canvas.getContext("webgl2", EXPORT_GL_OPTIONS) as WebGL2RenderingContext | null;
  if (!gl) throw new Error("WebGL2 is required for the program monitor");
  gl.viewport(0, 0, SIZE, SIZE);
  gl.enable(gl.SCISSOR_TEST);
  gl.scissor(0, 0, SIZE, SIZE);
  gl.clearColor(0, 0, 0, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.scissor(0, SIZE / 2, SIZE, SIZE / 2);
  gl.clearColor(1, 1, 1, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.disable(gl.SCISSOR_TEST);
}

async function probe(platform: EncoderPlatform): Promise<boolean> {
  await primeCodecs(platform);
  // The stills' own surface: the probe makes no context of its own.
  const surface = await exportSurface(SIZE, SIZE);
  const { canvas } = surface;
  drawProbe(canvas);
  const chunks: [EncodedVideoChunk, EncodedVideoChunkMetadata | undefined][] = [];
  let failure: unknown = null;
  const encoder = new platform.VideoEncoder({ output: (c, m) => chunks.push([c, m]), error: (e) => void (failure = e) });
  const decoded: VideoFrame[] = [];
  const decoder = new platform.VideoDecoder!({ output: (f) => decoded.push(f), error: (e) => void (failure = e) });
  try {
    encoder.configure({ codec: PROBE_CODEC, width: SIZE, height: SIZE, framerate: 30, bitrate: 1_000_000, avc: { format: "avc" } });
    const frame = new platform.VideoFrame(canvas, { timestamp: 0 });
    encoder.encode(frame, { keyFrame: true });
    frame.close();
    await encoder.flush();
    if (failure) throw failure;
    const config = chunks[0]?.[1]?.decoderConfig;
    if (!config) throw new Error("the orientation probe got no encoded frame");
    decoder.configure(config);
    for (const [chunk] of chunks) decoder.decode(chunk);
    await decoder.flush();
    if (failure) throw failure;
    const picture = decoded[0];
    if (!picture) throw new Error("the orientation probe got no decoded frame");
    // The first plane is luma (I420, NV12) or a colour channel (RGB kinds): bright on top means upright.
    const bytes = new Uint8Array(picture.allocationSize());
    const [plane] = await picture.copyTo(bytes);
    const pixel = picture.format?.startsWith("RG") || picture.format?.startsWith("BG") ? 4 : 1;
    const at = (row: number) => bytes[plane.offset + row * plane.stride + (SIZE / 2) * pixel];
    return at(SIZE / 8) < at(SIZE - 1 - SIZE / 8);
  } finally {
    for (const f of decoded) f.close();
    for (const codec of [encoder, decoder]) if (codec.state !== "closed") codec.close();
    surface.release();
  }
}
