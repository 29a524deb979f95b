// An MP4 movie's tracks: their sample descriptions, codecs and whether the webview can decode them.
import { DataStream, Endianness } from "mp4box";
import { DECODABLE_AUDIO_FOURCCS, DECODABLE_VIDEO_FOURCCS, unsupportedCodecError } from "./codecNames";
import type { SampleEntry } from "./demuxTypes";
import { MediaImportError, MP4_LABEL } from "./mediaImportError";
import { listedSamples, type TrackSamples } from "./mp4SampleTable";
import { gcd, type Rational } from "../model";
import type { Mp4SampleDescription, Mp4Trak } from "./mp4BoxShapes";

export type { Mp4Box, Mp4Descriptor, Mp4Sample, Mp4SampleDescription, Mp4Trak } from "./mp4BoxShapes";

export interface TrackListing {
  trak: Mp4Trak;
  id: number;
  handler: string;
  fourcc: string;
}

export function sampleDescriptions(trak: Mp4Trak): Mp4SampleDescription[] {
  return trak.mdia?.minf?.stbl?.stsd?.entries ?? [];
}

export function listTracks(traks: readonly Mp4Trak[]): TrackListing[] {
  return traks.map((trak) => ({
    trak,
    id: trak.tkhd?.track_id ?? 0,
    handler: trak.mdia?.hdlr?.handler ?? "",
    fourcc: sampleDescriptions(trak)[0]?.type ?? "",
  }));
}

/** Refuses what the webview cannot decode; the audio codec only matters without video. */
export function checkTrackCodecs(tracks: readonly TrackListing[], video: TrackListing | null, audio: TrackListing | null): void {
  if (video) {
    if (!DECODABLE_VIDEO_FOURCCS.has(video.fourcc)) throw unsupportedCodecError(MP4_LABEL, "video", video.fourcc);
    return;
  }
  if (audio) {
    if (!DECODABLE_AUDIO_FOURCCS.has(audio.fourcc)) throw unsupportedCodecError(MP4_LABEL, "audio", audio.fourcc);
    return;
  }
  const vide = tracks.find((t) => t.handler === "vide");
  if (vide) throw unsupportedCodecError(MP4_LABEL, "video", vide.fourcc);
  const soun = tracks.find((t) => t.handler === "soun");
  if (soun) throw unsupportedCodecError(MP4_LABEL, "audio", soun.fourcc);
  throw new MediaImportError(
    "no-tracks",
    MP4_LABEL,
    "this MP4/MOV file has no audio or video tracks (it may be a subtitle, timecode, or metadata-only file).",
  );
}

/** A track's samples as the probe hands them on, from mp4box's list (fragmented movies, tests). */
export function mp4SampleTable(trak: Mp4Trak): SampleEntry[] {
  return checkedSamples(listedSamples(trak));
}

/** The samples, refused when there are none or when one is unreadable. */
export function checkedSamples(t: TrackSamples): SampleEntry[] {
  const out = t.entries;
  if (out.length === 0) {
    throw new MediaImportError(
      "no-tracks",
      MP4_LABEL,
      "mp4 sample index unavailable — no sample list could be built from the moov/moof boxes (the file may be encrypted or malformed).",
    );
  }
  for (let i = 0; i < out.length; i++) {
    const e = out[i];
    // A damaged stts/ctts/stsz leaves holes that come out as NaN.
    if (!Number.isFinite(e.ctsUs) || !Number.isFinite(e.dtsUs) || !(e.offset >= 0) || !(e.size >= 0)) {
      throw new MediaImportError(
        "malformed",
        MP4_LABEL,
        `this MP4/MOV file is malformed (its sample table has an unreadable entry at sample ${i + 1}).`,
      );
    }
  }
  return out;
}

/** Display rotation from the track header matrix, snapped to a quarter turn. */
export function trackRotation(matrix: ArrayLike<number> | undefined): 0 | 90 | 180 | 270 {
  if (!matrix || matrix.length < 5) return 0;
  const a = matrix[0] / 65536;
  const b = matrix[1] / 65536;
  const deg = ((Math.round((Math.atan2(b, a) * 180) / Math.PI) % 360) + 360) % 360;
  let best = 0;
  for (const q of [0, 90, 180, 270, 360]) if (Math.abs(deg - q) < Math.abs(deg - best)) best = q;
  return (best % 360) as 0 | 90 | 180 | 270;
}

