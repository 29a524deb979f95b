// Rational frame rates and clip speeds, and the frame/second conversions.
// "round" is to the nearest integer with halves toward +infinity, which is
// exactly what Math.round does (2.5 → 3, −2.5 → −2).

export interface Rational {
  num: number;
  den: number;
}

/** Nearest integer, halves toward positive infinity. */
export const roundHalfUp = Math.round;

/** The eight standard rates, in frames per second. */
export const STANDARD_FRAME_RATES: readonly number[] = Object.freeze([24, 24000 / 1001, 25, 30, 30000 / 1001, 50, 60, 60000 / 1001]);

/**
 * Greatest common divisor. Refuses what is not a finite number: `x % Infinity`
 * and NaN would keep the loop going for ever.
 */
export function gcd(a: number, b: number): number {
  if (!Number.isFinite(a) || !Number.isFinite(b)) throw new RangeError(`gcd of ${a} and ${b}`);
  let x = Math.abs(a);
  let y = Math.abs(b);
  while (y !== 0) {
    const t = x % y;
    x = y;
    y = t;
  }
  return x;
}

/** Reduced speed; null for normal forward speed and for anything unreadable. */
export function normalizeSpeed(speed: Rational | null | undefined): Rational | null {
  if (speed == null) return null;
  const { num, den } = speed;
  if (!Number.isInteger(num) || !Number.isInteger(den) || num === 0 || den === 0) return null;
  const g = gcd(Math.abs(num), Math.abs(den));
  const sign = num < 0 !== den < 0 ? -1 : 1;
  const n = (sign * Math.abs(num)) / g;
  const d = Math.abs(den) / g;
  if (n === d) return null;
  return { num: n, den: d };
}

export function clipSpeedFactor(clip: { speed?: Rational | null }): number {
  const s = clip.speed;
  return s ? s.num / s.den : 1;
}

export function isReversed(speed: Rational | null | undefined): boolean {
  return speed != null && speed.num < 0;
}

export function makeRate(num: number, den = 1): Rational {
  if (!Number.isFinite(num) || !Number.isFinite(den) || num <= 0 || den <= 0) {
    throw new RangeError(`invalid frame rate ${num}/${den}`);
  }
  return { num, den };
}

export function rateToFps(rate: Rational): number {
  return rate.num / rate.den;
}

export function secondsToFrames(seconds: number, rate: Rational): number {
  return roundHalfUp((seconds * rate.num) / rate.den);
}

export function framesToSeconds(frames: number, rate: Rational): number {
  return (frames * rate.den) / rate.num;
}

export function isStandardRate(rate: Rational): boolean {
  const fps = rate.num / rate.den;
  return STANDARD_FRAME_RATES.some((r) => Math.abs(fps - r) <= 1e-6);
}
