import { expect, test } from "vitest";
import { AUDIO_CODEC_NAMES, codecName, unsupportedCodecError, VIDEO_CODEC_NAMES } from "./codecNames";

test("the name tables have every entry", () => {
  expect(VIDEO_CODEC_NAMES).toHaveLength(57);
  expect(AUDIO_CODEC_NAMES).toHaveLength(23);
});

test.each([
  ["video", "apch", "ProRes 422 HQ"],
  ["video", "dvh1", "Dolby Vision (HEVC)"],
  ["video", "dvh5", "DVCPRO HD"],
  ["video", "dvhe", "Dolby Vision (HEVC)"],
  ["video", "hdv6", "HDV (MPEG-2)"],
  ["video", "xdvc", "XDCAM (MPEG-2)"],
  ["video", "dvcp", "DV / DVCPRO"],
  ["video", "WMV3", "Windows Media Video"],
  ["video", "raw ", "uncompressed RGB"],
  ["video", "V_MPEG4/ISO/ASP", "MPEG-4 Part 2 (DivX/Xvid)"],
  ["video", "V_THEORA", "Theora"],
  ["video", "abcd", "abcd"],
  ["video", "  zz ", "zz"],
  ["audio", "A_DTS/EXPRESS", "DTS"],
  ["audio", "dtsc", "DTS"],
  ["audio", "A_PCM/INT/LIT", "uncompressed PCM"],
  ["audio", "A_REAL/COOK", "RealAudio"],
  ["audio", "A_AC3", "Dolby Digital (AC-3)"],
  ["audio", "sowt", "uncompressed PCM"],
  ["audio", "fl64", "uncompressed float PCM"],
  ["audio", "A_WAVPACK4", "WavPack"],
])("%s %j is named %j", (kind, id, name) => {
  expect(codecName(kind === "video" ? VIDEO_CODEC_NAMES : AUDIO_CODEC_NAMES, id)).toBe(name);
});

test("unsupported codec messages", () => {
  const video = unsupportedCodecError("QuickTime/MP4", "video", "apch");
  expect({ code: video.code, container: video.container, codec: video.codec, message: video.message }).toEqual({
    code: "unsupported-codec",
    container: "QuickTime/MP4",
    codec: "ProRes 422 HQ",
    message:
      "This QuickTime/MP4 file's video track is ProRes 422 HQ, which browsers can't decode. Transcode it to H.264/HEVC in an MP4, or VP9/AV1 in a WebM.",
  });
  const audio = unsupportedCodecError("Matroska/WebM", "audio", "A_AC3");
  expect(audio.message).toBe(
    "This Matroska/WebM file's audio track is Dolby Digital (AC-3), which browsers can't decode. Re-wrap the audio as AAC or ALAC in an .m4a, or Opus in a .webm.",
  );
  expect(audio.codec).toBe("Dolby Digital (AC-3)");
});
