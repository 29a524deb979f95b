// The MP4 reader: the index boxes fed to mp4box, and its movie turned into tracks and samples.
import { createFile, MP4BoxBuffer } from "mp4box";
import { readRange, type ByteSource } from "./byteSource";
import { checkDemux } from "./demuxSanity";
import type { DemuxedAudio, DemuxedVideo, DemuxResult, SampleEntry } from "./demuxTypes";
import { medianDeltaFps, sortedSeconds } from "./frameRate";
import { boxesSeen, listTopBoxes, type TopBox } from "./mp4Boxes";
import "./mp4boxReads";
import { checkIndexBox } from "./mp4Index";
import { listedSamples, stblSamples, type TrackSamples } from "./mp4SampleTable";
import {
  aacAudioSpecificConfig,
  aacChannelCount,
  checkedSamples,
  checkTrackCodecs,
  decoderConfigOf,
  listTracks,
  mp4PixelAspect,
  nominalRate,
  quickTimeSoundFormat,
  sampleDescriptions,
  trackRotation,
  type Mp4Trak,
  type TrackListing,
} from "./mp4Tracks";
import { MediaImportError, MP4_LABEL } from "./mediaImportError";
import { readTmcdTimecode } from "./tmcd";

const WHOLE_WHEN_FRAGMENTED = new Set(["ftyp", "moov", "moof"]);
const MDAT = [0x6d, 0x64, 0x61, 0x74];

/**
 * A fragmented file's box as mp4box gets it: the index boxes whole and
 * checked, every other box its header alone. mp4box waits for the rest of any
 * cut-off box but mdat, so the others (sidx, styp, emsg, free: nothing the
 * probe reads) go in named mdat.
 */
async function fragmentedFeed(source: ByteSource, box: TopBox, fileSize: number, defaults: Map<number, number>): Promise<Uint8Array> {
  if (WHOLE_WHEN_FRAGMENTED.has(box.type)) {
    const bytes = await readRange(source, box.start, box.start + box.size);
    if (box.type !== "ftyp") checkIndexBox(bytes, box.start, fileSize, defaults);
    return bytes;
  }
  const head = await readRange(source, box.start, box.start + Math.min(16, box.size));
  if (head.length >= 8) head.set(MDAT, 4);
  return head;
}

interface ParsedMovie {
  traks: Mp4Trak[];
  durationSec: number;
  /** A track's samples, the first `max` of them; built when asked for. */
  samples(trak: Mp4Trak, max?: number): TrackSamples;
}

interface IsoFileLike {
  onError?: (module: string, message: string) => void;
  sampleListBuilt: boolean;
  appendBuffer(buffer: MP4BoxBuffer, last?: boolean): unknown;
  moov?: { traks?: Mp4Trak[]; mvhd?: { duration?: number; timescale?: number } };
  getFragmentDuration(): { num: number; den: number } | undefined;
}

function malformed(message: string): MediaImportError {
  return new MediaImportError("malformed", MP4_LABEL, message);
}

/** An exception out of mp4box (or out of the boxes it built) on damaged input. */
function parserFailure(err: unknown): MediaImportError {
  return malformed(`this MP4/MOV file is malformed (mp4box parser: ${err instanceof Error ? err.message : String(err)})`);
}

/** One copy of the parts into the buffer type mp4box takes (the index of an hour is megabytes). */
function toBuffer(parts: readonly Uint8Array[], fileStart: number): MP4BoxBuffer {
  const buffer = new MP4BoxBuffer(parts.reduce((n, p) => n + p.length, 0));
  const view = new Uint8Array(buffer);
  let at = 0;
  for (const p of parts) {
    view.set(p, at);
    at += p.length;
  }
  buffer.fileStart = fileStart;
  return buffer;
}

