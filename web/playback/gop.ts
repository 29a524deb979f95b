// Pure pieces of frame decoding: the GOP index, the preview plan and the
// decode windows.
import type { SampleEntry } from "../media/demuxTypes";

export interface Gop {
  /** Position of its first sample in the (decode-order) sample list. */
  firstChunk: number;
  length: number;
  /** Its first frame number; equal to firstChunk. */
  offset: number;
}

export interface PreviewPlan {
  divisor: number;
  width: number;
  height: number;
}

export interface DecodeWindow {
  lo: number;
  hi: number;
  keepLo: number;
  keepHi: number;
  /** Presentation time in whole microseconds → frame number, while a decode runs. */
  index?: Map<number, number>;
}

/** A request more than this many frames from the last anchor is a seek. */
export const SEEK_DISTANCE = 24;
/** Frames a seek's first window asks for at most. */
export const SEEK_SPAN = 24;
const CACHE_BUDGET_BYTES = 268_435_456;

/** A new GOP at every sync sample from position 1 on; position 0 always starts one. */
export function buildGopIndex(samples: readonly Pick<SampleEntry, "isSync">[]): Gop[] {
  const gops: Gop[] = [];
  for (let i = 0; i < samples.length; i++) {
    if (i === 0 || samples[i].isSync) gops.push({ firstChunk: i, length: 0, offset: i });
    gops[gops.length - 1].length++;
  }
  return gops;
}

/** Index of the last GOP whose offset ≤ frame (−1 when none). */
export function findGop(gops: readonly Gop[], frame: number): number {
  let lo = 0;
  let hi = gops.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >>> 1;
    if (gops[mid].offset <= frame) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

const evenRound = (v: number) => Math.max(2, Math.round(v / 2) * 2);

export function previewDecodePlan(width: number, height: number, limit: { width: number; height: number } | null): PreviewPlan {
  const full = { divisor: 1, width, height };
  if (!limit || width <= 0 || height <= 0 || limit.width <= 0 || limit.height <= 0) return full;
  const tw = 0.95 * limit.width;
  const th = 0.95 * limit.height;
  let divisor = 1;
  while (divisor < 8) {
    const trial = divisor * 2;
    const w = Math.floor(width / trial);
    const h = Math.floor(height / trial);
    if (w < tw || h < th || w < 320) break;
    divisor = trial;
  }
  if (divisor === 1) return full;
  return { divisor, width: evenRound(width / divisor), height: evenRound(height / divisor) };
}

/** Frames of a plan's size that fit the 256 MiB budget at 1.5 bytes a pixel. */
export function planCapacity(plan: { width: number; height: number }): number {
  return Math.max(1, Math.floor(CACHE_BUDGET_BYTES / Math.max(1, plan.width * plan.height * 1.5)));
}

export interface CacheRoom {
  capacity: number;
  liveSize: number;
  has(frame: number): boolean;
}

export function windowFor(gop: Gop, frame: number, dir: number, prefetch: boolean, seeking: boolean, cache: CacheRoom): DecodeWindow {
  const last = gop.offset + gop.length - 1;
  const budget = prefetch ? Math.max(1, cache.capacity - cache.liveSize) : Math.max(1, cache.capacity);
  const span = seeking ? Math.min(budget, SEEK_SPAN) : budget;
  const d = Math.min(last, Math.max(gop.offset, frame));
  if (dir < 0) {
    const n = Math.min(span, gop.length);
    let lo = Math.max(gop.offset, d - n + 1);
    while (lo < d && cache.has(lo)) lo++;
    return { lo, hi: d, keepLo: lo, keepHi: d };
  }
  const ask = Math.max(1, Math.min(span, gop.length) - 3);
  const hi = Math.min(last, d + ask - 1);
  const spare = Math.max(0, budget - (hi - d + 1));
  return { lo: d, hi, keepLo: Math.max(gop.offset, d - spare), keepHi: Math.min(last, d + budget - 1) };
}
