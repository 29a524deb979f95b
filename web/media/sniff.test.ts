import { describe, expect, test } from "vitest";
import { MediaImportError } from "./mediaImportError";
import { containerError, describeContainer, sniffContainer, sniffFile } from "./sniff";
import { MemorySource } from "./testing/fixtures";

const ascii = (s: string): number[] => [...s].map((c) => c.charCodeAt(0));
const bytes = (...parts: Array<number[] | string>): Uint8Array =>
  new Uint8Array(parts.flatMap((p) => (typeof p === "string" ? ascii(p) : p)));
const at = (length: number, marks: Record<number, number>): Uint8Array => {
  const b = new Uint8Array(length);
  for (const [i, v] of Object.entries(marks)) b[Number(i)] = v;
  return b;
};

const ADVICE_A = "Transcode it to H.264 in an MP4 (or VP9/AV1 in a WebM) and import that.";
const ADVICE_B = "Import audio as AAC or ALAC inside an .m4a, or Opus inside a .webm.";

describe("sniffContainer", () => {
  const cases: Array<[string, Uint8Array, string]> = [
    ["RIFF AVI", bytes("RIFF", [0, 0, 0, 0], "AVI "), "avi"],
    ["RIFF WAVE", bytes("RIFF", [0, 0, 0, 0], "WAVE"), "wav"],
    ["RIFF WEBP counts as AVI", bytes("RIFF", [0, 0, 0, 0], "WEBP"), "avi"],
    ["RIFF alone", bytes("RIFF"), "avi"],
    ["EBML magic", bytes([0x1a, 0x45, 0xdf, 0xa3]), "matroska"],
    ["ftyp", bytes([0, 0, 0, 0x18], "ftyp"), "iso-bmff"],
    ...["styp", "moov", "moof", "mdat", "free", "skip", "wide", "pnot", "sidx", "uuid"].map((t): [string, Uint8Array, string] => [
      t,
      bytes([0, 0, 0, 8], t),
      "iso-bmff",
    ]),
    ["box type without the 8 bytes", bytes([0, 0, 0], ""), "unknown"],
    ["unlisted box type", bytes([0, 0, 0, 8], "abcd"), "unknown"],
    ["MXF", bytes([0x06, 0x0e, 0x2b, 0x34]), "mxf"],
    ["ASF", bytes([0x30, 0x26, 0xb2, 0x75]), "asf"],
    ["FLV", bytes("FLV", [1]), "flv"],
    ["Ogg", bytes("OggS"), "ogg"],
    ["RealMedia", bytes(".RMF"), "realmedia"],
    ["FLAC", bytes("fLaC"), "flac"],
    ["GIF", bytes("GIF89a"), "gif"],
    ["Y4M", bytes("YUV4MPEG2 W160"), "y4m"],
    ["MPEG-PS pack", bytes([0, 0, 1, 0xba]), "mpeg-ps"],
    ["MPEG-PS sequence", bytes([0, 0, 1, 0xb3]), "mpeg-ps"],
    ["00 00 01 other", bytes([0, 0, 1, 0xb5]), "unknown"],
    ["TS at 188", at(400, { 0: 0x47, 188: 0x47 }), "mpeg-ts"],
    ["M2TS-like at 192", at(400, { 0: 0x47, 192: 0x47 }), "mpeg-ts"],
    ["lone sync byte", at(400, { 0: 0x47 }), "unknown"],
    ["ID3", bytes("ID3", [4]), "mp3"],
    ["AC-3", bytes([0x0b, 0x77]), "ac3"],
    ["DV", bytes([0x1f, 0x07, 0x00]), "dv"],
    ["ADTS", bytes([0xff, 0xf1]), "adts-aac"],
    ["ADTS MPEG-2", bytes([0xff, 0xf9]), "adts-aac"],
    ["MPEG audio frame", bytes([0xff, 0xfb]), "mp3"],
    ["FF without a frame sync", bytes([0xff, 0x12]), "unknown"],
    ["text", bytes("hello world"), "unknown"],
    ["nothing", bytes(), "unknown"],
  ];
  test.each(cases)("%s", (_label, data, kind) => {
    expect(sniffContainer(data)).toBe(kind);
  });
});

