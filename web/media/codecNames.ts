// Which codecs the webview decodes, and the readable names of the others for import errors.
import { MediaImportError } from "./mediaImportError";

export const DECODABLE_VIDEO_FOURCCS: ReadonlySet<string> = new Set([
  "avc1",
  "avc2",
  "avc3",
  "avc4",
  "hvc1",
  "hev1",
  "vp08",
  "vp09",
  "av01",
]);

export const DECODABLE_AUDIO_FOURCCS: ReadonlySet<string> = new Set(["mp4a", "Opus", "opus", "fLaC", "flac", ".mp3", "mp3 "]);

/** Codec id → readable name; an id ending in "*" matches by prefix. Order matters for prefixes. */
export type CodecNameTable = ReadonlyArray<readonly [string, string]>;

export const VIDEO_CODEC_NAMES: CodecNameTable = [
  ["apco", "ProRes 422 Proxy"],
  ["apcs", "ProRes 422 LT"],
  ["apcn", "ProRes 422"],
  ["apch", "ProRes 422 HQ"],
  ["ap4h", "ProRes 4444"],
  ["ap4x", "ProRes 4444 XQ"],
  ["aprn", "ProRes RAW"],
  ["aprh", "ProRes RAW HQ"],
  ["V_PRORES", "ProRes"],
  ["AVdn", "DNxHD/DNxHR"],
  ["AVdh", "DNxHR"],
  ["mp4v", "MPEG-4 Part 2 (DivX/Xvid)"],
  ["V_MPEG4/ISO/ASP", "MPEG-4 Part 2 (DivX/Xvid)"],
  ["V_MPEG4/ISO/SP", "MPEG-4 Part 2"],
  ["V_MPEG4/MS/V3", "Microsoft MPEG-4 v3"],
  ["jpeg", "Motion JPEG"],
  ["dmb1", "Motion JPEG"],
  ["V_MJPEG", "Motion JPEG"],
  ["mjpa", "Motion JPEG A"],
  ["mjpb", "Motion JPEG B"],
  ["mp2v", "MPEG-2"],
  ["m2v1", "MPEG-2"],
  ["V_MPEG2", "MPEG-2"],
  ["V_MPEG1", "MPEG-1"],
  ["hdv*", "HDV (MPEG-2)"],
  ["xdv*", "XDCAM (MPEG-2)"],
  ["dvc*", "DV / DVCPRO"],
  ["dvp*", "DVCPRO"],
  ["dvh*", "DVCPRO HD"],
  ["dv5*", "DVCPRO50"],
  ["V_DV", "DV"],
  ["2vuy", "uncompressed 4:2:2"],
  ["v210", "uncompressed 10-bit 4:2:2"],
  ["v410", "uncompressed 10-bit 4:4:4"],
  ["yuv2", "uncompressed YUV"],
  ["raw ", "uncompressed RGB"],
  ["r210", "uncompressed 10-bit RGB"],
  ["V_UNCOMPRESSED", "uncompressed video"],
  ["rle ", "QuickTime Animation (RLE)"],
  ["cvid", "Cinepak"],
  ["rpza", "Apple Video (RPZA)"],
  ["smc ", "Apple Graphics (SMC)"],
  ["SVQ1", "Sorenson Video 1"],
  ["SVQ3", "Sorenson Video 3"],
  ["ffv1", "FFV1"],
  ["FFV1", "FFV1"],
  ["V_FFV1", "FFV1"],
  ["V_THEORA", "Theora"],
  ["V_MS/VFW/FOURCC", "a VfW-wrapped codec"],
  ["V_QUICKTIME", "a QuickTime-wrapped codec"],
  ["vc-1", "VC-1"],
  ["ovc1", "VC-1"],
  ["WMV*", "Windows Media Video"],
  ["dvhe", "Dolby Vision (HEVC)"],
  ["dvh1", "Dolby Vision (HEVC)"],
  ["vvc1", "H.266/VVC"],
  ["vvi1", "H.266/VVC"],
];

export const AUDIO_CODEC_NAMES: CodecNameTable = [
  ["alac", "Apple Lossless (ALAC)"],
  ["A_ALAC", "Apple Lossless (ALAC)"],
  ["ac-3", "Dolby Digital (AC-3)"],
  ["A_AC3", "Dolby Digital (AC-3)"],
  ["ec-3", "Dolby Digital Plus (E-AC-3)"],
  ["A_EAC3", "Dolby Digital Plus (E-AC-3)"],
  ["mlpa", "Dolby TrueHD"],
  ["A_TRUEHD", "Dolby TrueHD"],
  ["dts*", "DTS"],
  ["A_DTS*", "DTS"],
  ["sowt", "uncompressed PCM"],
  ["twos", "uncompressed PCM"],
  ["lpcm", "uncompressed PCM"],
  ["A_PCM*", "uncompressed PCM"],
  ["in24", "uncompressed 24-bit PCM"],
  ["in32", "uncompressed 32-bit PCM"],
  ["fl32", "uncompressed float PCM"],
  ["fl64", "uncompressed float PCM"],
  ["samr", "AMR"],
  ["A_MS/ACM", "an ACM-wrapped codec"],
  ["A_REAL*", "RealAudio"],
  ["A_TTA1", "True Audio"],
  ["A_WAVPACK4", "WavPack"],
];

/** An exact entry wins, then the first matching prefix entry, else the id itself, trimmed. */
export function codecName(table: CodecNameTable, id: string): string {
  for (const [key, name] of table) if (key === id) return name;
  for (const [key, name] of table) {
    if (key.endsWith("*") && id.startsWith(key.slice(0, -1))) return name;
  }
  return id.trim();
}

export function unsupportedCodecError(container: string, kind: "video" | "audio", id: string): MediaImportError {
  const name = codecName(kind === "video" ? VIDEO_CODEC_NAMES : AUDIO_CODEC_NAMES, id);
  const advice =
    kind === "video"
      ? "Transcode it to H.264/HEVC in an MP4, or VP9/AV1 in a WebM."
      : "Re-wrap the audio as AAC or ALAC in an .m4a, or Opus in a .webm.";
  return new MediaImportError(
    "unsupported-codec",
    container,
    `This ${container} file's ${kind} track is ${name}, which browsers can't decode. ${advice}`,
    name,
  );
}
