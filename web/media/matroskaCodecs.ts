// WebCodecs codec strings of Matroska tracks, from their codec private data and first frames.
import { unsupportedCodecError } from "./codecNames";
import { MATROSKA_LABEL } from "./mediaImportError";
import { gcd, type Rational } from "../model";
import type { MatroskaTrack } from "./matroskaTrack";

const hex2 = (b: number): string => b.toString(16).padStart(2, "0");
const pad2 = (n: number): string => String(n).padStart(2, "0");

export function avcCodecString(priv: Uint8Array | undefined): string {
  if (!priv || priv.length < 4) return "avc1.42001e";
  return "avc1." + hex2(priv[1]) + hex2(priv[2]) + hex2(priv[3]);
}

export function hevcCodecString(priv: Uint8Array | undefined): string {
  if (!priv || priv.length < 13) return "hvc1.1.6.L93.B0";
  const space = priv[1] >> 6;
  const tier = (priv[1] >> 5) & 1;
  const idc = priv[1] & 31;
  const flags = ((priv[2] << 24) | (priv[3] << 16) | (priv[4] << 8) | priv[5]) >>> 0;
  let reversed = 0;
  for (let i = 0; i < 32; i++) if (flags & (1 << i)) reversed |= 1 << (31 - i);
  reversed >>>= 0;
  const constraints = Array.from(priv.subarray(6, 12));
  while (constraints.length && constraints[constraints.length - 1] === 0) constraints.pop();
  return [
    "hvc1",
    ["", "A", "B", "C"][space] + idc,
    reversed.toString(16).toUpperCase(),
    (tier ? "H" : "L") + priv[12],
    ...constraints.map((b) => hex2(b).toUpperCase()),
  ].join(".");
}

export function av1CodecString(priv: Uint8Array | undefined): string {
  if (!priv || priv.length < 3) return "av01.0.04M.08";
  const profile = priv[1] >> 5;
  const level = priv[1] & 31;
  const tier = (priv[2] >> 7) & 1;
  const highBitDepth = (priv[2] >> 6) & 1;
  const twelveBit = (priv[2] >> 5) & 1;
  let depth = highBitDepth ? 10 : 8;
  if (profile === 2 && highBitDepth && twelveBit) depth = 12;
  return `av01.${profile}.${pad2(level)}${tier ? "H" : "M"}.${pad2(depth)}`;
}

/** Profile and bit depth from the uncompressed header of a VP9 key frame. */
export function parseVp9Header(bytes: Uint8Array): { profile: number; depth: number } | null {
  let bit = 0;
  const read = (n: number): number | null => {
    let v = 0;
    for (let i = 0; i < n; i++) {
      const byte = bit >> 3;
      if (byte >= bytes.length) return null;
      v = (v << 1) | ((bytes[byte] >> (7 - (bit & 7))) & 1);
      bit++;
    }
    return v;
  };
  if (read(2) !== 2) return null;
  const low = read(1);
  const high = read(1);
  if (low === null || high === null) return null;
  const profile = high * 2 + low;
  if (profile === 3 && read(1) !== 0) return null;
  if (read(1) !== 0) return null; // show_existing_frame
  if (read(1) !== 0) return null; // frame_type: key frame only
  if (read(2) === null) return null; // show_frame, error_resilient_mode
  if (read(24) !== 0x498342) return null;
  let depth = 8;
  if (profile >= 2) {
    const tenOrTwelve = read(1);
    if (tenOrTwelve === null) return null;
    depth = tenOrTwelve ? 12 : 10;
  }
  return { profile, depth };
}

// VP9 levels: [level, max luma picture size, max luma sample rate].
const VP9_LEVELS: ReadonlyArray<readonly [number, number, number]> = [
  [10, 36864, 829440],
  [11, 73728, 2764800],
  [20, 122880, 4608000],
  [21, 245760, 9216000],
  [30, 552960, 20736000],
  [31, 983040, 36864000],
  [40, 2228224, 83558400],
  [41, 2228224, 160432128],
  [50, 8912896, 311951360],
  [51, 8912896, 588251136],
  [52, 8912896, 1176502272],
  [60, 35651584, 1176502272],
  [61, 35651584, 2353004544],
  [62, 35651584, 4706009088],
];

export function vp9Level(width: number, height: number, fps: number): number {
  const picture = Math.max(1, width * height);
  const rate = picture * Math.max(1, fps);
  for (const [level, maxPicture, maxRate] of VP9_LEVELS) {
    if (maxPicture >= picture && maxRate >= rate) return level;
  }
  return 62;
}

export interface CodecChoice {
  codec: string;
  description?: Uint8Array;
}

const withDescription = (codec: string, priv: Uint8Array | undefined): CodecChoice => (priv ? { codec, description: priv } : { codec });

export function matroskaVideoCodec(track: MatroskaTrack, keyFrame: Uint8Array | null, fps: number): CodecChoice {
  switch (track.codecId) {
    case "V_VP8":
      return { codec: "vp8" };
    case "V_VP9": {
      const header = keyFrame ? parseVp9Header(keyFrame) : null;
      const profile = header?.profile ?? 0;
      const depth = header?.depth ?? 8;
      return { codec: `vp09.${pad2(profile)}.${pad2(vp9Level(track.width, track.height, fps))}.${pad2(depth)}` };
    }
    case "V_AV1":
      return withDescription(av1CodecString(track.codecPrivate), track.codecPrivate);
    case "V_MPEG4/ISO/AVC":
      return withDescription(avcCodecString(track.codecPrivate), track.codecPrivate);
    case "V_MPEGH/ISO/HEVC":
      return withDescription(hevcCodecString(track.codecPrivate), track.codecPrivate);
    default:
      throw unsupportedCodecError(MATROSKA_LABEL, "video", track.codecId);
  }
}

export function matroskaAudioCodec(track: MatroskaTrack): CodecChoice {
  const priv = track.codecPrivate;
  switch (track.codecId) {
    case "A_OPUS":
      return withDescription("opus", priv);
    case "A_VORBIS":
      return withDescription("vorbis", priv);
    case "A_AAC": {
      const objectType = priv && priv.length > 0 ? priv[0] >> 3 : 2;
      return withDescription(`mp4a.40.${objectType || 2}`, priv);
    }
    case "A_MPEG/L3":
      return { codec: "mp3" };
    case "A_FLAC":
      return withDescription("flac", priv);
    default:
      throw unsupportedCodecError(MATROSKA_LABEL, "audio", track.codecId);
  }
}

export function matroskaPixelAspect(track: MatroskaTrack): Rational {
  const { width, height, displayWidth, displayHeight } = track;
  if (track.displayUnit === 4 || width <= 0 || height <= 0 || displayWidth <= 0 || displayHeight <= 0) {
    return { num: 1, den: 1 };
  }
  const num = displayWidth * height;
  const den = displayHeight * width;
  const g = gcd(num, den);
  return { num: num / g, den: den / g };
}

export function rateFromDefaultDuration(defaultDurationNs: number | undefined): Rational | null {
  if (!defaultDurationNs) return null;
  const g = gcd(1_000_000_000, defaultDurationNs);
  return { num: 1_000_000_000 / g, den: defaultDurationNs / g };
}