/** Feeds the index boxes (never media data) to mp4box and returns its movie. */
async function parseMovie(source: ByteSource, boxes: readonly TopBox[], moov: TopBox): Promise<ParsedMovie> {
  const file = createFile(false) as unknown as IsoFileLike;
  let failure: MediaImportError | null = null;
  file.onError = (module, message) => {
    failure ??= malformed(`this MP4/MOV file is malformed (mp4box ${module}: ${message})`);
  };
  const fragmented = boxes.some((b) => b.type === "moof");
  // Without fragments the sample tables are read here (mp4SampleTable.ts), not by mp4box.
  if (!fragmented) file.sampleListBuilt = true;
  // Reads happen outside the guarded appends: a failed read passes through unchanged.
  const append = (parts: Uint8Array[], fileStart: number, last: boolean): void => {
    if (failure || parts.every((p) => p.length === 0)) return;
    try {
      file.appendBuffer(toBuffer(parts, fileStart), last);
    } catch (err) {
      failure = parserFailure(err);
    }
  };
  if (fragmented) {
    const defaults = new Map<number, number>();
    for (let i = 0; i < boxes.length && !failure; i++) {
      const b = boxes[i];
      append([await fragmentedFeed(source, b, source.size, defaults)], b.start, i === boxes.length - 1);
    }
  } else {
    // ftyp and moov as one stream from position 0; sample offsets come from the tables.
    const ftyp = boxes.find((b) => b.type === "ftyp");
    const parts: Uint8Array[] = [];
    if (ftyp) parts.push(await readRange(source, ftyp.start, ftyp.start + ftyp.size));
    const index = await readRange(source, moov.start, moov.start + moov.size);
    checkIndexBox(index, moov.start, source.size);
    parts.push(index);
    append(parts, 0, true);
  }
  if (failure) throw failure;
  if (!file.moov) {
    throw malformed(`could not parse the moov box (mp4box never became ready). Boxes seen: ${boxesSeen(boxes)}`);
  }
  const mvhd = file.moov.mvhd;
  let durationSec = mvhd?.timescale ? (mvhd.duration ?? 0) / mvhd.timescale : 0;
  try {
    const fragment = file.getFragmentDuration();
    if (fragment && fragment.num > 0 && fragment.den > 0) durationSec = fragment.num / fragment.den;
  } catch {
    // A damaged mvex leaves the movie's own duration.
  }
  const traks = file.moov.traks ?? [];
  // Only the tracks the probe uses, and of the timecode track only its first
  // sample: a damaged track the probe does not read costs nothing.
  const samples = (trak: Mp4Trak, max = Infinity): TrackSamples => {
    try {
      return fragmented ? listedSamples(trak) : stblSamples(trak, max);
    } catch (err) {
      throw parserFailure(err);
    }
  };
  // Still, a track without its tables fails the movie, as it does in mp4box.
  for (const trak of traks) samples(trak, 0);
  return { traks, durationSec, samples };
}

/**
 * The library's first video or audio track. Sample descriptions it does not
 * know (QuickTime PCM such as sowt, ProRes) fall back to the track's handler,
 * so that H.264 with PCM keeps its sound and ProRes is named in the refusal.
 */
function firstOfKind(tracks: readonly TrackListing[], kind: "video" | "audio"): TrackListing | null {
  for (const t of tracks) {
    const entry = sampleDescriptions(t.trak)[0];
    if (!entry) continue;
    if (kind === "video" ? entry.isVideo?.() : entry.isAudio?.()) return t;
  }
  const handler = kind === "video" ? "vide" : "soun";
  return tracks.find((t) => t.handler === handler && sampleDescriptions(t.trak).length > 0) ?? null;
}

function buildVideo(trak: Mp4Trak, table: TrackSamples, durationSec: number): DemuxedVideo {
  const entry = sampleDescriptions(trak)[0];
  const samples = checkedSamples(table);
  const ptsSeconds = sortedSeconds(samples);
  const rate = nominalRate(table);
  const fps = medianDeltaFps(ptsSeconds) ?? (rate ? rate.num / rate.den : samples.length / Math.max(durationSec, 0.000001));
  const description = decoderConfigOf(trak);
  return {
    codec: entry.getCodec?.() ?? entry.type,
    codedWidth: entry.width ?? Math.round((trak.tkhd?.width ?? 0) / 65536),
    codedHeight: entry.height ?? Math.round((trak.tkhd?.height ?? 0) / 65536),
    ...(description ? { description } : {}),
    rotation: trackRotation(trak.tkhd?.matrix),
    fps,
    nominalRate: rate,
    pixelAspect: mp4PixelAspect(trak),
    samples,
    ptsSeconds,
  };
}

