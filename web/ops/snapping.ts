// Snap targets and the snapping search. Targets are frame 0, clip edges
// (locked tracks too), markers and the playhead; not the in and out marks,
// not transition zones.
import type { SequenceDoc } from "../model";

export interface SnapTargetOptions {
  excludeClipIds?: readonly string[];
  excludeMarkerIds?: readonly string[];
  playhead?: number;
}

export interface SnapResult {
  frame: number;
  snappedTo: number | null;
}

export function snapTargets(doc: SequenceDoc, options: SnapTargetOptions = {}): number[] {
  const skipClips = new Set(options.excludeClipIds ?? []);
  const skipMarkers = new Set(options.excludeMarkerIds ?? []);
  const frames = new Set<number>([0]);
  for (const c of doc.clips) {
    if (skipClips.has(c.id)) continue;
    frames.add(c.recStart);
    frames.add(c.recStart + c.recDur);
  }
  for (const m of doc.markers) if (!skipMarkers.has(m.id)) frames.add(m.frame);
  if (options.playhead !== undefined) frames.add(options.playhead);
  return [...frames].sort((a, b) => a - b);
}

/** Nearest target within tolerance frames (inclusive); a tie goes to the earlier target. */
export function snapFrame(frame: number, targets: readonly number[], tolerance: number): SnapResult {
  if (tolerance < 0 || targets.length === 0) return { frame, snappedTo: null };
  let lo = 0;
  let hi = targets.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (targets[mid] < frame) lo = mid + 1;
    else hi = mid;
  }
  const next = lo < targets.length ? targets[lo] : undefined;
  const prev = lo > 0 ? targets[lo - 1] : undefined;
  const dPrev = prev === undefined ? Infinity : frame - prev;
  const dNext = next === undefined ? Infinity : next - frame;
  const candidate = dPrev <= dNext ? prev! : next!;
  if (Math.min(dPrev, dNext) > tolerance) return { frame, snappedTo: null };
  return { frame: candidate, snappedTo: candidate };
}
