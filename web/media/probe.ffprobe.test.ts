// Every probe result against ffprobe's own report of the same file.
import { beforeAll, describe, expect, test } from "vitest";
import { demuxFile } from "./demux";
import type { SampleEntry } from "./demuxTypes";
import { probeMedia } from "./probeMedia";
import { readSamples } from "./readSamples";
import {
  FIXTURES,
  ffprobe,
  fileSource,
  fixturePath,
  hexDumpBytes,
  lacedFixture,
  type FfprobePacket,
  type FfprobeReport,
  type FfprobeStream,
  type FixtureName,
} from "./testing/fixtures";

const NAMES = Object.keys(FIXTURES) as FixtureName[];
const LACED = ["xiph", "ebml", "fixed"] as const;

interface Case {
  name: string;
  path: string;
  report: FfprobeReport;
}
const cases = new Map<string, Case>();

beforeAll(async () => {
  const entries = await Promise.all([
    ...NAMES.map(async (name) => ({ name, path: await fixturePath(name) })),
    ...LACED.map(async (l) => ({ name: `laced-${l}.mkv`, path: await lacedFixture(l) })),
  ]);
  await Promise.all(entries.map(async (e) => cases.set(e.name, { ...e, report: await ffprobe(e.path) })));
});

const ratio = (text: string): { num: number; den: number } => {
  const [num, den] = text.split(/[/:]/).map(Number);
  return { num, den };
};

const hex2 = (b: number): string => b.toString(16).padStart(2, "0");

/**
 * ffmpeg shifts Matroska times back by the track's CodecDelay (Opus pre-skip);
 * the reader keeps the block times as written. Read the element straight from the bytes.
 */
function codecDelayMs(path: string): number {
  const bytes = fileSource(path).bytes;
  for (let i = 0; i + 3 < bytes.length; i++) {
    if (bytes[i] === 0x56 && bytes[i + 1] === 0xaa && bytes[i + 2] >= 0x81 && bytes[i + 2] <= 0x88) {
      let ns = 0;
      for (let k = 0; k < bytes[i + 2] - 0x80; k++) ns = ns * 256 + bytes[i + 3 + k];
      return Math.round(ns / 1e6);
    }
  }
  return 0;
}

/** Sizes, key flags, presentation times and the bytes themselves, sample by sample. */
async function expectSamplesMatch(c: Case, samples: SampleEntry[], stream: FfprobeStream): Promise<void> {
  const packets: FfprobePacket[] = c.report.packets.filter((p) => p.stream_index === stream.index);
  expect(samples.length).toBe(packets.length);
  const tb = ratio(stream.time_base);
  const isMp4 = c.report.format.format_name.includes("mp4");
  const shiftUs = c.report.format.format_name.includes("matroska") && stream.codec_name === "opus" ? codecDelayMs(c.path) * 1000 : 0;
  const src = fileSource(c.path);
  const bytes = await readSamples(src, samples);
  samples.forEach((s, i) => {
    const p = packets[i];
    expect(s.size, `size of sample ${i}`).toBe(Number(p.size));
    expect(s.isSync, `key flag of sample ${i}`).toBe(p.flags.startsWith("K"));
    expect(Math.abs(s.ctsUs - shiftUs - ((p.pts ?? NaN) * tb.num * 1e6) / tb.den), `time of sample ${i}`).toBeLessThan(1);
    expect(Buffer.compare(bytes[i], hexDumpBytes(p.data) ?? new Uint8Array(0)), `bytes of sample ${i}`).toBe(0);
    // Matroska stores no decode times; MP4 does, and both sides shift them by the same edit.
    if (isMp4) expect(Math.abs(s.dtsUs - ((p.dts ?? NaN) * tb.num * 1e6) / tb.den), `decode time of sample ${i}`).toBeLessThan(1);
  });
}

function expectedCodec(stream: FfprobeStream): string | RegExp {
  const extra = hexDumpBytes(stream.extradata);
  switch (stream.codec_name) {
    case "h264":
      return `avc1.${hex2(extra![1])}${hex2(extra![2])}${hex2(extra![3])}`;
    case "hevc":
      return new RegExp(`^hvc1\\.1\\.6\\.L${stream.level}(\\.|$)`);
    case "vp9":
      return `vp09.0${/\d/.exec(stream.profile ?? "")![0]}.10.${stream.pix_fmt === "yuv420p" ? "08" : "10"}`;
    case "aac":
      return stream.profile === "LC" ? "mp4a.40.2" : "mp4a.40.5";
    case "opus":
      return "opus";
    case "pcm_s16le":
      return stream.codec_tag_string ?? "";
    default:
      throw new Error(`no expectation for ${stream.codec_name}`);
  }
}

