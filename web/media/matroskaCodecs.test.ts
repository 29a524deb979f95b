import { describe, expect, test } from "vitest";
import { MediaImportError } from "./mediaImportError";
import {
  av1CodecString,
  avcCodecString,
  hevcCodecString,
  matroskaAudioCodec,
  matroskaPixelAspect,
  matroskaVideoCodec,
  parseVp9Header,
  rateFromDefaultDuration,
  vp9Level,
} from "./matroskaCodecs";
import { newMatroskaTrack, type MatroskaTrack } from "./matroskaTrack";

const b = (...v: number[]): Uint8Array => new Uint8Array(v);
const track = (over: Partial<MatroskaTrack>): MatroskaTrack => ({ ...newMatroskaTrack(), ...over });

function hevcRecord(byte1: number, flags: number[], constraints: number[], level: number): Uint8Array {
  return b(1, byte1, ...flags, ...constraints, level, 0xf0, 0);
}

/** The first bytes of a VP9 frame: marker 2, profile bits, then the fields parseVp9Header reads. */
function vp9Frame(profile: number, opts: { keyFrame?: boolean; sync?: number; tenOrTwelve?: 0 | 1 } = {}): Uint8Array {
  const bits: number[] = [1, 0, profile & 1, profile >> 1];
  if (profile === 3) bits.push(0);
  bits.push(0, opts.keyFrame === false ? 1 : 0, 1, 0);
  const sync = opts.sync ?? 0x498342;
  for (let i = 23; i >= 0; i--) bits.push((sync >> i) & 1);
  if (profile >= 2) bits.push(opts.tenOrTwelve ?? 0);
  while (bits.length % 8) bits.push(0);
  const out = new Uint8Array(bits.length / 8 + 4);
  bits.forEach((bit, i) => (out[i >> 3] |= bit << (7 - (i & 7))));
  return out;
}

