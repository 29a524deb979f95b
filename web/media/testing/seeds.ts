// Test-only: the small valid files the mutation test and the fuzz runner
// damage, made at test time: ffmpeg's media for the probes, the first bytes
// of refused containers for sniffing, the project's own FCP7 XML for the
// importer's reader.
import { execFile } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { demoFixture, writerInput } from "../../interchange/testing/docs";
import { sequenceToXmeml } from "../../interchange/xmeml";
import { fixtureDir, fixturePath, lacedFixture, type FixtureName } from "./fixtures";
import type { ParseTarget } from "./guard";

export interface Seed {
  name: string;
  target: ParseTarget;
  load(): Promise<Uint8Array>;
}

const file = (name: FixtureName): Seed => ({
  name,
  target: "probe",
  load: async () => new Uint8Array(readFileSync(await fixturePath(name))),
});
const laced = (lacing: "xiph" | "ebml" | "fixed"): Seed => ({
  name: `laced-${lacing}.mkv`,
  target: "probe",
  load: async () => new Uint8Array(readFileSync(await lacedFixture(lacing))),
});

const run = promisify(execFile);
/** The first bytes of a container the page refuses, made by ffmpeg: all that sniffing reads. */
const head = (ext: string, ...args: string[]): Seed => ({
  name: `head.${ext}`,
  target: "sniff",
  load: async () => {
    const out = join(fixtureDir(), `sniff-seed-${process.pid}-${Math.random().toString(36).slice(2)}.${ext}`);
    await run("/usr/bin/ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.2", ...args, out]);
    const bytes = new Uint8Array(readFileSync(out).subarray(0, 1024));
    rmSync(out);
    return bytes;
  },
});
const xml = (target: "premiere" | "resolve"): Seed => ({
  name: `fcp7-${target}.xml`,
  target: "xmeml",
  load: async () => new TextEncoder().encode(sequenceToXmeml(writerInput(demoFixture(), { target })).text),
});

/** The seed files of each parser, by the name of the group. */
export const SEED_GROUPS: Array<[string, Seed[]]> = [
  [
    "MP4 and fragmented MP4",
    (
      [
        "h264-aac-front.mp4",
        "h264-aac-end.mp4",
        "h264-bframes.mp4",
        "vfr.mp4",
        "r23976.mp4",
        "r5994.mp4",
        "rotated.mp4",
        "anamorphic.mp4",
        "audio-only.m4a",
        "fragmented.mp4",
        "fragmented-sidx.mp4",
      ] as const
    ).map(file),
  ],
  ["QuickTime with timecode", (["timecode-df.mov", "timecode-ndf.mov", "h264-pcm.mov"] as const).map(file)],
  [
    "Matroska and WebM",
    [
      ...(["vp9-opus.webm", "opus-only.webm", "h264-aac.mkv", "h264-bframes.mkv", "hevc.mkv", "anamorphic.mkv", "live.mkv"] as const).map(
        file,
      ),
      laced("xiph"),
      laced("ebml"),
      laced("fixed"),
    ],
  ],
  [
    "sniffing",
    [head("wav"), head("ts", "-f", "mpegts"), head("avi"), head("flac"), head("mp3", "-c:a", "libmp3lame"), head("ogg", "-c:a", "libopus")],
  ],
  ["the FCP7 XML importer's reader", [xml("premiere"), xml("resolve")]],
];
