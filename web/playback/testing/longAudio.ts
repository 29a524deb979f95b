// Test-only: a two-hour 48 kHz stereo AAC file that stays a few MB on disk:
// 118 minutes of silence, then two minutes of a 15 kHz tone, joined from two
// one-minute encodes without re-encoding. Made once per machine in the temp
// directory.
import { existsSync, mkdirSync, renameSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ffmpegWrite } from "../../../e2e/testing/media";

export const LONG_TONE_HZ = 15_000;
/** Where the tone starts in the file, in seconds. */
const LONG_TONE_FROM_SEC = 118 * 60;
export const LONG_SECONDS = 120 * 60;

export function twoHourToneFile(): string {
  const dir = join(tmpdir(), "splicewright-long-audio");
  const out = join(dir, "two-hours-15k.m4a");
  if (existsSync(out)) return out;
  mkdirSync(dir, { recursive: true });
  // A low bitrate keeps it small; the cutoff keeps the encoder from filtering the tone away.
  const aac = ["-ac", "2", "-c:a", "aac", "-b:a", "24k", "-cutoff", "20000"];
  const silence = join(dir, "silence60.m4a");
  const tone = join(dir, "tone60.m4a");
  ffmpegWrite(silence, ["-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "60", ...aac]);
  ffmpegWrite(tone, ["-f", "lavfi", "-i", `sine=frequency=${LONG_TONE_HZ}:sample_rate=48000:duration=60`, ...aac]);
  const list = join(dir, "list.txt");
  const minutes = (sec: number) => Array<string>(sec / 60);
  const parts = [...minutes(LONG_TONE_FROM_SEC).fill(silence), ...minutes(LONG_SECONDS - LONG_TONE_FROM_SEC).fill(tone)];
  writeFileSync(list, parts.map((p) => `file '${p}'\n`).join(""));
  const temp = `${out}.${process.pid}.m4a`;
  ffmpegWrite(temp, ["-f", "concat", "-safe", "0", "-i", list, "-c", "copy"]);
  renameSync(temp, out);
  return out;
}
