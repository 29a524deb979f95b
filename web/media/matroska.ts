// The Matroska and WebM reader: tracks, codec strings and every frame's position, size and time.
import type { ByteSource } from "./byteSource";
import { checkDemux } from "./demuxSanity";
import type { DemuxedAudio, DemuxedVideo, DemuxResult } from "./demuxTypes";
import {
  ChunkedReader,
  ID,
  malformedElement,
  MAX_NUMBER_BYTES,
  readElement,
  readFloat,
  readText,
  readUint,
  type ElementHeader,
} from "./ebml";
import { medianDeltaFps, sortedSeconds } from "./frameRate";
import { BLOCK_HEAD_BYTES, parseBlockHeader } from "./matroskaBlocks";
import { matroskaAudioCodec, matroskaPixelAspect, matroskaVideoCodec, rateFromDefaultDuration } from "./matroskaCodecs";
import { newMatroskaTrack, type MatroskaTrack } from "./matroskaTrack";
import { MATROSKA_LABEL, MediaImportError } from "./mediaImportError";

interface WalkState {
  reader: ChunkedReader;
  timecodeScale: number;
  durationTicks: number;
  tracks: MatroskaTrack[];
  byNumber: Map<number, MatroskaTrack>;
}

/** Children of [start, end) in order; an unreadable header ends the walk quietly. */
async function* children(reader: ChunkedReader, start: number, end: number, inFile = false): AsyncGenerator<ElementHeader> {
  let pos = start;
  while (pos < end) {
    const el = await readElement(reader, pos, end, inFile);
    if (!el) return;
    yield el;
    pos = el.end;
  }
}

/** A child's payload, never past its parent's end. */
function payloadOf(reader: ChunkedReader, el: ElementHeader, parentEnd: number): Promise<Uint8Array> {
  return reader.read(el.payloadStart, Math.max(0, Math.min(el.end, parentEnd) - el.payloadStart));
}

/** A number element's payload: wider than eight bytes it is no number of Matroska's. */
function numberOf(reader: ChunkedReader, el: ElementHeader, parentEnd: number): Promise<Uint8Array> {
  if (el.payloadSize > MAX_NUMBER_BYTES) {
    throw malformedElement(el.id, el.payloadStart, `is ${el.payloadSize} bytes wide, where a number takes at most ${MAX_NUMBER_BYTES}`);
  }
  return payloadOf(reader, el, parentEnd);
}

const uint = async (reader: ChunkedReader, el: ElementHeader, parentEnd: number) => readUint(await numberOf(reader, el, parentEnd));
const float = async (reader: ChunkedReader, el: ElementHeader, parentEnd: number) => readFloat(await numberOf(reader, el, parentEnd));

async function readInfo(state: WalkState, info: ElementHeader): Promise<void> {
  for await (const el of children(state.reader, info.payloadStart, info.end)) {
    if (el.id === ID.TimecodeScale) state.timecodeScale = await uint(state.reader, el, info.end);
    else if (el.id === ID.Duration) state.durationTicks = await float(state.reader, el, info.end);
  }
}

async function readTrackEntry(state: WalkState, entry: ElementHeader): Promise<void> {
  const { reader } = state;
  const track = newMatroskaTrack();
  for await (const el of children(reader, entry.payloadStart, entry.end)) {
    switch (el.id) {
      case ID.TrackNumber:
        track.trackNumber = await uint(reader, el, entry.end);
        break;
      case ID.TrackType:
        track.type = await uint(reader, el, entry.end);
        break;
      case ID.CodecID:
        track.codecId = readText(await payloadOf(reader, el, entry.end));
        break;
      case ID.CodecPrivate:
        track.codecPrivate = (await payloadOf(reader, el, entry.end)).slice();
        break;
      case ID.DefaultDuration:
        track.defaultDurationNs = await uint(reader, el, entry.end);
        break;
      case ID.Video:
      case ID.Audio: {
        const end = Math.min(el.end, entry.end);
        for await (const v of children(reader, el.payloadStart, end)) {
          const n = (): Promise<number> => uint(reader, v, end);
          if (v.id === ID.PixelWidth) track.width = await n();
          else if (v.id === ID.PixelHeight) track.height = await n();
          else if (v.id === ID.DisplayWidth) track.displayWidth = await n();
          else if (v.id === ID.DisplayHeight) track.displayHeight = await n();
          else if (v.id === ID.DisplayUnit) track.displayUnit = await n();
          else if (v.id === ID.SamplingFrequency) track.sampleRate = Math.floor((await float(reader, v, end)) + 0.5);
          else if (v.id === ID.Channels) track.channels = await n();
        }
        break;
      }
    }
  }
  if (track.trackNumber > 0 && (track.type === 1 || track.type === 2)) {
    state.tracks.push(track);
    if (!state.byNumber.has(track.trackNumber)) state.byNumber.set(track.trackNumber, track);
  }
}

/** `isKey` null: a SimpleBlock, whose flags say whether it is a key frame. */
async function readBlock(state: WalkState, block: ElementHeader, clusterTime: number, isKey: boolean | null): Promise<void> {
  const head = await state.reader.read(block.payloadStart, Math.min(block.payloadSize, BLOCK_HEAD_BYTES));
  const parsed = parseBlockHeader(head, block.payloadSize);
  if (!parsed) return;
  const key = isKey ?? (parsed.flags & 0x80) !== 0;
  const track = state.byNumber.get(parsed.trackNumber);
  if (!track) return;
  const timeUs = ((clusterTime + parsed.relativeTime) * state.timecodeScale) / 1000;
  const stepUs = track.defaultDurationNs ? track.defaultDurationNs / 1000 : 0;
  parsed.frames.forEach(([offset, size], i) => {
    const t = timeUs + i * stepUs;
    track.samples.push({ offset: block.payloadStart + offset, size, ctsUs: t, dtsUs: t, isSync: key });
  });
}

