// Mapping between record frames of a sequence and frames of a clip's source:
// conform decisions, speed, reversal, variable frame rate and handles.
import { WrenlyError } from "./errors";
import { frameNearestTime, sortedTableOf, timeOfFrame } from "./frameTable";
import type { MediaInfo, MediaTiming, PoolMedia } from "./media";
import { clipSpeedFactor, framesToSeconds, isReversed, makeRate, rateToFps, roundHalfUp, secondsToFrames, type Rational } from "./rational";
import type { SequenceSettings } from "./types";

/** Added before rounding down conformed counts, so exact ratios survive float error. */
export const FRAME_EPSILON = 1e-6;

/** The parts of a clip the time mapping reads. */
export interface TimedClip {
  srcIn: number;
  recDur: number;
  speed?: Rational | null;
}

type RateSettings = Pick<SequenceSettings, "frameRate">;

/** Floor of a / b for integers a and b > 0, exact even where the float quotient rounds. */
function floorDiv(a: number, b: number): number {
  let q = Math.floor(a / b);
  if (q * b > a) q -= 1;
  else if ((q + 1) * b <= a) q += 1;
  return q;
}

function ceilDiv(a: number, b: number): number {
  return -floorDiv(-a, b);
}

export function mediaRate(info: MediaInfo): Rational {
  return makeRate(info.frameRate.num, info.frameRate.den);
}

export function sameMediaRate(a: MediaInfo, b: MediaInfo): boolean {
  return Math.abs(rateToFps(mediaRate(a)) - rateToFps(mediaRate(b))) < 1e-6;
}

function hasTable(timing: MediaTiming): boolean {
  return timing.media.isVfr && timing.ptsTable != null && timing.ptsTable.length > 0;
}

export function sourceFrameSeconds(frame: number, timing: MediaTiming): number {
  if (hasTable(timing)) return timeOfFrame(frame, sortedTableOf(timing.ptsTable!));
  return framesToSeconds(frame, mediaRate(timing.media));
}

export function sourceFrameAtSeconds(seconds: number, timing: MediaTiming): number {
  if (hasTable(timing)) return frameNearestTime(seconds, sortedTableOf(timing.ptsTable!));
  return secondsToFrames(seconds, mediaRate(timing.media));
}

function timingOf(media: PoolMedia): MediaTiming {
  return { media: media.info, ptsTable: media.ptsTable };
}

export function needsConform(media: PoolMedia, settings: RateSettings): boolean {
  if (media.info.isVfr) return true;
  const m = rateToFps(mediaRate(media.info));
  const s = rateToFps(makeRate(settings.frameRate.num, settings.frameRate.den));
  return Math.abs(m - s) >= 1e-6;
}

export function assertConformable(media: PoolMedia, settings: RateSettings): void {
  if (!needsConform(media, settings) || !media.info.isVfr) return;
  if (media.ptsTable == null || media.ptsTable.length === 0) {
    throw new WrenlyError(
      "FRAME_LOCK_VIOLATION",
      `media ${media.id} is VFR with no PTS table — re-probe it before conforming (cannot map frames without drift)`,
    );
  }
}

export function mediaFrameCount(media: PoolMedia): number {
  const info = media.info;
  if (info.nbFrames != null) return info.nbFrames;
  return Math.max(1, roundHalfUp((info.durationSec * info.frameRate.num) / info.frameRate.den));
}

/** Seconds of one sequence frame. */
export function sequenceFrameSeconds(settings: RateSettings): number {
  return (1 * settings.frameRate.den) / settings.frameRate.num;
}

/** Source frames advanced after n record frames, without conform. */
export function speedOffset(clip: { speed?: Rational | null }, n: number): number {
  const speed = clip.speed;
  if (!speed) return n;
  const s = speed.num < 0 ? -1 : 1;
  return s * floorDiv(n * Math.abs(speed.num), speed.den);
}

/** Source frame shown at recStart + offset (offset may lie outside the clip). */
export function sourceFrameAt(clip: TimedClip, media: PoolMedia, settings: RateSettings, offset: number): number {
  if (!needsConform(media, settings)) return clip.srcIn + speedOffset(clip, offset);
  assertConformable(media, settings);
  const timing = timingOf(media);
  const t0 = sourceFrameSeconds(clip.srcIn, timing);
  const d = sequenceFrameSeconds(settings) * clipSpeedFactor(clip);
  return sourceFrameAtSeconds(t0 + offset * d, timing);
}

export function sourceRange(clip: TimedClip, media: PoolMedia, settings: RateSettings): { start: number; endExcl: number } {
  const n = sourceFrameAt(clip, media, settings, clip.recDur);
  if (isReversed(clip.speed)) return { start: n + 1, endExcl: clip.srcIn + 1 };
  return { start: clip.srcIn, endExcl: n };
}

export function sourceEndExclusive(clip: TimedClip, media: PoolMedia, settings: RateSettings): number {
  if (isReversed(clip.speed)) return clip.srcIn + 1;
  return sourceFrameAt(clip, media, settings, clip.recDur - 1) + 1;
}

export function recordFramesForSource(
  media: PoolMedia,
  settings: RateSettings,
  from: number,
  toExcl: number,
  speed?: Rational | null,
): number {
  if (toExcl <= from) return 0;
  if (!needsConform(media, settings)) {
    const c = toExcl - from;
    if (!speed) return c;
    return Math.max(0, ceilDiv(c * speed.den, Math.abs(speed.num)));
  }
  assertConformable(media, settings);
  const timing = timingOf(media);
  const t1 = sourceFrameSeconds(from, timing);
  const t2 = sourceFrameSeconds(toExcl - 1, timing);
  const factor = speed ? speed.num / speed.den : 1;
  const step = Math.abs(sequenceFrameSeconds(settings) * factor);
  return Math.floor((t2 - t1) / step + FRAME_EPSILON) + 1;
}

/** Record frames available from srcIn onward, in the play direction. */
export function availableRecFrames(clip: TimedClip, media: PoolMedia, settings: RateSettings): number {
  const n = mediaFrameCount(media);
  if (isReversed(clip.speed)) {
    // A reversed clip whose first frame lies past the media end has nothing to play.
    if (clip.srcIn >= n) return 0;
    return recordFramesForSource(media, settings, 0, clip.srcIn + 1, clip.speed);
  }
  return recordFramesForSource(media, settings, clip.srcIn, n, clip.speed);
}

/** Record frames of source before the clip's first shown frame. */
export function headHandle(clip: TimedClip, media: PoolMedia, settings: RateSettings): number {
  const reversed = isReversed(clip.speed);
  const n = mediaFrameCount(media);
  if (!needsConform(media, settings)) {
    const o = reversed ? n - 1 - clip.srcIn : clip.srcIn;
    const speed = clip.speed;
    if (!speed) return o;
    return floorDiv(o * speed.den, Math.abs(speed.num));
  }
  assertConformable(media, settings);
  const timing = timingOf(media);
  const tIn = sourceFrameSeconds(clip.srcIn, timing);
  // Distance measured against the play direction: a first frame past the
  // media end leaves a deficit, not a handle.
  const dist = reversed ? sourceFrameSeconds(n - 1, timing) - tIn : tIn - sourceFrameSeconds(0, timing);
  const step = Math.abs(sequenceFrameSeconds(settings) * clipSpeedFactor(clip));
  return Math.floor(dist / step + FRAME_EPSILON);
}

/** Record frames of source after the clip's last shown frame. */
export function tailHandle(clip: TimedClip, media: PoolMedia, settings: RateSettings): number {
  return Math.max(0, availableRecFrames(clip, media, settings) - clip.recDur);
}
