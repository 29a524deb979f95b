// A video track's frame rate from its sample times: variable-rate detection and snapping to the common rates.
import type { Rational } from "../model";
import type { SampleEntry } from "./demuxTypes";

const VFR_TOLERANCE = 0.005;
const SNAP_TOLERANCE = 0.002;
const NOMINAL_ACCEPTANCE = 0.02;
const INTEGER_TOLERANCE = 0.0002;
const MIN_INTERVAL = 0.000000001;

export type VfrBasis = "pts" | "insufficient";

export const COMMON_FRAME_RATES: ReadonlyArray<Rational> = [
  { num: 24000, den: 1001 },
  { num: 24, den: 1 },
  { num: 25, den: 1 },
  { num: 30000, den: 1001 },
  { num: 30, den: 1 },
  { num: 48, den: 1 },
  { num: 50, den: 1 },
  { num: 60000, den: 1001 },
  { num: 60, den: 1 },
  { num: 100, den: 1 },
  { num: 120000, den: 1001 },
  { num: 120, den: 1 },
];

/** Page rounding: nearest integer, halves up. */
const roundHalfUp = (x: number): number => Math.floor(x + 0.5);

interface IntervalStats {
  median: number;
  smallest: number;
  isVfr: boolean;
}

/** Median and smallest interval in one pass and one typed-array sort (an hour is 100k+ frames). */
function intervalStats(pts: readonly number[]): IntervalStats {
  const n = pts.length - 1;
  const sorted = new Float64Array(n);
  for (let i = 0; i < n; i++) sorted[i] = Math.max(MIN_INTERVAL, pts[i + 1] - pts[i]);
  sorted.sort();
  const mid = n >> 1;
  const median = n % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  const mean = (pts[n] - pts[0]) / n;
  return { median, smallest: sorted[0], isVfr: Math.abs(median - mean) / median > VFR_TOLERANCE };
}

export function detectVfr(pts: readonly number[]): { isVfr: boolean; basis: VfrBasis } {
  if (pts.length < 2) return { isVfr: false, basis: "insufficient" };
  return { isVfr: intervalStats(pts).isVfr, basis: "pts" };
}

export function snapToCommonRate(fps: number): Rational | null {
  let best: Rational | null = null;
  let bestErr = Infinity;
  for (const rate of COMMON_FRAME_RATES) {
    const r = rate.num / rate.den;
    const err = Math.abs(r - fps) / r;
    if (err < bestErr) {
      bestErr = err;
      best = rate;
    }
  }
  return best && bestErr <= SNAP_TOLERANCE ? { ...best } : null;
}

export function rateFromFps(fps: number): Rational {
  const i = roundHalfUp(fps);
  if (i >= 1 && Math.abs(fps - i) / fps < INTEGER_TOLERANCE) return { num: i, den: 1 };
  const k = roundHalfUp((fps * 1001) / 1000);
  if (k >= 1 && Math.abs(fps - (k * 1000) / 1001) / fps < INTEGER_TOLERANCE) return { num: k * 1000, den: 1001 };
  return { num: Math.max(1, roundHalfUp(fps * 1000)), den: 1000 };
}

export interface InferredRate {
  frameRate: Rational;
  isVfr: boolean;
  vfrBasis: VfrBasis;
}

export function inferFrameRate(pts: readonly number[], nominal: Rational | null): InferredRate {
  const n = nominal && nominal.den > 0 ? nominal.num / nominal.den : 0;
  const pick = (f: number): Rational => snapToCommonRate(f) ?? rateFromFps(f);
  if (pts.length < 2) {
    return { frameRate: n > 0 ? pick(n) : { num: 1, den: 1 }, isVfr: false, vfrBasis: "insufficient" };
  }
  const stats = intervalStats(pts);
  const measured = stats.isVfr ? 1 / stats.smallest : 1 / stats.median;
  const candidate = n > 0 && Math.abs(n - measured) / measured <= NOMINAL_ACCEPTANCE ? n : measured;
  return { frameRate: pick(candidate), isVfr: stats.isVfr, vfrBasis: "pts" };
}

/** 1 / the upper-middle interval of the times, or null. */
export function medianDeltaFps(pts: readonly number[]): number | null {
  if (pts.length < 2) return null;
  const deltas = new Float64Array(pts.length - 1);
  for (let i = 1; i < pts.length; i++) deltas[i - 1] = pts[i] - pts[i - 1];
  deltas.sort();
  const d = deltas[Math.floor(deltas.length / 2)];
  return d > 0 ? 1 / d : null;
}

/** Every sample's presentation time in seconds, ascending. */
export function sortedSeconds(samples: readonly SampleEntry[]): number[] {
  const times = new Float64Array(samples.length);
  for (let i = 0; i < samples.length; i++) times[i] = samples[i].ctsUs / 1_000_000;
  return Array.from(times.sort());
}
