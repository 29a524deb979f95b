// Whether a file is the media an imported edit list describes, when there is
// no fingerprint to compare: what its probe found against what the list
// states (frame rate, frame size, length).
import type { MediaInfo } from "../model/media";

/** Rates may differ by this share: tells 24000/1001 from 24 (0.1 % apart), forgives a rate written as 23.976. */
export const RATE_TOLERANCE = 0.0005;
/** Lengths may differ by this many frames of the stated rate, or by this share of the length when that is more. */
export const DURATION_TOLERANCE_FRAMES = 2;
export const DURATION_TOLERANCE_SHARE = 0.001;

const fpsOf = (m: MediaInfo) => m.frameRate.num / m.frameRate.den;

/** The first thing that tells the found file apart from the stated media, or null when they agree. */
export function probeDisagreement(stated: MediaInfo, found: MediaInfo): string | null {
  const statedFps = fpsOf(stated);
  if (stated.hasVideo) {
    if (!found.hasVideo) return "it has no picture";
    const fps = fpsOf(found);
    if (!(Math.abs(fps - statedFps) <= RATE_TOLERANCE * statedFps)) return `it runs at ${fps.toFixed(3)} fps, not ${statedFps.toFixed(3)}`;
    if (stated.width > 0 && stated.height > 0 && (found.width !== stated.width || found.height !== stated.height)) {
      return `it is ${found.width}×${found.height}, not ${stated.width}×${stated.height}`;
    }
  }
  if (stated.hasAudio && !found.hasAudio) return "it has no sound";
  if (stated.durationSec > 0 && Number.isFinite(statedFps) && statedFps > 0) {
    const slack = Math.max(DURATION_TOLERANCE_FRAMES / statedFps, DURATION_TOLERANCE_SHARE * stated.durationSec);
    if (!(Math.abs(found.durationSec - stated.durationSec) <= slack)) {
      return `it lasts ${found.durationSec.toFixed(2)} s, not ${stated.durationSec.toFixed(2)} s`;
    }
  }
  return null;
}

/**
 * The file's probe with the source timecode an edit list gave it: the list's
 * count of frames wins, except a zero (the list's default) over a file that
 * carries a timecode of its own.
 */
export function withListedTimecode(media: MediaInfo, listed: number | null | undefined): MediaInfo {
  if (typeof listed !== "number" || !Number.isInteger(listed) || listed < 0) return media;
  if (listed === 0 && typeof media.startTimecode === "string" && media.startTimecode !== "") return media;
  return { ...media, sourceTcFrames: listed };
}
