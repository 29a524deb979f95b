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
  type C = SequenceDoc["clips"][number];
  const starts = new Map<string, Map<number, C>>();
  const ends = new Map<string, Map<number, C>>();
  for (const c of doc.clips) {
    let s = starts.get(c.trackId);
    if (!s) {
      starts.set(c.trackId, (s = new Map()));
      ends.set(c.trackId, new Map());
    }
    const e = ends.get(c.trackId)!;
    const end = c.recStart + c.recDur;
    if (!s.has(c.recStart)) s.set(c.recStart, c);
    if (!e.has(end)) e.set(end, c);
  }
  return (trackId: string, frame: number) => ({
    incoming: starts.get(trackId)?.get(frame) ?? null,
    outgoing: ends.get(trackId)?.get(frame) ?? null,
  });
}
