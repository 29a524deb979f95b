// A track's samples straight from its sample-table boxes. mp4box would build
// its own list of rich sample objects first (a dozen fields each, 277k of them
// in an hour), which costs more than everything else the probe does; this
// walks the same tables once, the way mp4box does, and keeps only what the
// probe hands on.
import type { SampleEntry } from "./demuxTypes";
import type { Mp4Sample, Mp4Trak } from "./mp4BoxShapes";

/** The parts of the sample-table boxes read here, as mp4box parses them. */
interface Stbl {
  stsd?: { entries?: unknown[] };
  stsz?: { sample_sizes: number[] };
  stz2?: { sample_sizes: number[] };
  stsc: { first_chunk: number[]; samples_per_chunk: number[] };
  stco?: { chunk_offsets: number[] };
  co64?: { chunk_offsets: number[] };
  stts: { sample_counts: number[]; sample_deltas: number[] };
  ctts?: { sample_counts: number[]; sample_offsets: number[] };
  stss?: { sample_numbers: number[] };
}

interface StblTrak {
  mdia: { mdhd: { timescale: number; duration: number }; minf: { stbl: Stbl } };
}

/** A track's samples with its raw decode times (in the media timescale), for the nominal rate. */
export interface TrackSamples {
  entries: SampleEntry[];
  timescale: number;
  dts: ArrayLike<number>;
  /** Duration of the first sample, in the media timescale. */
  firstDuration: number;
}

/**
 * The samples of a track of an unfragmented movie. Damaged tables give what
 * mp4box would: a missing box throws, an exhausted run leaves NaN times (which
 * the caller refuses with the sample's number).
 */
export function stblSamples(trak: Mp4Trak, max = Infinity): TrackSamples {
  const { mdhd, minf } = (trak as unknown as StblTrak).mdia;
  const stbl = minf.stbl;
  const sizes = (stbl.stsz ?? stbl.stz2)?.sample_sizes ?? [];
  const n = Math.min(sizes.length, max);
  const timescale = mdhd.timescale;
  const entries: SampleEntry[] = [];
  const dts = new Float64Array(n);
  if (n === 0) return { entries, timescale, dts, firstDuration: 0 };
  // What mp4box reads of every sample: without these boxes it throws.
  void trak.tkhd!.track_id;
  void stbl.stsd!.entries!.length;
  const { first_chunk: firstChunk, samples_per_chunk: perChunk } = stbl.stsc;
  const chunkOffsets = (stbl.stco ?? stbl.co64)!.chunk_offsets;
  const { sample_counts: sttsCounts, sample_deltas: sttsDeltas } = stbl.stts;
  const ctts = stbl.ctts;
  const syncNumbers = stbl.stss?.sample_numbers;

  const edit = trak.edts?.elst?.entries?.find((e) => e.media_time >= 0);
  const origin = edit ? edit.media_time : 0;
  const scale = timescale || 1;

  // Chunk runs (stsc), decode-time runs (stts), composition-offset runs (ctts), sync list (stss).
  // The tests are written as mp4box writes them, so that damaged counts (NaN,
  // missing entries) lead where they lead there.
  let chunk = 1;
  let chunkRun = 0;
  let lastInChunk = perChunk[0];
  let lastChunkOfRun = firstChunk.length > 1 ? firstChunk[1] - 1 : Infinity;
  let offsetInChunk = 0;
  let sttsRun = 0;
  let sttsEnd = sttsCounts[0];
  let cttsRun = 0;
  let cttsEnd = ctts ? ctts.sample_counts[0] : 0;
  let syncAt = 0;
  let time = 0;
  let firstDelta: number | undefined;
  for (let j = 0; j < n; j++) {
    if (j > 0 && !(j < lastInChunk)) {
      chunk++;
      offsetInChunk = 0;
      if (!(chunk <= lastChunkOfRun)) {
        chunkRun++;
        lastChunkOfRun = chunkRun + 1 < firstChunk.length ? firstChunk[chunkRun + 1] - 1 : Infinity;
      }
      lastInChunk += perChunk[chunkRun];
    }
    const size = sizes[j];
    const offset = chunkOffsets[chunk - 1] + offsetInChunk;
    offsetInChunk += size;
    if (j > 0) {
      // The previous sample's duration comes from the run this one opens or continues.
      if (j > sttsEnd) sttsEnd += sttsCounts[++sttsRun];
      if (j === 1) firstDelta = sttsDeltas[sttsRun];
      time += sttsDeltas[sttsRun];
    }
    dts[j] = time;
    let cts = time;
    if (ctts) {
      if (j > 0 && j >= cttsEnd) cttsEnd += ctts.sample_counts[++cttsRun];
      cts = time + ctts.sample_offsets[cttsRun];
    }
    let isSync = true;
    if (syncNumbers) {
      isSync = j === syncNumbers[syncAt] - 1;
      if (isSync) syncAt++;
    }
    entries.push({
      offset,
      size,
      ctsUs: ((cts - origin) / scale) * 1_000_000,
      dtsUs: ((time - origin) / scale) * 1_000_000,
      isSync,
    });
  }
  const firstDuration = n > 1 ? (firstDelta ?? 0) : Math.max(mdhd.duration - dts[0], 0);
  return { entries, timescale, dts, firstDuration };
}

/** The same from a list mp4box built (fragmented movies, where the fragments add samples). */
export function listedSamples(trak: Mp4Trak): TrackSamples {
  const samples: Mp4Sample[] = trak.samples ?? [];
  const edit = trak.edts?.elst?.entries?.find((e) => e.media_time >= 0);
  const origin = edit ? edit.media_time : 0;
  const entries: SampleEntry[] = [];
  const dts = new Float64Array(samples.length);
  for (let i = 0; i < samples.length; i++) {
    const s = samples[i];
    const timescale = s.timescale || 1;
    dts[i] = s.dts;
    entries.push({
      offset: s.offset,
      size: s.size,
      ctsUs: ((s.cts - origin) / timescale) * 1_000_000,
      dtsUs: ((s.dts - origin) / timescale) * 1_000_000,
      isSync: s.is_sync,
    });
  }
  return {
    entries,
    timescale: samples[0]?.timescale || trak.mdia?.mdhd?.timescale || 0,
    dts,
    firstDuration: samples[0]?.duration ?? 0,
  };
}
