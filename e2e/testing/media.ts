// Test media for the end-to-end, benchmark and browser suites: clips made with
// ffmpeg's own sources, and ffmpeg's decode of their frames and sound to
// compare what the program shows and plays against.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, renameSync } from "node:fs";
import { dirname, extname } from "node:path";

const QUIET = ["-hide_banner", "-loglevel", "error"];
const BT709_TAGS = ["-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"];

export interface ClipSpec {
  width: number;
  height: number;
  /** Frames per second, as ffmpeg reads it ("30000/1001" too). */
  rate: number | string;
  /** The picture: a lavfi video source, testsrc2 by default. */
  pattern?: string;
  /** More of the source's own options, appended to it (":n=1"). */
  patternOptions?: string;
  /** How long both sources run, in seconds. */
  seconds?: number;
  /** Or how many frames are written, and the file's length in seconds. */
  frames?: { count: number; seconds?: number };
  /** A sine tone of this frequency as a second input; none when absent. */
  tone?: number;
  /** The tone's gain. */
  volume?: number;
  /** Encode the tone as AAC: its channel count and bit rate when given. */
  aac?: { channels?: number; bitrate?: string };
  /** A filter graph in place of the plain picture (its output named "[v]"). */
  filterComplex?: string;
  /** Convert the picture to BT.709 before encoding (else it is only tagged). */
  convertBt709?: boolean;
  /** Tag the stream as BT.709. */
  bt709?: boolean;
  /** x264's preset; its own default when absent. */
  preset?: "ultrafast" | "veryfast" | "fast";
  gop?: number;
  /** A key frame every `gop` frames exactly, never at a scene change. */
  fixedGop?: boolean;
  bframes?: number;
  crf?: number;
  threads?: number;
  /** End with the shorter input. */
  shortest?: boolean;
  faststart?: boolean;
  /** The encoded picture's pixel format; yuv420p unless given, or x264's own choice with false. */
  pixelFormat?: string | false;
}

/** ffmpeg's arguments for a clip (without the output file). */
export function clipArgs(spec: ClipSpec): string[] {
  const duration = spec.seconds === undefined ? "" : `:duration=${spec.seconds}`;
  const pattern = spec.pattern ?? "testsrc2";
  const args = [
    ...QUIET,
    "-y",
    "-f",
    "lavfi",
    "-i",
    `${pattern}=size=${spec.width}x${spec.height}:rate=${spec.rate}${duration}${spec.patternOptions ?? ""}`,
  ];
  if (spec.tone !== undefined) args.push("-f", "lavfi", "-i", `sine=frequency=${spec.tone}:sample_rate=48000${duration}`);
  if (spec.frames) args.push("-frames:v", String(spec.frames.count));
  if (spec.frames?.seconds !== undefined) args.push("-t", String(spec.frames.seconds));
  if (spec.filterComplex) {
    args.push("-filter_complex", spec.filterComplex, "-map", "[v]");
    if (spec.tone !== undefined) args.push("-map", "1:a");
  }
  if (spec.convertBt709) args.push("-vf", "scale=out_color_matrix=bt709");
  if (spec.volume !== undefined) args.push("-af", `volume=${spec.volume}`);
  if (spec.convertBt709 || spec.bt709) args.push(...BT709_TAGS);
  args.push("-c:v", "libx264");
  if (spec.preset) args.push("-preset", spec.preset);
  if (spec.crf !== undefined) args.push("-crf", String(spec.crf));
  if (spec.gop !== undefined) args.push("-g", String(spec.gop));
  if (spec.fixedGop) args.push("-keyint_min", String(spec.gop), "-sc_threshold", "0");
  if (spec.bframes !== undefined) args.push("-bf", String(spec.bframes));
  if (spec.pixelFormat !== false) args.push("-pix_fmt", spec.pixelFormat ?? "yuv420p");
  if (spec.aac) {
    args.push("-c:a", "aac");
    if (spec.aac.channels !== undefined) args.push("-ac", String(spec.aac.channels));
    if (spec.aac.bitrate !== undefined) args.push("-b:a", spec.aac.bitrate);
  }
  if (spec.shortest) args.push("-shortest");
  if (spec.faststart) args.push("-movflags", "+faststart");
  if (spec.threads !== undefined) args.push("-threads", String(spec.threads));
  return args;
}

/** Writes the clip to `path` and returns the path. */
export function makeClip(path: string, spec: ClipSpec): string {
  execFileSync("ffmpeg", [...clipArgs(spec), path]);
  return path;
}

/** Writes a file with any other ffmpeg arguments (inputs, codecs) to `path`. */
export function ffmpegWrite(path: string, args: readonly string[]): string {
  execFileSync("ffmpeg", [...QUIET, "-y", ...args, path]);
  return path;
}

/**
 * A file kept between runs (benchmarks' large media): written once through a
 * temporary name, so a run cut short leaves no half file behind.
 */
export function keptFile(path: string, write: (temp: string) => void): string {
  if (existsSync(path)) return path;
  mkdirSync(dirname(path), { recursive: true });
  const temp = `${path}.${process.pid}${extname(path)}`;
  write(temp);
  renameSync(temp, path);
  return path;
}

export interface FrameRead {
  /** The filters after the frame's selection ("scale=…"), without a trailing comma. */
  filter?: string;
  pixelFormat?: "rgb24" | "rgba" | "gray";
}

/** ffmpeg's picture of frame n of a file, as raw pixels. */
export function readFrame(path: string, n: number, read: FrameRead = {}): Uint8Array {
  const filter = read.filter ? `select=eq(n\\,${n}),${read.filter}` : `select=eq(n\\,${n})`;
  return ffmpegRaw(path, ["-vf", filter, "-frames:v", "1", "-pix_fmt", read.pixelFormat ?? "rgb24"]);
}

/** ffmpeg's decode of a file as raw data: its options after the input, before "-f rawvideo -". */
export function ffmpegRaw(path: string, options: readonly string[], format = "rawvideo"): Uint8Array {
  return new Uint8Array(execFileSync("ffmpeg", [...QUIET, "-i", path, ...options, "-f", format, "-"], { maxBuffer: 1 << 30 }));
}

/** ffmpeg's decode of a file's sound as interleaved 32-bit floats. */
export function readSamples(path: string, options: readonly string[] = []): Float32Array {
  const bytes = ffmpegRaw(path, ["-vn", ...options], "f32le");
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
}
