// Zoom arithmetic shared by the timeline and the program viewer: the
// viewer's zoom steps and fit, and the wheel's zoom factor.
export const PROGRAM_ZOOM_STEPS: readonly number[] = Object.freeze([0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8]);
export const WHEEL_ZOOM_RATE = 0.0022;
/** The timeline's zoom buttons multiply or divide by this. */
export const TIMELINE_ZOOM_STEP = 1.4;

const MIN = PROGRAM_ZOOM_STEPS[0];
const MAX = PROGRAM_ZOOM_STEPS[PROGRAM_ZOOM_STEPS.length - 1];

export function clampProgramZoom(z: number): number {
  return Math.min(MAX, Math.max(MIN, z));
}

export function nextProgramZoom(z: number): number {
  return PROGRAM_ZOOM_STEPS.find((s) => s > z + 1e-9) ?? MAX;
}

export function prevProgramZoom(z: number): number {
  for (let i = PROGRAM_ZOOM_STEPS.length - 1; i >= 0; i--) if (PROGRAM_ZOOM_STEPS[i] < z - 1e-9) return PROGRAM_ZOOM_STEPS[i];
  return MIN;
}

export function fitScale(cw: number, ch: number, fw: number, fh: number): number {
  if (!(cw > 0 && ch > 0 && fw > 0 && fh > 0)) return 0;
  return Math.min(cw / fw, ch / fh);
}

export function programViewerSize(
  cw: number,
  ch: number,
  fw: number,
  fh: number,
  zoom: number,
): { width: number; height: number; scale: number } {
  const s = fitScale(cw, ch, fw, fh);
  if (s === 0) return { width: fw, height: fh, scale: 1 };
  const a = s * clampProgramZoom(zoom);
  return { width: fw * a, height: fh * a, scale: a };
}

export function formatZoomPercent(scale: number): string {
  if (!(scale > 0)) return "—";
  const p = scale * 100;
  return p < 10 ? `${p.toFixed(1)}%` : `${Math.round(p)}%`;
}

/** Wheel down (positive deltaY) zooms out. */
export function wheelZoomFactor(deltaY: number, deltaMode = 0): number {
  if (deltaY === 0 || !Number.isFinite(deltaY)) return 1;
  const scale = deltaMode === 1 ? 16 : deltaMode === 2 ? 400 : 1;
  const d = Math.min(120, Math.max(-120, deltaY * scale));
  return Math.exp(-d * WHEEL_ZOOM_RATE);
}
