// Resolver of three-point edits: which record range and source in-point a
// placement gets from the marks, the playhead and the source range.
import type { PoolMedia } from "./media";
import { mediaFrameCount, recordFramesForSource } from "./timing";
import type { SequenceSettings } from "./types";

export interface PlacementRequest {
  media: PoolMedia;
  settings: Pick<SequenceSettings, "frameRate">;
  seqIn: number | null;
  /** Exclusive. */
  seqOutExcl: number | null;
  srcIn: number;
  /** Exclusive; null or absent means the end of the media. */
  srcOutExcl?: number | null;
}

export type PlacementResult = { recStart: number; recDur: number; srcIn: number } | { error: string };

export function resolvePlacement(req: PlacementRequest): PlacementResult {
  const { seqIn, seqOutExcl } = req;
  if (seqIn == null && seqOutExcl == null) return { error: "no edit point — set a mark or park the playhead" };
  if (seqIn != null && seqIn < 0) return { error: "the edit point is before the start of the sequence" };
  const n = mediaFrameCount(req.media);
  const s = Math.max(0, req.srcIn);
  const e = Math.min(req.srcOutExcl ?? n, n);
  if (s >= n) return { error: "the source in point is past the end of the media" };
  const d = recordFramesForSource(req.media, req.settings, s, e);
  if (d < 1) return { error: "the source range is empty" };
  if (seqIn == null) {
    const r = seqOutExcl! - d;
    if (r < 0) return { error: "the source is longer than the room before the out point" };
    return { recStart: r, recDur: d, srcIn: s };
  }
  if (seqOutExcl != null) {
    const l = seqOutExcl - seqIn;
    if (l < 1) return { error: "the sequence range is empty" };
    return { recStart: seqIn, recDur: Math.min(d, l), srcIn: s };
  }
  return { recStart: seqIn, recDur: d, srcIn: s };
}
