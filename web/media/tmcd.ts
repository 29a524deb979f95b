/**
 * QuickTime timecode: the start frame of a tmcd track, formatted as
 * HH:MM:SS:FF (HH:MM:SS;FF for drop frame).
 */

export interface TmcdDescription {
  dropFrame: boolean;
  framesPerSecond: number;
}

/** Reads the tmcd sample-description payload (after the 8-byte sample-entry header). */
export function parseTmcdPayload(payload: Uint8Array): TmcdDescription | null {
  if (payload.length < 17) return null;
  const view = new DataView(payload.buffer, payload.byteOffset, payload.byteLength);
  const flags = view.getUint32(4);
  const framesPerSecond = payload[16];
  if (framesPerSecond === 0) return null;
  return { dropFrame: (flags & 1) === 1, framesPerSecond };
}

const pad2 = (n: number): string => String(n).padStart(2, "0");

export function formatTmcdTimecode(frame: number, framesPerSecond: number, dropFrame: boolean): string {
  const n = framesPerSecond;
  const perHour = n * 3600;
  const perDay = 24 * perHour;
  let number = ((frame % perDay) + perDay) % perDay;
  if (dropFrame) {
    const d = Math.round(n / 15);
    const tenMinutes = n * 600 - 9 * d;
    const minute = n * 60 - d;
    const m = Math.floor(number / tenMinutes);
    const r = number % tenMinutes;
    number += 9 * d * m;
    if (r > d) number += d * Math.floor((r - d) / minute);
  }
  const ff = number % n;
  const ss = Math.floor(number / n) % 60;
  const mm = Math.floor(number / (60 * n)) % 60;
  const hh = Math.floor(number / perHour) % 24;
  return `${pad2(hh)}:${pad2(mm)}:${pad2(ss)}${dropFrame ? ";" : ":"}${pad2(ff)}`;
}

/** Timecode text from the description payload and the first sample's bytes, or null. */
export function readTmcdTimecode(payload: Uint8Array | null, firstSample: Uint8Array | null): string | null {
  if (!payload || !firstSample || firstSample.length < 4) return null;
  const desc = parseTmcdPayload(payload);
  if (!desc) return null;
  const start = ((firstSample[0] << 24) >>> 0) + (firstSample[1] << 16) + (firstSample[2] << 8) + firstSample[3];
  return formatTmcdTimecode(start, desc.framesPerSecond, desc.dropFrame);
}
