// The probed description of a media file and the sequence's references to
// media. The schema is shared by the sequence JSON form, the project bundle
// and the media probe, so every MediaInfo is checked by one set of rules.
import { z } from "zod";
import type { Rational } from "./rational";

export type Prober = "browser-index" | "ffprobe-media-info" | "ffprobe-smart-cut" | "cli" | "unknown";
export type VfrBasis = "pts" | "declared-rates" | "insufficient";

export interface ProbeProvenance {
  prober: Prober;
  /** ISO time text of the probe. */
  at: string;
  vfrBasis?: VfrBasis;
  retimeRefused?: string[];
}

export interface MediaInfo {
  durationSec: number;
  hasVideo: boolean;
  hasAudio: boolean;
  /** Coded picture size; 0 for audio-only media. */
  width: number;
  height: number;
  /** Nominal or inferred rate; an audio-only probe writes 24/1. */
  frameRate: Rational;
  isVfr: boolean;
  /** Number of video frames, null when unknown. */
  nbFrames: number | null;
  rotation?: number;
  pixelAspect?: Rational;
  startTimecode?: string | null;
  sourceTcFrames?: number | null;
  codec?: string;
  videoTrackCount?: number;
  audioTrackCount?: number;
  probe?: ProbeProvenance;
}

export type MediaRefKind = "take" | "projectMedia" | "local";

/** A sequence's reference to one media item. */
export interface MediaRef {
  kind: MediaRefKind;
  /** The take, project-media or asset id. */
  id: string;
  info?: MediaInfo;
  /** Presentation times in seconds, one per source frame. */
  ptsTable?: number[] | null;
}

/** One probed media item of the page's media pool. */
export interface PoolMedia {
  id: string;
  info: MediaInfo;
  /** Presentation times, or null for constant-rate media. */
  ptsTable: number[] | null;
}

/** What the conformed time mapping reads of a media item. */
export interface MediaTiming {
  media: MediaInfo;
  ptsTable: number[] | null | undefined;
}

export const positiveRatioSchema = z.object({
  num: z.number().int().positive(),
  den: z.number().int().positive(),
});

export const probeProvenanceSchema = z.object({
  prober: z.enum(["browser-index", "ffprobe-media-info", "ffprobe-smart-cut", "cli", "unknown"]),
  at: z.string(),
  vfrBasis: z.enum(["pts", "declared-rates", "insufficient"]).optional(),
  retimeRefused: z.array(z.string()).optional(),
});

export const mediaInfoSchema = z.object({
  durationSec: z.number(),
  hasVideo: z.boolean(),
  hasAudio: z.boolean(),
  width: z.number().int(),
  height: z.number().int(),
  frameRate: positiveRatioSchema,
  isVfr: z.boolean(),
  nbFrames: z.number().int().nullable(),
  rotation: z.number().int().optional(),
  pixelAspect: positiveRatioSchema.optional(),
  startTimecode: z.string().nullable().optional(),
  sourceTcFrames: z.number().int().nullable().optional(),
  codec: z.string().optional(),
  videoTrackCount: z.number().int().nonnegative().optional(),
  audioTrackCount: z.number().int().nonnegative().optional(),
  probe: probeProvenanceSchema.optional(),
});

export const mediaRefSchema = z.object({
  kind: z.enum(["take", "projectMedia", "local"]),
  id: z.string().min(1),
  info: mediaInfoSchema.optional(),
  ptsTable: z.array(z.number()).nullable().optional(),
});

// The schemas must produce exactly the interfaces above.
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
const mediaInfoShapeMatches: Same<z.infer<typeof mediaInfoSchema>, MediaInfo> = true;
const mediaRefShapeMatches: Same<z.infer<typeof mediaRefSchema>, MediaRef> = true;
void mediaInfoShapeMatches;
void mediaRefShapeMatches;
