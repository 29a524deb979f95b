// Transport and view arithmetic of the store: pure functions.
import { roundHalfUp } from "../model";

/**
 * Pixels per frame. Low enough that zoom to fit shows any sequence whole:
 * ten million frames (46 hours at 60 fps) in a 1,000-pixel timeline.
 */
export const MIN_ZOOM = 0.0001;
export const MAX_ZOOM = 30;

/** The playhead frame for a requested one: rounded, kept inside the sequence. */
export function clampPlayhead(frame: number, lengthFrames: number): number {
  const last = Math.max(0, lengthFrames - 1);
  return Math.min(last, Math.max(0, roundHalfUp(frame)));
}

export function clampZoom(value: number): number {
  if (Number.isNaN(value)) return MIN_ZOOM;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, value));
}

/** The scroll that keeps frame in view, or null when it already is. */
export function scrollToShow(frame: number, scrollFrame: number, viewportWidth: number, zoom: number): number | null {
  const visible = viewportWidth / zoom;
  if (!(visible > 0)) return null;
  if (frame >= scrollFrame && frame < scrollFrame + visible) return null;
  return Math.max(0, frame - 0.1 * visible);
}

/** Zoom and scroll that fit an overflowing sequence, or null when it fits. */
export function fitOverflow(lengthFrames: number, viewportWidth: number, zoom: number): { zoom: number; scrollFrame: number } | null {
  if (!(lengthFrames > viewportWidth / zoom)) return null;
  return { zoom: Math.max(MIN_ZOOM, viewportWidth / (lengthFrames * 1.05)), scrollFrame: 0 };
}
