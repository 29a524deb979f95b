// Geometry and drawing of the source scrub bar: the thin bar under the
// source monitor's picture with its ticks, marks and playhead.
import { accentPalette, rgbaString } from "../model/accents";
import { rulerStep } from "./geometry";

export const SCRUB_BAR_HEIGHT_PX = 26;

export interface ScrubBarColors {
  background: string;
  tick: string;
  elapsed: string;
  markBand: string;
  markEdge: string;
  playhead: string;
}

export function scrubBarColors(accent: string): ScrubBarColors {
  const base = accentPalette(accent).base;
  return {
    background: "#1b1b20",
    tick: "#3a3a44",
    elapsed: "rgba(255,255,255,0.07)",
    markBand: rgbaString(base, 0.3),
    markEdge: base,
    playhead: base,
  };
}

export function frameToScrubX(frame: number, total: number, width: number): number {
  return total <= 0 ? 0 : (frame / total) * width;
}

/** Never the duration itself: the right edge is the last frame. */
export function scrubXToFrame(x: number, total: number, width: number): number {
  if (total <= 0) return 0;
  return Math.min(total - 1, Math.max(0, Math.round((x / Math.max(1, width)) * total)));
}

export interface ScrubBarState {
  width: number;
  total: number;
  fps: number;
  playhead: number;
  inFrame: number | null;
  outFrame: number | null;
  colors: ScrubBarColors;
}

type Ctx = Pick<CanvasRenderingContext2D, "fillStyle" | "fillRect" | "beginPath" | "moveTo" | "lineTo" | "closePath" | "fill">;

export function drawScrubBar(ctx: Ctx, s: ScrubBarState): void {
  const H = SCRUB_BAR_HEIGHT_PX;
  const x = (f: number) => frameToScrubX(f, s.total, s.width);
  ctx.fillStyle = s.colors.background;
  ctx.fillRect(0, 0, s.width, H);
  ctx.fillStyle = s.colors.elapsed;
  ctx.fillRect(0, 0, x(s.playhead), H);
  const step = rulerStep({ zoom: s.width / Math.max(1, s.total) }, s.fps, 48);
  ctx.fillStyle = s.colors.tick;
  for (let f = step; f < s.total; f += step) ctx.fillRect(x(f), 19, 1, 7);
  const inX = s.inFrame !== null ? x(s.inFrame) : null;
  const outX = s.outFrame !== null ? x(s.outFrame + 1) : null;
  if (inX !== null && outX !== null) {
    ctx.fillStyle = s.colors.markBand;
    ctx.fillRect(inX, 0, outX - inX, H);
  }
  ctx.fillStyle = s.colors.markEdge;
  if (inX !== null) ctx.fillRect(inX, 0, 1.5, H);
  if (outX !== null) ctx.fillRect(outX - 1.5, 0, 1.5, H);
  const px = x(s.playhead);
  ctx.fillStyle = s.colors.playhead;
  ctx.fillRect(px, 0, 1.5, H);
  ctx.beginPath();
  ctx.moveTo(px - 4, 0);
  ctx.lineTo(px + 5, 0);
  ctx.lineTo(px + 0.5, 6);
  ctx.closePath();
  ctx.fill();
}
