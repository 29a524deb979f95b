// Small helpers the writers share.
import type { PoolMedia, Rational, SequenceDoc } from "../model";
import type { ExportMediaMeta } from "./types";
import type { ExportWarnings } from "./warnings";

/** Rounded to `places` decimals (halves up), in plain decimal form without trailing zeros. */
export function decimalText(value: number, places: number): string {
  const f = 10 ** places;
  const r = Math.round(value * f) / f;
  if (r === 0 || !Number.isFinite(r)) return "0";
  let s = r.toFixed(places);
  if (s.includes(".")) s = s.replace(/0+$/, "").replace(/\.$/, "");
  return s === "-0" ? "0" : s;
}

export function sameRate(a: Rational, b: Rational): boolean {
  return a.num * b.den === b.num * a.den;
}

export function poolMediaOf(id: string, meta: ExportMediaMeta): PoolMedia {
  return { id, info: meta.info, ptsTable: meta.ptsTable };
}

export function warnDeliverables(doc: SequenceDoc, w: ExportWarnings): void {
  const n = doc.deliverables.length;
  if (n === 0) return;
  w.add(
    "DELIVERABLES_DROPPED",
    `${n} deliverable format${n === 1 ? "" : "s"} (and their per-clip framing) are not written — export a .lwkx bundle to keep them`,
  );
}

/** #RRGGBB (the "#" optional, surrounding spaces ignored) as 8-bit components, or null. */
export function parseHexColor(text: string | null | undefined): [number, number, number] | null {
  const m = /^#?([0-9A-Fa-f]{6})$/.exec((text ?? "").trim());
  if (!m) return null;
  const v = parseInt(m[1], 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

/** clipsAroundEditPoint for many cuts at once: the first clip in list order
 * starting and ending at each frame of each track. */
export function cutLookup(doc: SequenceDoc) {
  const starts = new Map<string, SequenceDoc["clips"][number]>();
  const ends = new Map<string, SequenceDoc["clips"][number]>();
  for (const c of doc.clips) {
    const s = `${c.trackId}\u0000${c.recStart}`;
    const e = `${c.trackId}\u0000${c.recStart + c.recDur}`;
    if (!starts.has(s)) starts.set(s, c);
    if (!ends.has(e)) ends.set(e, c);
  }
  return (trackId: string, frame: number) => ({
    incoming: starts.get(`${trackId}\u0000${frame}`) ?? null,
    outgoing: ends.get(`${trackId}\u0000${frame}`) ?? null,
  });
}