describe("codec strings", () => {
  test.each([
    ["avc High 4.0", avcCodecString(b(1, 0x64, 0x00, 0x28, 0xff)), "avc1.640028"],
    ["avc too short", avcCodecString(b(1, 0x64, 0x00)), "avc1.42001e"],
    ["avc absent", avcCodecString(undefined), "avc1.42001e"],
    ["hevc Main L123", hevcCodecString(hevcRecord(0x01, [0x60, 0, 0, 0], [0x90, 0, 0, 0, 0, 0], 123)), "hvc1.1.6.L123.90"],
    ["hevc tier H, space B", hevcCodecString(hevcRecord(0xa2, [0x20, 0, 0, 0], [0xb0, 0, 0x10, 0, 0, 0], 150)), "hvc1.B2.4.H150.B0.00.10"],
    ["hevc no constraints", hevcCodecString(hevcRecord(0x01, [0x60, 0, 0, 0], [0, 0, 0, 0, 0, 0], 93)), "hvc1.1.6.L93"],
    ["hevc all flags", hevcCodecString(hevcRecord(0x01, [0xff, 0xff, 0xff, 0xff], [0, 0, 0, 0, 0, 0], 93)), "hvc1.1.FFFFFFFF.L93"],
    ["hevc too short", hevcCodecString(b(1, 1, 0x60)), "hvc1.1.6.L93.B0"],
    ["av1 main 4.0", av1CodecString(b(0x81, 0x08, 0x0c)), "av01.0.08M.08"],
    ["av1 high tier 10-bit", av1CodecString(b(0x81, 0x2d, 0xc0)), "av01.1.13H.10"],
    ["av1 profile 2 12-bit", av1CodecString(b(0x81, 0x48, 0x60)), "av01.2.08M.12"],
    ["av1 profile 2 10-bit", av1CodecString(b(0x81, 0x48, 0x40)), "av01.2.08M.10"],
    ["av1 too short", av1CodecString(b(0x81, 0x08)), "av01.0.04M.08"],
  ])("%s", (_label, actual, expected) => {
    expect(actual).toBe(expected);
  });

  test.each([
    [vp9Frame(0), { profile: 0, depth: 8 }],
    [vp9Frame(1), { profile: 1, depth: 8 }],
    [vp9Frame(2, { tenOrTwelve: 0 }), { profile: 2, depth: 10 }],
    [vp9Frame(3, { tenOrTwelve: 1 }), { profile: 3, depth: 12 }],
    [vp9Frame(0, { keyFrame: false }), null],
    [vp9Frame(0, { sync: 0x123456 }), null],
    [b(0x80), null],
    [b(), null],
  ])("parseVp9Header %#", (bytes, result) => {
    expect(parseVp9Header(bytes)).toEqual(result);
  });

  test.each([
    [1920, 1080, 30, 40],
    [160, 90, 25, 10],
    [1920, 1080, 60, 41],
    [3840, 2160, 30, 50],
    [7680, 4320, 120, 62],
    [16000, 16000, 30, 62],
    [0, 0, 0, 10],
  ])("vp9Level(%s, %s, %s) = %s", (w, h, fps, level) => {
    expect(vp9Level(w, h, fps)).toBe(level);
  });

  test("VP9 profile 0, 8-bit, 1080p30 gives vp09.00.40.08; a failed header gives profile 0, 8-bit", () => {
    const t = track({ codecId: "V_VP9", width: 1920, height: 1080 });
    expect(matroskaVideoCodec(t, vp9Frame(0), 30)).toEqual({ codec: "vp09.00.40.08" });
    expect(matroskaVideoCodec(t, vp9Frame(2, { tenOrTwelve: 0 }), 30)).toEqual({ codec: "vp09.02.40.10" });
    expect(matroskaVideoCodec(t, b(1, 2, 3), 30)).toEqual({ codec: "vp09.00.40.08" });
    expect(matroskaVideoCodec(t, null, 30)).toEqual({ codec: "vp09.00.40.08" });
  });

  test.each([
    ["V_VP8", undefined, { codec: "vp8" }],
    ["V_AV1", b(0x81, 0x08, 0x0c), { codec: "av01.0.08M.08", description: b(0x81, 0x08, 0x0c) }],
    ["V_MPEG4/ISO/AVC", b(1, 0x64, 0, 0x28), { codec: "avc1.640028", description: b(1, 0x64, 0, 0x28) }],
    ["V_MPEGH/ISO/HEVC", undefined, { codec: "hvc1.1.6.L93.B0" }],
  ])("video %s", (codecId, codecPrivate, choice) => {
    expect(matroskaVideoCodec(track({ codecId, codecPrivate }), null, 30)).toEqual(choice);
  });

  test.each([
    ["A_OPUS", b(1, 2), { codec: "opus", description: b(1, 2) }],
    ["A_VORBIS", b(2), { codec: "vorbis", description: b(2) }],
    ["A_AAC", b(0x12, 0x10), { codec: "mp4a.40.2", description: b(0x12, 0x10) }],
    ["A_AAC", b(0x2b, 0x92), { codec: "mp4a.40.5", description: b(0x2b, 0x92) }],
    ["A_AAC", b(0x02), { codec: "mp4a.40.2", description: b(0x02) }],
    ["A_AAC", undefined, { codec: "mp4a.40.2" }],
    ["A_MPEG/L3", b(9), { codec: "mp3" }],
    ["A_FLAC", b(3), { codec: "flac", description: b(3) }],
  ])("audio %s %j", (codecId, codecPrivate, choice) => {
    expect(matroskaAudioCodec(track({ codecId, codecPrivate }))).toEqual(choice);
  });

  test.each([
    ["video", "V_THEORA", "Theora"],
    ["video", "V_MPEG4/ISO/ASP", "MPEG-4 Part 2 (DivX/Xvid)"],
    ["video", "V_WHATEVER", "V_WHATEVER"],
    ["audio", "A_AC3", "Dolby Digital (AC-3)"],
    ["audio", "A_PCM/INT/LIT", "uncompressed PCM"],
  ])("unknown %s id %s is refused naming %s", (kind, codecId, name) => {
    const call = (): unknown =>
      kind === "video" ? matroskaVideoCodec(track({ codecId }), null, 30) : matroskaAudioCodec(track({ codecId }));
    try {
      call();
      expect.unreachable();
    } catch (err) {
      expect(err).toBeInstanceOf(MediaImportError);
      expect(err).toMatchObject({ code: "unsupported-codec", container: "Matroska/WebM", codec: name });
    }
  });
});

describe("pixel aspect and declared rate", () => {
  test.each([
    [
      { width: 1440, height: 1080, displayWidth: 1920, displayHeight: 1080 },
      { num: 4, den: 3 },
    ],
    [
      { width: 720, height: 480, displayWidth: 640, displayHeight: 480 },
      { num: 8, den: 9 },
    ],
    [
      { width: 1440, height: 1080, displayWidth: 16, displayHeight: 9, displayUnit: 4 },
      { num: 1, den: 1 },
    ],
    [
      { width: 1440, height: 1080, displayWidth: 0, displayHeight: 1080 },
      { num: 1, den: 1 },
    ],
    [
      { width: 0, height: 0, displayWidth: 0, displayHeight: 0 },
      { num: 1, den: 1 },
    ],
  ])("matroskaPixelAspect %#", (dims, aspect) => {
    expect(matroskaPixelAspect(track(dims))).toEqual(aspect);
  });

  test.each([
    [undefined, null],
    [0, null],
    [40_000_000, { num: 25, den: 1 }],
    [41_708_333, { num: 1_000_000_000, den: 41_708_333 }],
    [33_366_666, { num: 500_000_000, den: 16_683_333 }],
  ])("rateFromDefaultDuration(%s)", (ns, rate) => {
    expect(rateFromDefaultDuration(ns)).toEqual(rate);
  });
});
