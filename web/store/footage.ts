// The bound project's footage listing turned into resolver records, pool
// media, rank and slate tables: the pure half of the footage refresh.
import type { MediaInfo, PoolMedia } from "../model";
import type { FootageScene, FootageTimeline } from "../model/binState";
import type { TakeSlate } from "../model/binLabels";
import type { AssetInfo, AssetRecord } from "./ports";

/** What stands in for the media of a take that has not been analysed yet. */
export const PLACEHOLDER_MEDIA_INFO: MediaInfo = {
  durationSec: 0,
  hasVideo: true,
  hasAudio: false,
  width: 0,
  height: 0,
  frameRate: { num: 24, den: 1 },
  isVfr: false,
  nbFrames: null,
};

export interface FootageTake {
  id: string;
  slate?: TakeSlate | null;
  url?: string | null;
  label?: string | null;
  media?: MediaInfo | null;
  ptsTable?: number[] | null;
  unprobed?: boolean;
  sceneId?: string | null;
  timelineId?: string | null;
}

export interface ProjectFootage {
  takes: FootageTake[];
  scenes: FootageScene[];
  timelines: FootageTimeline[];
}

const EMPTY_FINGERPRINT = { v: 1 as const, bytes: 0, headHash: "", tailHash: "" };

export function isProjectFootage(value: unknown): value is ProjectFootage {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return Array.isArray(v.takes) && v.takes.every((t) => typeof t === "object" && t !== null && typeof (t as FootageTake).id === "string");
}

/** The listing with missing scene and timeline lists read as empty. */
export function footageListing(footage: ProjectFootage): ProjectFootage {
  return {
    takes: footage.takes,
    scenes: Array.isArray(footage.scenes) ? footage.scenes : [],
    timelines: Array.isArray(footage.timelines) ? footage.timelines : [],
  };
}

export function isAnalysed(take: FootageTake): boolean {
  return take.unprobed !== true;
}

export function takeAsset(take: FootageTake): AssetInfo {
  const media = take.media && isAnalysed(take) ? take.media : PLACEHOLDER_MEDIA_INFO;
  const rotation = take.media?.rotation;
  return {
    media,
    ptsTable: take.ptsTable ?? null,
    rotation: typeof rotation === "number" && Number.isFinite(rotation) ? rotation : 0,
  };
}

export function takeRecord(take: FootageTake): AssetRecord {
  return {
    assetId: take.id,
    origin: { kind: "take", takeId: take.id },
    fingerprint: { ...EMPTY_FINGERPRINT },
    asset: takeAsset(take),
    label: take.label ?? take.id,
  };
}

/** The pool entry of an analysed take, or null. */
export function takePoolMedia(take: FootageTake): PoolMedia | null {
  if (!take.media || !isAnalysed(take)) return null;
  return { id: take.id, info: take.media, ptsTable: take.ptsTable ?? null };
}

export function hasNoFrameCount(record: AssetRecord): boolean {
  return record.asset.media.hasVideo && record.asset.media.nbFrames == null;
}
