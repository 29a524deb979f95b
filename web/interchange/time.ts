// Time in the forms the interchange formats need.
import { formatTimecode, makeRate, parseTimecode, type Rational } from "../model";

export const PREMIERE_TICKS_PER_SECOND = 254_016_000_000;
const TICKS = 254_016_000_000n;

function gcd(a: number, b: number): number {
  a = Math.abs(a);
  b = Math.abs(b);
  while (b) [a, b] = [b, a % b];
  return a;
}

export function reduceRational(num: number, den: number): { num: number; den: number } {
  let n = Math.trunc(num);
  let d = Math.trunc(den);
  const g = gcd(n, d) || 1;
  n /= g;
  d /= g;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return { num: n === 0 ? 0 : n, den: d };
}

export function checkedFrameRate(rate: { num: number; den: number }): Rational {
  return makeRate(rate.num, rate.den);
}

export function isNtscRate(rate: { num: number; den: number }): boolean {
  return rate.den % 1001 === 0;
}

export function xmemlRate(rate: { num: number; den: number }): { timebase: number; ntsc: boolean } {
  const r = checkedFrameRate(rate);
  return { timebase: Math.round(r.num / r.den), ntsc: isNtscRate(r) };
}

function secondsText(num: number, den: number): string {
  const r = reduceRational(num, den);
  return r.den === 1 ? `${r.num}s` : `${r.num}/${r.den}s`;
}

export function fcpxmlTime(frames: number, rate: { num: number; den: number }): string {
  const f = Math.trunc(frames);
  if (f === 0) return "0s";
  return secondsText(f * rate.den, rate.num);
}

export function fcpxmlFrameDuration(rate: { num: number; den: number }): string {
  return secondsText(rate.den, rate.num);
}

// Integer arithmetic: tick counts of long timelines pass 2^53.
function roundDivHalfUp(n: bigint, d: bigint): bigint {
  if (d < 0n) {
    n = -n;
    d = -d;
  }
  const twice = 2n * n + d;
  const q = twice / (2n * d);
  // BigInt division truncates toward zero; floor it.
  return twice % (2n * d) !== 0n && twice < 0n ? q - 1n : q;
}

export function premiereTicks(frames: number, rate: { num: number; den: number }): bigint {
  const f = BigInt(Math.trunc(frames));
  return roundDivHalfUp(f * BigInt(Math.trunc(rate.den)) * TICKS, BigInt(Math.trunc(rate.num)));
}

export function timecodeAt(frames: number, rate: { num: number; den: number }, dropFrame: boolean): string {
  return formatTimecode(frames, checkedFrameRate(rate), dropFrame);
}

export function parseTimecodeAt(text: string, rate: { num: number; den: number }): number {
  return parseTimecode(text, checkedFrameRate(rate));
}

export interface OtioRationalTime {
  OTIO_SCHEMA: "RationalTime.1";
  value: number;
  rate: number;
}

export function otioRationalTime(frames: number, rate: { num: number; den: number }): OtioRationalTime {
  const r = checkedFrameRate(rate);
  return { OTIO_SCHEMA: "RationalTime.1", value: Math.trunc(frames) || 0, rate: r.num / r.den };
}
