// Test-only: small media files made with Debian's ffmpeg, cached in the temp
// directory by a digest of their recipe, and what ffprobe says of them.
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { lacedOpusFile, type Lacing } from "./matroskaWriter";
import { MemorySource } from "./memorySource";

export { MemorySource };

const run = promisify(execFile);
const FFMPEG = "/usr/bin/ffmpeg";
const FFPROBE = "/usr/bin/ffprobe";
const DIR = join(tmpdir(), "splicewright-media-fixtures");

const VIDEO = (rate: string, seconds = 1): string[] => ["-f", "lavfi", "-i", `testsrc2=size=160x90:rate=${rate}:duration=${seconds}`];
const AUDIO = (seconds = 1): string[] => ["-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${seconds}`];
const X264 = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-threads", "1"];
const AAC = ["-c:a", "aac", "-b:a", "64k"];
const BITEXACT = ["-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact"];

/** ffmpeg arguments between the inputs and the output file, by fixture name. */
export const FIXTURES = {
  "h264-aac-front.mp4": [...VIDEO("25", 2), ...AUDIO(2), ...X264, ...AAC, "-movflags", "+faststart"],
  "h264-aac-end.mp4": [...VIDEO("25", 2), ...AUDIO(2), ...X264, ...AAC],
  // B-frames: composition offsets and an edit list in MP4, reordered block times in Matroska.
  "h264-bframes.mp4": [...VIDEO("25"), "-c:v", "libx264", "-preset", "fast", "-bf", "2", "-pix_fmt", "yuv420p", "-threads", "1"],
  "h264-bframes.mkv": [...VIDEO("25"), "-c:v", "libx264", "-preset", "fast", "-bf", "2", "-pix_fmt", "yuv420p", "-threads", "1"],
  "vfr.mp4": [...VIDEO("30", 2), "-vf", "select='lt(mod(n\\,10)\\,9)'", "-fps_mode", "vfr", ...X264],
  "r23976.mp4": [...VIDEO("24000/1001"), ...X264],
  "r2997.mp4": [...VIDEO("30000/1001"), ...X264],
  "r5994.mp4": [...VIDEO("60000/1001"), ...X264],
  "r25.mp4": [...VIDEO("25"), ...X264],
  // This ffmpeg writes no rotation of its own; the track header is turned afterwards.
  "rotated.mp4": [...VIDEO("25"), ...X264],
  "anamorphic.mp4": [...VIDEO("25"), "-vf", "setsar=4/3", ...X264],
  "timecode-df.mov": [...VIDEO("30000/1001"), ...X264, "-timecode", "00:59:59;28"],
  "timecode-ndf.mov": [...VIDEO("25"), ...X264, "-timecode", "10:00:00:00"],
  "fragmented.mp4": [...VIDEO("25", 2), ...AUDIO(2), ...X264, ...AAC, "-g", "10", "-movflags", "frag_keyframe+empty_moov"],
  "fragmented-sidx.mp4": [...VIDEO("25", 2), ...AUDIO(2), ...X264, ...AAC, "-g", "10", "-f", "mp4", "-movflags", "dash+global_sidx"],
  "h264-pcm.mov": [...VIDEO("25"), ...AUDIO(), ...X264, "-c:a", "pcm_s16le"],
  "audio-only.m4a": [...AUDIO(), ...AAC],
  "vp9-opus.webm": [
    ...VIDEO("25"),
    ...AUDIO(),
    "-c:v",
    "libvpx-vp9",
    "-deadline",
    "realtime",
    "-cpu-used",
    "8",
    "-threads",
    "1",
    "-b:v",
    "200k",
    "-c:a",
    "libopus",
    "-b:a",
    "48k",
  ],
  "opus-only.webm": [...AUDIO(), "-c:a", "libopus", "-b:a", "48k"],
  "h264-aac.mkv": [...VIDEO("25"), ...AUDIO(), ...X264, ...AAC],
  "hevc.mkv": [...VIDEO("25"), "-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=none", "-threads", "1"],
  "anamorphic.mkv": [...VIDEO("25"), "-vf", "setsar=4/3", ...X264],
  // Unknown Segment size from the muxer; the Cluster sizes are made unknown afterwards.
  "live.mkv": [...VIDEO("25", 2), ...AUDIO(2), ...X264, ...AAC, "-live", "1", "-cluster_time_limit", "400"],
  "opus-vbr.webm": [...AUDIO(), "-c:a", "libopus", "-b:a", "128k"],
  "opus-cbr.webm": [...AUDIO(), "-c:a", "libopus", "-b:a", "96k", "-vbr", "off"],
} as const satisfies Record<string, readonly string[]>;

/** Byte edits made after ffmpeg, for what this ffmpeg cannot write itself. */
const POST: Partial<Record<keyof typeof FIXTURES, (bytes: Uint8Array) => void>> = {
  "rotated.mp4": (bytes) => rotateFirstTrackHeader(bytes),
  "live.mkv": (bytes) => makeClusterSizesUnknown(bytes),
};

function indexOf(bytes: Uint8Array, pattern: readonly number[], from = 0): number {
  outer: for (let i = from; i <= bytes.length - pattern.length; i++) {
    for (let j = 0; j < pattern.length; j++) if (bytes[i + j] !== pattern[j]) continue outer;
    return i;
  }
  return -1;
}

/** Writes a 90° matrix into the first tkhd box (the video track of these fixtures). */
function rotateFirstTrackHeader(bytes: Uint8Array): void {
  const type = indexOf(bytes, [0x74, 0x6b, 0x68, 0x64]); // "tkhd"
  if (type < 0) throw new Error("no tkhd");
  const version = bytes[type + 4];
  const matrixAt = type + 4 + 4 + (version === 1 ? 32 : 20) + 8 + 8;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const m = [0, 0x10000, 0, -0x10000, 0, 0, 90 << 16, 0, 0x40000000];
  m.forEach((v, i) => view.setInt32(matrixAt + 4 * i, v));
}

/** Turns every Cluster size into the "unknown" size of the same length, keeping all offsets. */
function makeClusterSizesUnknown(bytes: Uint8Array): void {
  let at = 0;
  let count = 0;
  for (;;) {
    at = indexOf(bytes, [0x1f, 0x43, 0xb6, 0x75], at);
    if (at < 0) break;
    const first = bytes[at + 4];
    let len = 1;
    while (len <= 8 && (first & (0x80 >> (len - 1))) === 0) len++;
    bytes[at + 4] = (0xff >> (len - 1)) & 0xff;
    for (let i = 1; i < len; i++) bytes[at + 4 + i] = 0xff;
    at += 8;
    count++;
  }
  if (count < 2) throw new Error("expected several clusters");
}

export type FixtureName = keyof typeof FIXTURES;

/** The folder fixtures are cached in. */
export function fixtureDir(): string {
  mkdirSync(DIR, { recursive: true });
  return DIR;
}

function recipeDigest(args: readonly string[], post: unknown): string {
  return createHash("sha256")
    .update(JSON.stringify(args) + String(post))
    .digest("hex")
    .slice(0, 12);
}

/** Makes (or reuses) a fixture and returns its path. */
export async function fixturePath(name: FixtureName): Promise<string> {
  const args = FIXTURES[name];
  mkdirSync(DIR, { recursive: true });
  const dot = name.lastIndexOf(".");
  const path = join(DIR, `${name.slice(0, dot)}-${recipeDigest(args, POST[name])}${name.slice(dot)}`);
  if (existsSync(path)) return path;
  // Workers may race for the same fixture: write aside, then rename into place.
  const temp = `${path}.${process.pid}.${Math.random().toString(36).slice(2)}${name.slice(dot)}`;
  await run(FFMPEG, ["-hide_banner", "-loglevel", "error", "-y", ...args, ...BITEXACT, temp]);
  const post = POST[name];
  if (post) {
    const bytes = new Uint8Array(readFileSync(temp));
    post(bytes);
    writeFileSync(temp, bytes);
  }
  renameSync(temp, path);
  return path;
}

export async function makeFixtures(names: readonly FixtureName[]): Promise<Record<string, string>> {
  const paths = await Promise.all(names.map((n) => fixturePath(n)));
  return Object.fromEntries(names.map((n, i) => [n, paths[i]]));
}

export interface FfprobePacket {
  codec_type: "video" | "audio";
  stream_index: number;
  pts?: number;
  pts_time?: string;
  dts?: number;
  size: string;
  pos?: string;
  flags: string;
  data?: string;
}

export interface FfprobeStream {
  index: number;
  codec_type: string;
  codec_name: string;
  codec_tag_string?: string;
  profile?: string;
  level?: number;
  width?: number;
  height?: number;
  sample_aspect_ratio?: string;
  r_frame_rate?: string;
  avg_frame_rate?: string;
  time_base: string;
  nb_frames?: string;
  sample_rate?: string;
  channels?: number;
  pix_fmt?: string;
  extradata?: string;
  tags?: Record<string, string>;
  side_data_list?: Array<Record<string, unknown>>;
}

export interface FfprobeReport {
  streams: FfprobeStream[];
  packets: FfprobePacket[];
  format: { duration?: string; format_name: string; tags?: Record<string, string> };
}

/** ffprobe's report of a fixture, kept beside it (fixtures never change under their name). */
export async function ffprobe(path: string): Promise<FfprobeReport> {
  const cached = `${path}.ffprobe.json`;
  if (existsSync(cached)) return JSON.parse(readFileSync(cached, "utf8")) as FfprobeReport;
  const { stdout } = await run(
    FFPROBE,
    ["-v", "error", "-of", "json", "-show_streams", "-show_format", "-show_packets", "-show_data", path],
    { maxBuffer: 64 * 1024 * 1024 },
  );
  const temp = `${cached}.${process.pid}.${Math.random().toString(36).slice(2)}`;
  writeFileSync(temp, stdout);
  renameSync(temp, cached);
  return JSON.parse(stdout) as FfprobeReport;
}

/** The bytes of ffprobe's hex dump ("00000000: 0164 001e ...  .d.."). */
export function hexDumpBytes(dump: string | undefined): Uint8Array | undefined {
  if (!dump) return undefined;
  const out: number[] = [];
  for (const line of dump.split("\n")) {
    const m = /^[0-9a-f]{8}: ((?:[0-9a-f]{2,4} ?)+)/.exec(line.trim());
    if (!m) continue;
    for (const group of m[1].trim().split(" ")) {
      for (let i = 0; i < group.length; i += 2) out.push(parseInt(group.slice(i, i + 2), 16));
    }
  }
  return new Uint8Array(out);
}

export function fileSource(path: string): MemorySource {
  return new MemorySource(new Uint8Array(readFileSync(path)));
}

/** A Matroska file with laced Opus blocks, built from the frames ffprobe reports of an ffmpeg WebM. */
export async function lacedFixture(lacing: Lacing): Promise<string> {
  const from = await fixturePath(lacing === "fixed" ? "opus-cbr.webm" : "opus-vbr.webm");
  const path = join(DIR, `laced-${lacing}-${recipeDigest([from], lacedOpusFile)}.mkv`);
  if (existsSync(path)) return path;
  const report = await ffprobe(from);
  const frames = report.packets.map((p) => hexDumpBytes(p.data) ?? new Uint8Array(0));
  const temp = `${path}.${process.pid}.${Math.random().toString(36).slice(2)}.mkv`;
  writeFileSync(temp, lacedOpusFile(frames, lacing, 4));
  renameSync(temp, path);
  return path;
}
