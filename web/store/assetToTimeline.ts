// Placing a bin asset on the timeline (the whole media, overwriting at a
// frame or at the end) and matching a clip back to its source in the source
// monitor.
import { sourceEndExclusive, type EditResult, type MediaPool, type MediaRef, type SequenceDoc } from "../model";
import type { EditOp } from "../ops";
import { reportError } from "../telemetry/reportError";
import { showToast } from "../telemetry/toasts";
import type { AssetRecord, MediaResolver } from "./ports";
import { wholeMediaFrames, type SourceMonitor } from "./sourceMonitor";

export interface PlacementHost {
  resolver: MediaResolver;
  pool: MediaPool;
  source: SourceMonitor;
  doc(): SequenceDoc;
  readOnly(): boolean;
  runOps(ops: EditOp[]): EditResult;
  fitIfOverflow(): void;
}

export interface Placement {
  placeInTimeline(assetId: string, options?: { trackId?: string; recStart?: number }): { recStart: number; recDur: number } | null;
  appendToTimeline(assetId: string): void;
  matchClipToSource(clipId: string): void;
}

/** The sequence's reference to an asset. */
export function mediaRefForAsset(record: AssetRecord, info: MediaRef["info"], ptsTable: number[] | null): MediaRef {
  const origin = record.origin;
  if (record.projectMediaId) return { kind: "projectMedia", id: record.projectMediaId, info, ptsTable };
  if (origin.kind === "take") return { kind: "take", id: origin.takeId, info, ptsTable };
  if (origin.kind === "project-media") return { kind: "projectMedia", id: origin.mediaId, info, ptsTable };
  return { kind: "local", id: record.assetId, info, ptsTable };
}

export function createPlacement(host: PlacementHost): Placement {
  const { resolver, pool } = host;

  function placeInTimeline(assetId: string, options: { trackId?: string; recStart?: number } = {}) {
    if (host.readOnly()) return null;
    const entry = resolver.get(assetId);
    const media = pool.get(assetId);
    if (!entry || !media) return null;
    const doc = host.doc();
    const kind = media.info.hasVideo ? "video" : "audio";
    const tracks = doc.tracksOf(kind);
    const track = tracks.find((t) => t.id === options.trackId) ?? tracks[0];
    if (!track) return null;
    const recStart =
      options.recStart !== undefined && Number.isFinite(options.recStart)
        ? Math.max(0, Math.floor(options.recStart + 0.5))
        : doc.durationFrames();
    let recDur: number;
    try {
      recDur = wholeMediaFrames(media, doc.settings);
    } catch (error) {
      reportError(error, { operation: "useWrenlyNleStore.placeInTimeline" });
      showToast(error instanceof Error && error.message ? error.message : "Cannot place this media", "error");
      return null;
    }
    const args: Record<string, unknown> = {
      trackId: track.id,
      mediaId: assetId,
      ref: mediaRefForAsset(entry.record, media.info, media.ptsTable),
      recStart,
      recDur,
      srcIn: 0,
      label: entry.record.label,
    };
    const audioTrack = doc.tracksOf("audio")[0];
    if (media.info.hasVideo && media.info.hasAudio && audioTrack) args.audio = { trackId: audioTrack.id };
    const result = host.runOps([{ name: "overwrite", args }]);
    if (!result.ok) {
      showToast(result.message, "error");
      return null;
    }
    host.fitIfOverflow();
    return { recStart, recDur };
  }

  return {
    placeInTimeline,
    appendToTimeline(assetId) {
      placeInTimeline(assetId);
    },
    matchClipToSource(clipId) {
      const doc = host.doc();
      const clip = doc.clipById(clipId);
      if (!clip) return;
      const media = pool.get(clip.mediaId);
      if (!media) return;
      if (!host.source.open(clip.mediaId)) return;
      const outFrame = Math.max(clip.srcIn, sourceEndExclusive(clip, media, doc.settings) - 1);
      host.source.applyMarks({ inFrame: clip.srcIn, outFrame });
      host.source.scrubTo(clip.srcIn);
    },
  };
}