describe("refusals", () => {
  const cases: Array<[string, Uint8Array, string, string, string]> = [
    ["empty", bytes(), "empty-file", "empty file", "This file is empty (0 bytes). The file has no bytes — re-copy or re-download it."],
    [
      "300-byte text",
      new Uint8Array(300).fill(0x61),
      "unknown-format",
      "unrecognized file",
      "This isn't a media file we recognize. These bytes don't match any video or audio container we know. Check the file isn't a renamed archive or a partial download.",
    ],
    ["WEBP", bytes("RIFF", [0, 0, 0, 0], "WEBP"), "unsupported-container", "AVI", `AVI files aren't supported yet. ${ADVICE_A}`],
    ["WAV", bytes("RIFF", [0, 0, 0, 0], "WAVE"), "unsupported-container", "WAV", `WAV files aren't supported yet. ${ADVICE_B}`],
    [
      "transport stream",
      at(400, { 0: 0x47, 188: 0x47 }),
      "unsupported-container",
      "MPEG-TS",
      `MPEG-TS files aren't supported yet. Camera-card and broadcast streams need remuxing first. ${ADVICE_A}`,
    ],
    [
      "program stream",
      bytes([0, 0, 1, 0xba]),
      "unsupported-container",
      "MPEG program stream",
      `MPEG program stream files aren't supported yet. ${ADVICE_A}`,
    ],
    ["FLV", bytes("FLV"), "unsupported-container", "FLV", `FLV files aren't supported yet. ${ADVICE_A}`],
    ["ASF", bytes([0x30, 0x26, 0xb2, 0x75]), "unsupported-container", "ASF/WMV", `ASF/WMV files aren't supported yet. ${ADVICE_A}`],
    [
      "MXF",
      bytes([0x06, 0x0e, 0x2b, 0x34]),
      "unsupported-container",
      "MXF",
      `MXF files aren't supported yet. MXF is an Avid/broadcast container we can't read yet. ${ADVICE_A}`,
    ],
    ["Ogg", bytes("OggS"), "unsupported-container", "Ogg", `Ogg files aren't supported yet. ${ADVICE_A}`],
    ["RealMedia", bytes(".RMF"), "unsupported-container", "RealMedia", `RealMedia files aren't supported yet. ${ADVICE_A}`],
    [
      "GIF",
      bytes("GIF8"),
      "unsupported-container",
      "GIF",
      "GIF files aren't supported yet. Convert the animation to H.264 in an MP4 and import that.",
    ],
    ["Y4M", bytes("YUV4MPEG2"), "unsupported-container", "Y4M", `Y4M files aren't supported yet. ${ADVICE_A}`],
    ["MP3", bytes("ID3"), "unsupported-container", "MP3", `MP3 files aren't supported yet. ${ADVICE_B}`],
    [
      "ADTS",
      bytes([0xff, 0xf1]),
      "unsupported-container",
      "raw ADTS AAC",
      "raw ADTS AAC files aren't supported yet. Wrap it in an .m4a (MP4) container and import that.",
    ],
    ["FLAC", bytes("fLaC"), "unsupported-container", "FLAC", `FLAC files aren't supported yet. ${ADVICE_B}`],
    ["AC-3", bytes([0x0b, 0x77]), "unsupported-container", "AC-3", `AC-3 files aren't supported yet. ${ADVICE_B}`],
    ["DV", bytes([0x1f, 0x07, 0x00]), "unsupported-container", "raw DV", `raw DV files aren't supported yet. ${ADVICE_A}`],
  ];
  test.each(cases)("%s", async (_label, data, code, container, message) => {
    const description = await sniffFile(new MemorySource(data));
    expect(description.supported).toBe(false);
    const err = containerError(description);
    expect(err).toBeInstanceOf(MediaImportError);
    expect({ name: err.name, code: err.code, container: err.container, codec: err.codec, message: err.message }).toEqual({
      name: "MediaImportError",
      code,
      container,
      codec: null,
      message,
    });
  });

  test("the supported containers have no advice", () => {
    expect(describeContainer(bytes([0x1a, 0x45, 0xdf, 0xa3]), 4)).toEqual({
      kind: "matroska",
      label: "Matroska/WebM",
      supported: true,
      advice: "",
    });
    expect(describeContainer(bytes([0, 0, 0, 8], "ftyp"), 8)).toEqual({
      kind: "iso-bmff",
      label: "QuickTime/MP4",
      supported: true,
      advice: "",
    });
  });

  test("sniffing reads only the first 512 bytes", async () => {
    const src = new MemorySource(new Uint8Array(10_000));
    await sniffFile(src);
    expect(src.bytesRead).toBe(512);
  });
});
