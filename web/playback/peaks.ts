// Waveform peaks: a multi-resolution table of per-bin minimum and maximum
// sample values, and its binary "SWPK" form for the browser database.

export const PEAKS_BASE_BIN = 1024;
export const PEAKS_MERGE_FACTOR = 4;
export const PEAKS_MAX_TOP_BINS = 512;
/** "SWPK" as one big-endian 32-bit number. */
export const PEAKS_MAGIC = 0x5357504b;
const PEAKS_VERSION = 1;

export interface PeakLevel {
  /** Audio frames per bin. */
  binSize: number;
  mins: Int8Array;
  maxs: Int8Array;
}

export interface PeaksData {
  v: 1;
  sampleRate: number;
  /** Audio frames covered (one frame = one sample of every channel). */
  frames: number;
  /** Finest first. */
  levels: PeakLevel[];
}

export interface PeaksBuilder {
  /** Interleaved samples; only whole frames are used. */
  push(samples: ArrayLike<number>): void;
  finish(): PeaksData;
}

export function toPeakByte(x: number): number {
  const v = Math.round(x * 127);
  return v > 127 ? 127 : v < -127 ? -127 : v;
}

/** A growable signed byte list. */
class ByteList {
  data = new Int8Array(1024);
  length = 0;
  push(v: number): void {
    if (this.length === this.data.length) {
      const next = new Int8Array(this.data.length * 2);
      next.set(this.data);
      this.data = next;
    }
    this.data[this.length++] = v;
  }
  toArray(): Int8Array {
    return this.data.slice(0, this.length);
  }
}

export function createPeaksBuilder(sampleRate: number, channels: number, binSize = PEAKS_BASE_BIN): PeaksBuilder {
  if (!(sampleRate > 0) || !(channels > 0) || !(binSize > 0)) {
    throw new RangeError(`invalid peak builder config ${sampleRate}/${channels}/${binSize}`);
  }
  const mins = new ByteList();
  const maxs = new ByteList();
  let lo = Infinity;
  let hi = -Infinity;
  let inBin = 0;
  let total = 0;
  const closeBin = () => {
    mins.push(toPeakByte(lo));
    maxs.push(toPeakByte(hi));
    lo = Infinity;
    hi = -Infinity;
    inBin = 0;
  };
  return {
    push(samples) {
      const frames = Math.floor(samples.length / channels);
      let i = 0;
      for (let f = 0; f < frames; f++) {
        for (let c = 0; c < channels; c++, i++) {
          const x = samples[i];
          if (x < lo) lo = x;
          if (x > hi) hi = x;
        }
        if (++inBin === binSize) closeBin();
      }
      total += frames;
    },
    finish() {
      if (inBin > 0) closeBin();
      return {
        v: 1,
        sampleRate,
        frames: total,
        levels: buildPeakLevels({ binSize, mins: mins.toArray(), maxs: maxs.toArray() }),
      };
    },
  };
}

export function buildPeakLevels(level0: PeakLevel): PeakLevel[] {
  const levels = [level0];
  for (let last = level0; last.mins.length > PEAKS_MAX_TOP_BINS;) {
    const bins = last.mins.length;
    const n = Math.ceil(bins / PEAKS_MERGE_FACTOR);
    const mins = new Int8Array(n);
    const maxs = new Int8Array(n);
    for (let j = 0; j < n; j++) {
      let lo = 127;
      let hi = -127;
      const end = Math.min(j * PEAKS_MERGE_FACTOR + PEAKS_MERGE_FACTOR, bins);
      for (let k = j * PEAKS_MERGE_FACTOR; k < end; k++) {
        if (last.mins[k] < lo) lo = last.mins[k];
        if (last.maxs[k] > hi) hi = last.maxs[k];
      }
      mins[j] = lo;
      maxs[j] = hi;
    }
    last = { binSize: last.binSize * PEAKS_MERGE_FACTOR, mins, maxs };
    levels.push(last);
  }
  return levels;
}

/** Min and max per column over audio frames start..end (fractional allowed). */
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
  for (let d = 0; d < r; d++) {
    const u = startFrame + d * span;
    const f = u + span;
    const m = Math.max(0, Math.floor(u / level.binSize));
    if (m >= bins) continue;
    const g = Math.min(bins, Math.max(m + 1, Math.ceil(f / level.binSize)));
    let lo = 127;
    let hi = -127;
    for (let k = m; k < g; k++) {
      if (level.mins[k] < lo) lo = level.mins[k];
      if (level.maxs[k] > hi) hi = level.maxs[k];
    }
    mins[d] = lo;
    maxs[d] = hi;
  }
  return { mins, maxs };
}

export function encodePeaks(peaks: PeaksData): Uint8Array {
  let length = 14;
  for (const l of peaks.levels) length += 8 + 2 * l.mins.length;
  const out = new Uint8Array(length);
  const view = new DataView(out.buffer);
  view.setUint32(0, PEAKS_MAGIC);
  view.setUint8(4, PEAKS_VERSION);
  view.setUint32(5, peaks.sampleRate);
  view.setUint32(9, peaks.frames);
  view.setUint8(13, peaks.levels.length);
  let at = 14;
  for (const l of peaks.levels) {
    const n = l.mins.length;
    view.setUint32(at, l.binSize);
    view.setUint32(at + 4, n);
    at += 8;
    out.set(new Uint8Array(l.mins.buffer, l.mins.byteOffset, n), at);
    out.set(new Uint8Array(l.maxs.buffer, l.maxs.byteOffset, n), at + n);
    at += 2 * n;
  }
  return out;
}

export function decodePeaks(bytes: Uint8Array | ArrayBufferLike): PeaksData {
  const buf = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const view = new DataView(buf.buffer, buf.byteOffset, buf.byteLength);
  const need = (end: number) => {
    if (end > buf.byteLength) throw new Error("truncated SWPK peaks buffer");
  };
  if (buf.byteLength < 4 || view.getUint32(0) !== PEAKS_MAGIC) throw new Error("not a SWPK peaks buffer");
  need(14);
  const version = view.getUint8(4);
  if (version !== PEAKS_VERSION) throw new Error(`unsupported SWPK version ${version}`);
  const sampleRate = view.getUint32(5);
  const frames = view.getUint32(9);
  const count = view.getUint8(13);
  const levels: PeakLevel[] = [];
  let at = 14;
  for (let i = 0; i < count; i++) {
    need(at + 8);
    const binSize = view.getUint32(at);
    const n = view.getUint32(at + 4);
    at += 8;
    need(at + 2 * n);
    const mins = new Int8Array(buf.buffer.slice(buf.byteOffset + at, buf.byteOffset + at + n));
    const maxs = new Int8Array(buf.buffer.slice(buf.byteOffset + at + n, buf.byteOffset + at + 2 * n));
    levels.push({ binSize, mins, maxs });
    at += 2 * n;
  }
  return { v: 1, sampleRate, frames, levels };
}
