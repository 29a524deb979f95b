// SMPTE timecode, with drop-frame numbering at nominal 30 and 60 fps.
import { EdlError } from "./errors";
import { roundHalfUp, type Rational } from "./rational";

function nominalRate(rate: Rational): number {
  const n = roundHalfUp(rate.num / rate.den);
  // Below 0.5 fps the nominal rate is 0 and no timecode exists.
  if (!(n >= 1)) throw new RangeError(`no timecode at ${rate.num}/${rate.den} fps`);
  return n;
}

function checkDropRate(n: number): void {
  if (n !== 30 && n !== 60) {
    throw new EdlError("DROPFRAME_INVALID_RATE", `drop-frame is only valid at 30/60 fps, not ${n}`);
  }
}

const pad2 = (v: number): string => (v < 10 ? `0${v}` : String(v));

export function formatTimecode(frames: number, rate: Rational, dropFrame: boolean): string {
  const fps = rate.num / rate.den;
  const n = nominalRate(rate);
  if (dropFrame) checkDropRate(n);
  const perHour = n * 3600;
  const perMinute = n * 60;
  const perTenMinutes = roundHalfUp(fps * 600);
  // A drop-frame day holds 144 ten-minute blocks, fewer frames than the
  // nominal day; wrapping at the nominal day would mislabel negative frames.
  const perDay = dropFrame ? perTenMinutes * 144 : perHour * 24;
  let l = Math.trunc(frames);
  l = ((l % perDay) + perDay) % perDay;
  if (dropFrame) {
    const k = n === 60 ? 4 : 2;
    const g = Math.floor(l / perTenMinutes);
    const p = l % perTenMinutes;
    l += k * 9 * g;
    if (p > k) l += k * Math.floor((p - k) / (perMinute - k));
  }
  const ff = l % n;
  const ss = Math.floor(l / n) % 60;
  const mm = Math.floor(l / perMinute) % 60;
  const hh = Math.floor(l / perHour) % 24;
  // One string from its character codes: lists of timecodes (EDLs) make many.
  if (ff < 100) {
    const tens = (v: number) => 48 + Math.floor(v / 10);
    const ones = (v: number) => 48 + (v % 10);
    return String.fromCharCode(tens(hh), ones(hh), 58, tens(mm), ones(mm), 58, tens(ss), ones(ss), dropFrame ? 59 : 58, tens(ff), ones(ff));
  }
  return `${pad2(hh)}:${pad2(mm)}:${pad2(ss)}${dropFrame ? ";" : ":"}${pad2(ff)}`;
}

const TIMECODE_RE = /^(\d{1,2}):(\d{2}):(\d{2})([:;])(\d{2,3})$/;

export function parseTimecode(text: string, rate: Rational): number {
  const m = TIMECODE_RE.exec(text);
  if (!m) throw new EdlError("BAD_TIMECODE", `not a SMPTE timecode: "${text}"`);
  const drop = m[4] === ";";
  const n = nominalRate(rate);
  if (drop) checkDropRate(n);
  const hh = Number(m[1]);
  const mm = Number(m[2]);
  const ss = Number(m[3]);
  const ff = Number(m[5]);
  if (ff >= n) throw new EdlError("BAD_TIMECODE", `frame field ${ff} >= ${n}fps`);
  let frames = n * 3600 * hh + n * 60 * mm + n * ss + ff;
  if (drop) {
    const k = n === 60 ? 4 : 2;
    const minutes = 60 * hh + mm;
    frames -= k * (minutes - Math.floor(minutes / 10));
  }
  return frames;
}