function buildAudio(trak: Mp4Trak, samples: SampleEntry[]): DemuxedAudio {
  const entry = sampleDescriptions(trak)[0];
  const quickTime = entry.isAudio?.() ? null : quickTimeSoundFormat(entry);
  const sampleRate = Number(entry.getSampleRate?.()) || quickTime?.sampleRate || 48000;
  // ISO files write the template count 2 in the sample entry; AAC's own config knows better.
  const numberOfChannels = aacChannelCount(entry) ?? (Number(entry.getChannelCount?.()) || quickTime?.channels || 2);
  // Raw AAC frames decode only with their AudioSpecificConfig beside them.
  const description = decoderConfigOf(trak) ?? aacAudioSpecificConfig(entry);
  return {
    codec: entry.getCodec?.() ?? entry.type,
    sampleRate,
    numberOfChannels,
    ...(description ? { description } : {}),
    samples,
  };
}

export function checkSampleExtent(video: DemuxedVideo | null, audio: DemuxedAudio | null, fileSize: number): void {
  let end = 0;
  for (const list of [video?.samples ?? [], audio?.samples ?? []]) {
    for (const s of list) if (s.offset + s.size > end) end = s.offset + s.size;
  }
  if (end > fileSize) {
    throw new MediaImportError(
      "truncated",
      MP4_LABEL,
      `this file is truncated — its sample table points at bytes up to ${end} but the file ends at ${fileSize}, so ${end - fileSize} bytes of media are missing. Re-copy the file and try again.`,
    );
  }
}

async function startTimecodeOf(source: ByteSource, tracks: readonly TrackListing[], movie: ParsedMovie): Promise<string | null> {
  const tmcd = tracks.find((t) => t.handler === "tmcd");
  if (!tmcd) return null;
  const payload = sampleDescriptions(tmcd.trak)[0]?.data ?? null;
  const first = movie.samples(tmcd.trak, 1).entries[0];
  if (!payload || !first || first.size < 4) return null;
  const bytes = await readRange(source, first.offset, first.offset + 4);
  return readTmcdTimecode(payload, bytes);
}

/** Reads a QuickTime/MP4 file's index: tracks, sample tables, rates and timecode. */
export async function probeMp4(source: ByteSource): Promise<DemuxResult> {
  const fileSize = source.size;
  const boxes = await listTopBoxes(source);
  const moov = boxes.find((b) => b.type === "moov");
  if (!moov) {
    throw malformed(
      `no moov box found — this isn't a readable MP4/MOV (it may be truncated, or not an MP4 at all). Boxes seen: ${boxesSeen(boxes) || "none"}`,
    );
  }
  if (moov.start + moov.size > fileSize) {
    throw new MediaImportError(
      "truncated",
      MP4_LABEL,
      `this file is truncated — its moov box claims ${moov.size} bytes at offset ${moov.start} but the file ends at ${fileSize}. Re-copy the file and try again.`,
    );
  }
  const movie = await parseMovie(source, boxes, moov);
  let tracks: TrackListing[];
  let video: DemuxedVideo | null;
  let audio: DemuxedAudio | null;
  try {
    tracks = listTracks(movie.traks);
    const videoTrack = firstOfKind(tracks, "video");
    const audioTrack = firstOfKind(tracks, "audio");
    checkTrackCodecs(tracks, videoTrack, audioTrack);
    const table = (t: TrackListing) => movie.samples(t.trak);
    video = videoTrack ? buildVideo(videoTrack.trak, table(videoTrack), movie.durationSec) : null;
    audio = audioTrack ? buildAudio(audioTrack.trak, checkedSamples(table(audioTrack))) : null;
  } catch (err) {
    // The boxes of a damaged moov can lack what their own methods expect.
    if (err instanceof MediaImportError) throw err;
    throw parserFailure(err);
  }
  checkSampleExtent(video, audio, fileSize);

  let durationSec = movie.durationSec;
  if (!(durationSec > 0) || !Number.isFinite(durationSec)) {
    const videoEnd = video?.ptsSeconds.length ? video.ptsSeconds[video.ptsSeconds.length - 1] + 1 / Math.max(video.fps, 1) : 0;
    const lastAudio = audio?.samples[audio.samples.length - 1];
    durationSec = Math.max(videoEnd, lastAudio ? lastAudio.ctsUs / 1_000_000 : 0);
  }
  return checkDemux(
    {
      video,
      audio,
      durationSec,
      startTimecode: await startTimecodeOf(source, tracks, movie),
      videoTrackCount: tracks.filter((t) => t.handler === "vide").length,
      audioTrackCount: tracks.filter((t) => t.handler === "soun").length,
    },
    MP4_LABEL,
  );
}