describe.each([...NAMES, ...LACED.map((l) => `laced-${l}.mkv`)])("%s matches ffprobe", (name) => {
  test("tracks, samples, rates, sizes and codec strings", async () => {
    const c = cases.get(name)!;
    const demux = await demuxFile(fileSource(c.path));
    const probed = await probeMedia(fileSource(c.path), { now: () => new Date(0) });
    const videoStreams = c.report.streams.filter((s) => s.codec_type === "video");
    const audioStreams = c.report.streams.filter((s) => s.codec_type === "audio");
    expect(demux.videoTrackCount).toBe(videoStreams.length);
    expect(demux.audioTrackCount).toBe(audioStreams.length);
    const media = probed.media;

    const vs = videoStreams[0];
    if (vs) {
      const video = demux.video!;
      expect([video.codedWidth, video.codedHeight]).toEqual([vs.width, vs.height]);
      expect([media.width, media.height]).toEqual([vs.width, vs.height]);
      expect(video.codec).toMatch(expectedCodec(vs));
      expect(media.codec).toBe(video.codec);
      const extra = hexDumpBytes(vs.extradata);
      if (vs.codec_name !== "vp9") expect(video.description && Buffer.compare(video.description, extra!)).toBe(0);
      await expectSamplesMatch(c, video.samples, vs);
      expect(media.nbFrames).toBe(video.samples.length);
      if (vs.nb_frames) expect(media.nbFrames).toBe(Number(vs.nb_frames));
      const sar = vs.sample_aspect_ratio && vs.sample_aspect_ratio !== "0:1" ? ratio(vs.sample_aspect_ratio) : { num: 1, den: 1 };
      expect(probed.pixelAspect).toEqual(sar);
      const displayMatrix = vs.side_data_list?.find((d) => "rotation" in d);
      const rotation = displayMatrix ? ((-Number(displayMatrix.rotation) % 360) + 360) % 360 : 0;
      expect(probed.rotation).toBe(rotation);
      // ffprobe's base rate is the rate of the finest step; an average off it means a variable rate.
      const base = ratio(vs.r_frame_rate!);
      const avg = ratio(vs.avg_frame_rate!);
      const variable = base.num * avg.den !== avg.num * base.den;
      expect(media.frameRate).toEqual(base);
      expect(media.isVfr).toBe(variable);
      expect(probed.ptsTable).toEqual(variable ? video.ptsSeconds : null);
      if (name === "vfr.mp4") expect(variable).toBe(true);
    } else {
      expect(demux.video).toBeNull();
      expect(media).toMatchObject({ hasVideo: false, width: 0, height: 0, nbFrames: null, frameRate: { num: 24, den: 1 } });
      expect(media.codec).toBeUndefined();
    }

    const as = audioStreams[0];
    if (as) {
      const audio = demux.audio!;
      expect(media.hasAudio).toBe(true);
      expect(audio.codec).toMatch(expectedCodec(as));
      expect([audio.sampleRate, audio.numberOfChannels]).toEqual([Number(as.sample_rate), as.channels]);
      // The decoder's configuration is the stream's extradata (AAC's AudioSpecificConfig in MP4 too).
      const extradata = as.codec_name.startsWith("pcm_") ? undefined : hexDumpBytes(as.extradata);
      if (extradata) expect(audio.description && Buffer.compare(audio.description, extradata)).toBe(0);
      else expect(audio.description).toBeUndefined();
      if (as.codec_name.startsWith("pcm_")) {
        // The sample table lists every PCM frame; ffmpeg groups them into packets. Same bytes either way.
        const packets = c.report.packets.filter((p) => p.stream_index === as.index);
        const ours = Buffer.concat(await readSamples(fileSource(c.path), audio.samples));
        expect(Buffer.compare(ours, Buffer.concat(packets.map((p) => hexDumpBytes(p.data)!)))).toBe(0);
      } else {
        await expectSamplesMatch(c, audio.samples, as);
      }
    } else {
      expect(media.hasAudio).toBe(false);
    }

    const tcStream = c.report.streams.find((s) => s.tags?.timecode);
    expect(media.startTimecode).toBe(tcStream?.tags?.timecode ?? null);

    if (c.report.format.duration && name !== "live.mkv") {
      expect(Math.abs(media.durationSec - Number(c.report.format.duration))).toBeLessThan(0.0006);
    }
  });
});