async function readCluster(state: WalkState, cluster: ElementHeader): Promise<void> {
  const { reader } = state;
  let clusterTime = 0;
  for await (const el of children(reader, cluster.payloadStart, cluster.end)) {
    if (el.id === ID.Timecode) {
      clusterTime = await uint(reader, el, cluster.end);
    } else if (el.id === ID.SimpleBlock) {
      await readBlock(state, el, clusterTime, null);
    } else if (el.id === ID.BlockGroup) {
      let lastBlock: ElementHeader | null = null;
      let hasReference = false;
      const end = Math.min(el.end, cluster.end);
      for await (const g of children(reader, el.payloadStart, end)) {
        if (g.id === ID.Block) lastBlock = g;
        else if (g.id === ID.ReferenceBlock) hasReference = true;
      }
      if (lastBlock) await readBlock(state, lastBlock, clusterTime, !hasReference);
    }
  }
}

function lastSampleTimeSec(track: DemuxedAudio): number {
  const last = track.samples[track.samples.length - 1];
  return last ? last.ctsUs / 1_000_000 : 0;
}

/** Reads a Matroska or WebM file's tracks and the position, size and time of every frame. */
export async function probeMatroska(source: ByteSource): Promise<DemuxResult> {
  const reader = new ChunkedReader(source);
  const size = source.size;
  const header = await readElement(reader, 0, size, true);
  if (!header || header.id !== ID.EBML) {
    throw new MediaImportError("malformed", MATROSKA_LABEL, "unreadable EBML header — this Matroska/WebM file is corrupt.");
  }
  let segment: ElementHeader | null = null;
  for await (const el of children(reader, header.end, size, true)) {
    if (el.id === ID.Segment) {
      segment = el;
      break;
    }
  }
  if (!segment) {
    throw new MediaImportError("malformed", MATROSKA_LABEL, "no Segment element — this isn't a readable Matroska/WebM file.");
  }

  const state: WalkState = { reader, timecodeScale: 1_000_000, durationTicks: 0, tracks: [], byNumber: new Map() };
  for await (const el of children(reader, segment.payloadStart, segment.end)) {
    if (el.id === ID.Info) await readInfo(state, el);
    else if (el.id === ID.Tracks) {
      for await (const entry of children(reader, el.payloadStart, el.end)) {
        if (entry.id === ID.TrackEntry) await readTrackEntry(state, entry);
      }
    } else if (el.id === ID.Cluster) await readCluster(state, el);
  }

  const videoTracks = state.tracks.filter((t) => t.type === 1 && t.samples.length > 0);
  const audioTracks = state.tracks.filter((t) => t.type === 2 && t.samples.length > 0);
  if (videoTracks.length === 0 && audioTracks.length === 0) {
    // An unknown codec explains an empty file better than "no frames".
    for (const t of state.tracks) {
      if (t.type === 1) matroskaVideoCodec(t, null, 30);
      else matroskaAudioCodec(t);
    }
    throw new MediaImportError("no-tracks", MATROSKA_LABEL, "this Matroska/WebM file has no audio or video frames in it.");
  }

  let video: DemuxedVideo | null = null;
  const vt = videoTracks[0];
  if (vt) {
    const ptsSeconds = sortedSeconds(vt.samples);
    const fps = vt.defaultDurationNs ? 1_000_000_000 / vt.defaultDurationNs : (medianDeltaFps(ptsSeconds) ?? 30);
    let keyFrame: Uint8Array | null = null;
    if (vt.codecId === "V_VP9") {
      const first = vt.samples.find((s) => s.isSync) ?? vt.samples[0];
      keyFrame = await reader.read(first.offset, Math.min(first.size, 16));
    }
    const choice = matroskaVideoCodec(vt, keyFrame, fps);
    video = {
      codec: choice.codec,
      codedWidth: vt.width,
      codedHeight: vt.height,
      ...(choice.description ? { description: choice.description } : {}),
      rotation: 0,
      fps,
      nominalRate: rateFromDefaultDuration(vt.defaultDurationNs),
      pixelAspect: matroskaPixelAspect(vt),
      // Blocks arrive in file order, which is decode order; presentation order is in ptsSeconds.
      samples: vt.samples,
      ptsSeconds,
    };
  }

  let audio: DemuxedAudio | null = null;
  const at = audioTracks[0];
  if (at) {
    try {
      const choice = matroskaAudioCodec(at);
      audio = {
        codec: choice.codec,
        sampleRate: at.sampleRate,
        numberOfChannels: at.channels,
        ...(choice.description ? { description: choice.description } : {}),
        samples: at.samples,
      };
    } catch (err) {
      if (!(err instanceof MediaImportError) || !video) throw err;
    }
  }

  let durationSec = (state.durationTicks * state.timecodeScale) / 1_000_000_000;
  if (!(durationSec > 0) || !Number.isFinite(durationSec)) {
    const videoEnd = video ? video.ptsSeconds[video.ptsSeconds.length - 1] + 1 / Math.max(video.fps, 1) : 0;
    durationSec = Math.max(videoEnd, audio ? lastSampleTimeSec(audio) : 0);
  }
  return checkDemux(
    { video, audio, durationSec, startTimecode: null, videoTrackCount: videoTracks.length, audioTrackCount: audioTracks.length },
    MATROSKA_LABEL,
  );
}
