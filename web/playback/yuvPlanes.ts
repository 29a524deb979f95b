// A decoded frame's planes as plain bytes, for upload as single-channel
// textures. The webview converts a VideoFrame handed to texImage2D on the CPU
// (about 150 ms for a 1080p frame here); copying its planes out and turning
// them into RGB in the shader costs a few milliseconds.

export interface YuvPlanes {
  format: "I420" | "I422" | "I444" | "NV12";
  width: number;
  height: number;
  data: Uint8Array;
  layout: PlaneLayout[];
  /** Row-vector matrix (column-major for uniformMatrix3fv) and offsets taking [Y, U, V] to RGB. */
  matrix: Float32Array;
  offset: Float32Array;
}

const PLANAR = new Set(["I420", "I422", "I444", "NV12"]);

/** Luma weights of the matrices a decoder reports. */
const WEIGHTS: Record<string, [number, number]> = {
  bt709: [0.2126, 0.0722],
  bt470bg: [0.299, 0.114],
  smpte170m: [0.299, 0.114],
  "bt2020-ncl": [0.2627, 0.0593],
};

/**
 * The YUV → RGB step for a matrix and range: rgb = M · (yuv − offset).
 * A frame that names no matrix is taken as BT.709 from HD up, BT.601 below.
 */
export function yuvToRgb(
  matrix: string | null | undefined,
  fullRange: boolean,
  height: number,
): { matrix: Float32Array; offset: Float32Array } {
  const [kr, kb] = WEIGHTS[matrix ?? ""] ?? (height >= 720 ? WEIGHTS.bt709 : WEIGHTS.smpte170m);
  const kg = 1 - kr - kb;
  const ys = fullRange ? 1 : 255 / 219;
  const cs = fullRange ? 1 : 255 / 224;
  const rv = cs * 2 * (1 - kr);
  const bu = cs * 2 * (1 - kb);
  const gu = (-cs * 2 * (1 - kb) * kb) / kg;
  const gv = (-cs * 2 * (1 - kr) * kr) / kg;
  // Columns: what Y, U and V each add to (R, G, B).
  return {
    matrix: new Float32Array([ys, ys, ys, 0, gu, bu, rv, gv, 0]),
    offset: new Float32Array([fullRange ? 0 : 16 / 255, 128 / 255, 128 / 255]),
  };
}

/** Sizes of the chroma planes of a format. */
export function chromaSize(format: YuvPlanes["format"], width: number, height: number): { width: number; height: number } {
  if (format === "I444") return { width, height };
  if (format === "I422") return { width: Math.ceil(width / 2), height };
  return { width: Math.ceil(width / 2), height: Math.ceil(height / 2) };
}

function isVideoFrame(image: unknown): image is VideoFrame {
  return typeof VideoFrame !== "undefined" && image instanceof VideoFrame;
}

/**
 * The frame's planes, or null for pictures that are not 8-bit planar video
 * (drawn as they are). `reuse` is taken for the bytes when it is large
 * enough: a fresh 3 MB buffer per frame costs more than the copy itself.
 */
export async function copyYuvPlanes(image: unknown, reuse?: Uint8Array): Promise<YuvPlanes | null> {
  if (!isVideoFrame(image) || !image.format || !PLANAR.has(image.format)) return null;
  const width = image.visibleRect?.width ?? image.displayWidth;
  const height = image.visibleRect?.height ?? image.displayHeight;
  const size = image.allocationSize();
  const data = reuse && reuse.byteLength >= size ? reuse.subarray(0, size) : new Uint8Array(size);
  const layout = await image.copyTo(data);
  const space = image.colorSpace;
  return {
    format: image.format as YuvPlanes["format"],
    width,
    height,
    data,
    layout,
    ...yuvToRgb(space?.matrix, space?.fullRange === true, height),
  };
}

/**
 * I420 planes turned into NV12 in their own buffer: U and V interleaved over
 * the space the two planes held, so the shader reads chroma once per pixel
 * instead of twice (a software renderer's cost grows with every texture
 * read). `scratch` holds the interleaved rows on the way; other formats, and
 * planes laid out otherwise, come back as they are.
 */
export function interleaveChroma(p: YuvPlanes, scratch: Uint8Array): YuvPlanes {
  if (p.format !== "I420") return p;
  const { width: cw, height: ch } = chromaSize(p.format, p.width, p.height);
  const [, u, v] = p.layout;
  const size = cw * ch * 2;
  if (v.offset < u.offset + u.stride * (ch - 1) + cw || u.offset + size > p.data.byteLength || scratch.byteLength < size) return p;
  const out = new Uint16Array(scratch.buffer, scratch.byteOffset, size / 2);
  const { data } = p;
  // Little-endian words: U in the low byte (red), V in the high one (green).
  for (let y = 0, o = 0; y < ch; y++) {
    let a = u.offset + y * u.stride;
    let b = v.offset + y * v.stride;
    for (const end = o + cw; o < end;) out[o++] = data[a++] | (data[b++] << 8);
  }
  data.set(scratch.subarray(0, size), u.offset);
  return { ...p, format: "NV12", layout: [p.layout[0], { offset: u.offset, stride: cw * 2 }] };
}
