// Timecode as the user types it into a field: what the field keeps, and the
// frame it means.
import type { Rational } from "./rational";

export function timecodeInputFilter(text: string): string {
  return text.replace(/[^0-9:;]/g, "");
}

/** A typed timecode, or up to eight digits read as HHMMSSFF from the right, → frames; null when unreadable. */
export function parseTypedTimecode(text: string, rate: Rational): number | null {
  const t = text.trim().replace(/;/g, ":");
  if (t === "" || !/^[0-9:]+$/.test(t)) return null;
  const fps = Math.max(1, Math.round(rate.num / rate.den));
  let fields: number[];
  if (t.includes(":")) {
    const pieces = t.split(":").filter((p) => p !== "");
    if (pieces.length === 0 || pieces.length > 4) return null;
    fields = pieces.map(Number);
  } else {
    if (t.length > 8) return null;
    fields = [];
    for (let end = t.length; end > 0; end -= 2) fields.unshift(Number(t.slice(Math.max(0, end - 2), end)));
  }
  while (fields.length < 4) fields.unshift(0);
  const [h, m, s, f] = fields;
  return f + fps * (s + 60 * m + 3600 * h);
}
