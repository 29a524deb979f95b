// Ready-made framings: picture-in-picture corners and split-screen panes.
import { IDENTITY_TRANSFORM, normalizeTransform } from "./transform";
import type { Transform } from "./types";

export type OverlayAnchor =
  "top-left" | "top-center" | "top-right" | "center-left" | "center" | "center-right" | "bottom-left" | "bottom-center" | "bottom-right";

/** Anchor → x and y signs (y grows upward). */
export const OVERLAY_ANCHORS: Readonly<Record<OverlayAnchor, readonly [number, number]>> = Object.freeze({
  "top-left": [-1, 1],
  "top-center": [0, 1],
  "top-right": [1, 1],
  "center-left": [-1, 0],
  center: [0, 0],
  "center-right": [1, 0],
  "bottom-left": [-1, -1],
  "bottom-center": [0, -1],
  "bottom-right": [1, -1],
});

/** A picture of the given size whose edge lies `margin` half-frame units inside the corner. */
export function cornerFraming(size?: number, corner: OverlayAnchor = "top-right", margin = 0.04): Transform {
  const s = Math.min(1, Math.max(0.01, Number.isFinite(size) ? (size as number) : 0.25));
  const m = Number.isFinite(margin) ? margin : 0;
  const d = Math.max(0, 1 - s - m);
  const [x, y] = OVERLAY_ANCHORS[corner];
  return normalizeTransform({ ...IDENTITY_TRANSFORM, scaleX: s, scaleY: s, positionX: x * d, positionY: y * d, fit: "crop" });
}

/** Pane `index` of `count`: side by side ("vertical", first on the left) or stacked (first at the top). */
export function splitFraming(index: number, count: number, orientation: string = "vertical"): Transform {
  const n = Math.max(1, Math.floor(Number.isFinite(count) ? count : 1));
  const i = Math.min(n - 1, Math.max(0, Math.floor(Number.isFinite(index) ? index : 0)));
  const w = 1 / n;
  const c = -1 + w * (2 * i + 1);
  if (orientation === "vertical") {
    return normalizeTransform({ ...IDENTITY_TRANSFORM, scaleX: w, scaleY: 1, positionX: c, positionY: 0, fit: "crop" });
  }
  return normalizeTransform({ ...IDENTITY_TRANSFORM, scaleX: 1, scaleY: w, positionX: 0, positionY: -c, fit: "crop" });
}
