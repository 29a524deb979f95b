// Waveform peaks: per-bin minimum and maximum of a media item's samples at
// several resolutions, read back for any span at any width, and their
// binary form (magic "SWPK") kept in the browser database between runs.
export const PEAKS_BASE_BIN = 1024;
export const PEAKS_MERGE_FACTOR = 4;
export const PEAKS_MAX_TOP_BINS = 512;
/** "SWPK" read as one big-endian 32-bit number. */
export const PEAKS_MAGIC = 0x5357504b;
const PEAKS_VERSION = 1;
const HEADER_BYTES = 14;

export interface PeakLevel {
  binSize: number;
  mins: Int8Array;
  maxs: Int8Array;
}

export interface PeaksData {
  v: 1;
  sampleRate: number;
  frames: number;
  /** Finest first. */
  levels: PeakLevel[];
}

export function toPeakByte(x: number): number {
  return Math.min(127, Math.max(-127, Math.round(x * 127)));
}

export interface PeaksBuilder {
  /** Interleaved samples; a trailing partial frame is ignored. */
  push(samples: ArrayLike<number>): void;
  finish(): PeaksData;
}

export function createPeaksBuilder(sampleRate: number, channels: number, binSize = PEAKS_BASE_BIN): PeaksBuilder {
  if (!(sampleRate > 0) || !(channels > 0) || !(binSize > 0)) {
    throw new RangeError(`invalid peak builder config ${sampleRate}/${channels}/${binSize}`);
  }
  const mins: number[] = [];
  const maxs: number[] = [];
  let lo = Infinity;
  let hi = -Infinity;
  let inBin = 0;
  let total = 0;
  const close = () => {
    mins.push(toPeakByte(lo));
    maxs.push(toPeakByte(hi));
    lo = Infinity;
    hi = -Infinity;
    inBin = 0;
  };
  return {
    push(samples) {
      const whole = Math.floor(samples.length / channels);
      let i = 0;
      for (let f = 0; f < whole; f++) {
        for (let c = 0; c < channels; c++, i++) {
          const s = samples[i];
          if (s < lo) lo = s;
          if (s > hi) hi = s;
        }
        if (++inBin === binSize) close();
      }
      total += whole;
    },
    finish() {
      if (inBin > 0) close();
      const level0: PeakLevel = { binSize, mins: Int8Array.from(mins), maxs: Int8Array.from(maxs) };
      return { v: 1, sampleRate, frames: total, levels: buildPeakLevels(level0) };
    },
  };
}

export function buildPeakLevels(level0: PeakLevel): PeakLevel[] {
  const levels = [level0];
  for (let last = level0; last.mins.length > PEAKS_MAX_TOP_BINS; ) {
    const bins = last.mins.length;
    const n = Math.ceil(bins / PEAKS_MERGE_FACTOR);
    const mins = new Int8Array(n);
    const maxs = new Int8Array(n);
    for (let j = 0; j < n; j++) {
      let lo = 127;
      let hi = -127;
      const end = Math.min(j * PEAKS_MERGE_FACTOR + PEAKS_MERGE_FACTOR - 1, bins - 1);
      for (let b = j * PEAKS_MERGE_FACTOR; b <= end; b++) {
        if (last.mins[b] < lo) lo = last.mins[b];
        if (last.maxs[b] > hi) hi = last.maxs[b];
      }
      mins[j] = lo;
      maxs[j] = hi;
    }
    last = { binSize: last.binSize * PEAKS_MERGE_FACTOR, mins, maxs };
    levels.push(last);
  }
  return levels;
}

/** One min/max pair per column over audio frames start..end (fractional). */
export function peaksForRange(
  peaks: PeaksData,
  startFrame: number,
  endFrame: number,
  columns: number,
): { mins: Int8Array; maxs: Int8Array } {
  const r = Math.max(1, Math.floor(columns));
  const span = Math.max(1, endFrame - startFrame) / r;
  let level = peaks.levels[0];
  for (const l of peaks.levels) {
    if (l.binSize > span) break;
    level = l;
  }
  const mins = new Int8Array(r);
  const maxs = new Int8Array(r);
  if (!level) return { mins, maxs };
  const bins = level.mins.length;
  const size = level.binSize;
  for (let d = 0; d < r; d++) {
    const u = startFrame + d * span;
    const m = Math.max(0, Math.floor(u / size));
    if (m >= bins) continue; // past the audio: silence
    const g = Math.min(bins, Math.max(m + 1, Math.ceil((u + span) / size)));
    let lo = 127;
    let hi = -127;
    for (let b = m; b < g; b++) {
      if (level.mins[b] < lo) lo = level.mins[b];
      if (level.maxs[b] > hi) hi = level.maxs[b];
    }
    mins[d] = lo;
    maxs[d] = hi;
  }
  return { mins, maxs };
}

export function encodePeaks(peaks: PeaksData): Uint8Array {
  let length = HEADER_BYTES;
  for (const l of peaks.levels) length += 8 + 2 * l.mins.length;
  const bytes = new Uint8Array(length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, PEAKS_MAGIC);
  view.setUint8(4, PEAKS_VERSION);
  view.setUint32(5, peaks.sampleRate);
  view.setUint32(9, peaks.frames);
  view.setUint8(13, peaks.levels.length);
  let at = HEADER_BYTES;
  for (const l of peaks.levels) {
    const n = l.mins.length;
    view.setUint32(at, l.binSize);
    view.setUint32(at + 4, n);
    bytes.set(new Uint8Array(l.mins.buffer, l.mins.byteOffset, n), at + 8);
    bytes.set(new Uint8Array(l.maxs.buffer, l.maxs.byteOffset, n), at + 8 + n);
    at += 8 + 2 * n;
  }
  return bytes;
}

export function decodePeaks(input: Uint8Array | ArrayBuffer): PeaksData {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const need = (end: number) => {
    if (end > bytes.byteLength) throw new Error("truncated SWPK peaks buffer");
  };
  need(4);
  if (view.getUint32(0) !== PEAKS_MAGIC) throw new Error("not a SWPK peaks buffer");
  need(5);
  const version = view.getUint8(4);
  if (version !== PEAKS_VERSION) throw new Error(`unsupported SWPK version ${version}`);
  need(HEADER_BYTES);
  const sampleRate = view.getUint32(5);
  const frames = view.getUint32(9);
  const count = view.getUint8(13);
  const levels: PeakLevel[] = [];
  let at = HEADER_BYTES;
  for (let i = 0; i < count; i++) {
    need(at + 8);
    const binSize = view.getUint32(at);
    const n = view.getUint32(at + 4);
    need(at + 8 + 2 * n);
    const mins = new Int8Array(bytes.slice(at + 8, at + 8 + n).buffer);
    const maxs = new Int8Array(bytes.slice(at + 8 + n, at + 8 + 2 * n).buffer);
    levels.push({ binSize, mins, maxs });
    at += 8 + 2 * n;
  }
  return { v: 1, sampleRate, frames, levels };
}
