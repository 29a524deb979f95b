// Describes a media file for the bin from its index alone: kind, size, rates, duration and codecs.
import { mediaInfoSchema, type MediaInfo, type Rational } from "../model";
import type { ByteSource } from "./byteSource";
import { demuxFile } from "./demux";
import { inferFrameRate } from "./frameRate";
import { MediaImportError } from "./mediaImportError";
import { sniffFile } from "./sniff";

function valueAt(value: unknown, path: ReadonlyArray<string | number>): unknown {
  let v = value;
  for (const key of path) v = (v as Record<string | number, unknown> | null)?.[key];
  return v ?? null;
}

/** The probe result stored with an asset. */
export interface ProbedAsset {
  media: MediaInfo;
  /** Presentation times of variable-rate video; null otherwise. */
  ptsTable: number[] | null;
  rotation: number;
  pixelAspect: Rational;
  startTimecode: string | null;
  videoTrackCount: number;
  audioTrackCount: number;
}

export interface ProbeOptions {
  /** The probe's clock; the current time by default. */
  now?: () => Date;
}

/** Describes a media file from its index alone. */
export async function probeMedia(source: ByteSource, options: ProbeOptions = {}): Promise<ProbedAsset> {
  const demux = await demuxFile(source);
  const at = (options.now ?? (() => new Date()))().toISOString();
  const { video, audio, startTimecode, videoTrackCount, audioTrackCount } = demux;
  let media: MediaInfo;
  let ptsTable: number[] | null = null;
  if (!video) {
    media = {
      durationSec: demux.durationSec,
      hasVideo: false,
      hasAudio: true,
      width: 0,
      height: 0,
      frameRate: { num: 24, den: 1 },
      isVfr: false,
      nbFrames: null,
      rotation: 0,
      pixelAspect: { num: 1, den: 1 },
      startTimecode,
      videoTrackCount,
      audioTrackCount,
      probe: { prober: "browser-index", at, vfrBasis: "insufficient" },
    };
  } else {
    const rate = inferFrameRate(video.ptsSeconds, video.nominalRate);
    media = {
      durationSec: demux.durationSec,
      hasVideo: true,
      hasAudio: audio !== null,
      width: video.codedWidth,
      height: video.codedHeight,
      frameRate: rate.frameRate,
      isVfr: rate.isVfr,
      nbFrames: video.samples.length,
      codec: video.codec,
      rotation: video.rotation,
      pixelAspect: video.pixelAspect,
      startTimecode,
      videoTrackCount,
      audioTrackCount,
      probe: { prober: "browser-index", at, vfrBasis: rate.vfrBasis },
    };
    if (rate.isVfr) ptsTable = [...video.ptsSeconds];
  }
  const checked = mediaInfoSchema.safeParse(media);
  if (!checked.success) {
    // The readers check what they hand on; this is the last word on anything they let through.
    const issue = checked.error.issues[0];
    const { label } = await sniffFile(source);
    throw new MediaImportError(
      "malformed",
      label,
      `this ${label} file is malformed (its ${issue.path.join(".")} reads as ${JSON.stringify(valueAt(media, issue.path))}).`,
    );
  }
  return {
    media: checked.data,
    ptsTable,
    rotation: video?.rotation ?? 0,
    pixelAspect: video?.pixelAspect ?? { num: 1, den: 1 },
    startTimecode,
    videoTrackCount,
    audioTrackCount,
  };
}
