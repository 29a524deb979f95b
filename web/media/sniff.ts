// Recognises a file's container from its first bytes and says whether the editor takes it.
import { readRange, type ByteSource } from "./byteSource";
import { MediaImportError } from "./mediaImportError";

export type ContainerKind =
  | "iso-bmff"
  | "matroska"
  | "avi"
  | "wav"
  | "mpeg-ts"
  | "mpeg-ps"
  | "flv"
  | "asf"
  | "mxf"
  | "ogg"
  | "realmedia"
  | "gif"
  | "y4m"
  | "mp3"
  | "adts-aac"
  | "flac"
  | "ac3"
  | "dv";

export interface ContainerDescription {
  kind: ContainerKind | "empty" | "unknown";
  label: string;
  supported: boolean;
  advice: string;
}

const ADVICE_VIDEO = "Transcode it to H.264 in an MP4 (or VP9/AV1 in a WebM) and import that.";
const ADVICE_AUDIO = "Import audio as AAC or ALAC inside an .m4a, or Opus inside a .webm.";

export const CONTAINER_SUPPORT: Readonly<Record<ContainerKind, { label: string; supported: boolean; advice: string }>> = {
  "iso-bmff": { label: "QuickTime/MP4", supported: true, advice: "" },
  matroska: { label: "Matroska/WebM", supported: true, advice: "" },
  avi: { label: "AVI", supported: false, advice: ADVICE_VIDEO },
  wav: { label: "WAV", supported: false, advice: ADVICE_AUDIO },
  "mpeg-ts": {
    label: "MPEG-TS",
    supported: false,
    advice: "Camera-card and broadcast streams need remuxing first. " + ADVICE_VIDEO,
  },
  "mpeg-ps": { label: "MPEG program stream", supported: false, advice: ADVICE_VIDEO },
  flv: { label: "FLV", supported: false, advice: ADVICE_VIDEO },
  asf: { label: "ASF/WMV", supported: false, advice: ADVICE_VIDEO },
  mxf: {
    label: "MXF",
    supported: false,
    advice: "MXF is an Avid/broadcast container we can't read yet. " + ADVICE_VIDEO,
  },
  ogg: { label: "Ogg", supported: false, advice: ADVICE_VIDEO },
  realmedia: { label: "RealMedia", supported: false, advice: ADVICE_VIDEO },
  gif: { label: "GIF", supported: false, advice: "Convert the animation to H.264 in an MP4 and import that." },
  y4m: { label: "Y4M", supported: false, advice: ADVICE_VIDEO },
  mp3: { label: "MP3", supported: false, advice: ADVICE_AUDIO },
  "adts-aac": { label: "raw ADTS AAC", supported: false, advice: "Wrap it in an .m4a (MP4) container and import that." },
  flac: { label: "FLAC", supported: false, advice: ADVICE_AUDIO },
  ac3: { label: "AC-3", supported: false, advice: ADVICE_AUDIO },
  dv: { label: "raw DV", supported: false, advice: ADVICE_VIDEO },
};

const EMPTY: ContainerDescription = {
  kind: "empty",
  label: "empty file",
  supported: false,
  advice: "The file has no bytes — re-copy or re-download it.",
};

const UNKNOWN: ContainerDescription = {
  kind: "unknown",
  label: "unrecognized file",
  supported: false,
  advice: "These bytes don't match any video or audio container we know. Check the file isn't a renamed archive or a partial download.",
};

const ISO_TOP_BOXES = new Set(["ftyp", "styp", "moov", "moof", "mdat", "free", "skip", "wide", "pnot", "sidx", "uuid"]);

/** Recognises a container from its first bytes (512 are enough). */
export function sniffContainer(bytes: Uint8Array): ContainerKind | "unknown" {
  // A byte beyond the data reads as 0.
  const at = (i: number): number => (i < bytes.length ? bytes[i] : 0);
  const text = (start: number, s: string): boolean => {
    for (let i = 0; i < s.length; i++) if (at(start + i) !== s.charCodeAt(i)) return false;
    return true;
  };
  const hex = (...values: number[]): boolean => values.every((v, i) => at(i) === v);

  if (text(0, "RIFF")) {
    if (text(8, "AVI ")) return "avi";
    if (text(8, "WAVE")) return "wav";
    return "avi";
  }
  if (hex(0x1a, 0x45, 0xdf, 0xa3)) return "matroska";
  if (bytes.length >= 8 && ISO_TOP_BOXES.has(String.fromCharCode(at(4), at(5), at(6), at(7)))) return "iso-bmff";
  if (hex(0x06, 0x0e, 0x2b, 0x34)) return "mxf";
  if (hex(0x30, 0x26, 0xb2, 0x75)) return "asf";
  if (text(0, "FLV")) return "flv";
  if (text(0, "OggS")) return "ogg";
  if (text(0, ".RMF")) return "realmedia";
  if (text(0, "fLaC")) return "flac";
  if (text(0, "GIF")) return "gif";
  if (text(0, "YUV4MPEG2")) return "y4m";
  if (hex(0x00, 0x00, 0x01) && (at(3) === 0xba || at(3) === 0xb3)) return "mpeg-ps";
  if (at(0) === 0x47 && (at(188) === 0x47 || at(192) === 0x47)) return "mpeg-ts";
  if (text(0, "ID3")) return "mp3";
  if (hex(0x0b, 0x77)) return "ac3";
  if (hex(0x1f, 0x07, 0x00)) return "dv";
  if (at(0) === 0xff) {
    if ((at(1) & 0xf6) === 0xf0) return "adts-aac";
    if ((at(1) & 0xe0) === 0xe0) return "mp3";
  }
  return "unknown";
}

export function describeContainer(bytes: Uint8Array, size: number): ContainerDescription {
  if (size === 0 || bytes.length === 0) return { ...EMPTY };
  const kind = sniffContainer(bytes);
  if (kind === "unknown") return { ...UNKNOWN };
  return { kind, ...CONTAINER_SUPPORT[kind] };
}

export async function sniffFile(source: ByteSource): Promise<ContainerDescription> {
  const head = await readRange(source, 0, Math.min(source.size, 512));
  return describeContainer(head, source.size);
}

/** The refusal of an empty, unknown or unsupported container. */
export function containerError(description: ContainerDescription): MediaImportError {
  if (description.kind === "empty") {
    return new MediaImportError("empty-file", description.label, "This file is empty (0 bytes). " + description.advice);
  }
  if (description.kind === "unknown") {
    return new MediaImportError(
      "unknown-format",
      description.label,
      ("This isn't a media file we recognize. " + description.advice).trim(),
    );
  }
  return new MediaImportError(
    "unsupported-container",
    description.label,
    `${description.label} files aren't supported yet. ${description.advice}`.trim(),
  );
}