/** The declared rate: the media timescale over the most common decode-time step. */
export function mp4NominalRate(trak: Mp4Trak): Rational | null {
  return nominalRate(listedSamples(trak));
}

export function nominalRate(t: TrackSamples): Rational | null {
  const { timescale, dts } = t;
  if (!timescale || dts.length === 0) return null;
  const counts = new Map<number, number>();
  for (let i = 1; i < dts.length; i++) {
    const d = dts[i] - dts[i - 1];
    if (d > 0) counts.set(d, (counts.get(d) ?? 0) + 1);
  }
  let step = 0;
  let bestCount = 0;
  for (const [d, n] of counts) {
    if (n > bestCount || (n === bestCount && d < step)) {
      step = d;
      bestCount = n;
    }
  }
  if (bestCount === 0) step = t.firstDuration;
  if (!(step > 0)) return null;
  const g = gcd(timescale, step);
  return { num: timescale / g, den: step / g };
}

export function mp4PixelAspect(trak: Mp4Trak): Rational {
  for (const entry of sampleDescriptions(trak)) {
    const h = entry.pasp?.hSpacing ?? 0;
    const v = entry.pasp?.vSpacing ?? 0;
    if (h > 0 && v > 0) {
      const g = gcd(h, v);
      return { num: h / g, den: v / g };
    }
  }
  return { num: 1, den: 1 };
}

/** The decoder configuration record (avcC, hvcC, vpcC or av1C) without its box header. */
export function decoderConfigOf(trak: Mp4Trak): Uint8Array | undefined {
  for (const entry of sampleDescriptions(trak)) {
    const box = entry.avcC ?? entry.hvcC ?? entry.vpcC ?? entry.av1C;
    if (!box?.write) continue;
    const stream = new DataStream(undefined, 0, Endianness.BIG_ENDIAN);
    box.write(stream);
    return new Uint8Array(stream.buffer, 8, stream.getPosition() - 8).slice();
  }
  return undefined;
}

/** The AudioSpecificConfig of an MPEG-4 audio entry (esds → DecoderConfig → DecoderSpecificInfo). */
export function aacAudioSpecificConfig(entry: Mp4SampleDescription): Uint8Array | undefined {
  const config = entry.esds?.esd?.findDescriptor?.(4)?.findDescriptor?.(5)?.data;
  return config && config.length >= 2 ? new Uint8Array(config).slice() : undefined;
}

/** Channel configuration of an AAC AudioSpecificConfig, when it names one. */
export function aacChannelCount(entry: Mp4SampleDescription): number | null {
  const config = aacAudioSpecificConfig(entry);
  if (!config) return null;
  let bit = 0;
  const read = (n: number): number | null => {
    let v = 0;
    for (let i = 0; i < n; i++, bit++) {
      if (bit >> 3 >= config.length) return null;
      v = v * 2 + ((config[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    return v;
  };
  if (read(5) === 31) read(6);
  if (read(4) === 15) read(24);
  const channels = read(4);
  return channels && channels <= 7 ? (channels === 7 ? 8 : channels) : null;
}

/**
 * Rate and channels from a QuickTime sound description the library keeps
 * unparsed (sowt, twos, lpcm, ...): version 0/1 or version 2 layout.
 */
export function quickTimeSoundFormat(entry: Mp4SampleDescription): { sampleRate: number; channels: number } | null {
  const d = entry.data;
  if (!d || d.length < 20) return null;
  const view = new DataView(d.buffer, d.byteOffset, d.byteLength);
  const version = view.getUint16(0);
  if (version === 2) {
    if (d.length < 36) return null;
    return { sampleRate: Math.round(view.getFloat64(24)), channels: view.getUint32(32) };
  }
  return { sampleRate: view.getUint32(16) / 65536, channels: view.getUint16(8) };
}
