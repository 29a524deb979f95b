// Where the pictures of a video clip go: head and tail tiles, the cells of a
// continuous filmstrip with its perforated bands, perforations and frame
// lines, and the lookup of the nearest stored picture.
export const FILM_BAND_PX = 6;
export const PERF_WIDTH_PX = 4;
export const PERF_HEIGHT_PX = 3;
export const PERF_PITCH_PX = 10;
export const FILM_BANDS_MIN_HEIGHT_PX = 26;
export const FILM_LINE_MIN_GAP_PX = 12;
export const TILE_INSET_PX = 1;
export const MAX_FILM_CELLS = 4096;

export interface Tile {
  x: number;
  y: number;
  w: number;
  h: number;
  srcFrame: number;
}

export interface HeadTailInput {
  clipLeftX: number;
  clipRightX: number;
  top: number;
  height: number;
  srcIn: number;
  srcLast: number;
  srcW: number;
  srcH: number;
  tail: boolean;
}

export function headTailTiles(p: HeadTailInput): Tile[] {
  const h = p.height - 2 * TILE_INSET_PX;
  if (h <= 0 || p.clipRightX <= p.clipLeftX) return [];
  const w = p.srcW > 0 && p.srcH > 0 ? (h * p.srcW) / p.srcH : h;
  const y = p.top + TILE_INSET_PX;
  const tiles: Tile[] = [{ x: p.clipLeftX + TILE_INSET_PX, y, w, h, srcFrame: p.srcIn }];
  if (p.tail && p.clipRightX - p.clipLeftX >= 2 * w + 2) {
    tiles.push({ x: p.clipRightX - TILE_INSET_PX - w, y, w, h, srcFrame: p.srcLast });
  }
  return tiles;
}

export interface FilmBands {
  topY: number;
  imageY: number;
  imageH: number;
  bottomY: number;
  bandH: number;
}

export function filmBands(top: number, height: number): FilmBands | null {
  if (height < FILM_BANDS_MIN_HEIGHT_PX) return null;
  return {
    topY: top,
    imageY: top + FILM_BAND_PX,
    imageH: height - 2 * FILM_BAND_PX,
    bottomY: top + height - FILM_BAND_PX,
    bandH: FILM_BAND_PX,
  };
}

/** Pictures lie a quarter turn round, so a cell is as wide as the picture is high. */
export function filmCellWidth(imageH: number, srcW: number, srcH: number): number {
  if (imageH <= 0) return 0;
  if (!(srcW > 0 && srcH > 0)) return imageH;
  return (imageH * srcH) / srcW;
}

export interface FilmCellsInput {
  clipLeftX: number;
  clipRightX: number;
  visibleL: number;
  visibleR: number;
  cellW: number;
  pxPerFrame: number;
  srcIn: number;
  maxCells?: number;
}

export interface FilmCell {
  x: number;
  srcFrame: number;
}

export function filmstripCells(p: FilmCellsInput): FilmCell[] {
  const { clipLeftX: left, cellW, pxPerFrame } = p;
  if (cellW <= 0 || pxPerFrame <= 0 || p.clipRightX <= left) return [];
  const a = Math.max(left, p.visibleL);
  const b = Math.min(p.clipRightX, p.visibleR);
  if (b <= a) return [];
  const max = p.maxCells ?? MAX_FILM_CELLS;
  const cells: FilmCell[] = [];
  for (let k = Math.max(0, Math.floor((a - left) / cellW)); cells.length < max; k++) {
    const x = left + k * cellW;
    if (x >= b) break;
    cells.push({ x, srcFrame: p.srcIn + Math.round((x - left) / pxPerFrame) });
  }
  return cells;
}

/** Holes phased on `phase` (the x of frame 0), so they travel with the timeline. */
export function perforationXs(from: number, to: number, phase: number, pitch = PERF_PITCH_PX): number[] {
  if (!(pitch > 0) || !Number.isFinite(from) || !Number.isFinite(to) || to <= from) return [];
  const xs: number[] = [];
  for (let x = phase + Math.ceil((from - phase) / pitch) * pitch; x < to; x += pitch) xs.push(x);
  return xs;
}

export function thinFrameLines(xs: readonly number[], minGap = FILM_LINE_MIN_GAP_PX): number[] {
  const kept: number[] = [];
  for (const x of xs) if (kept.length === 0 || x >= kept[kept.length - 1] + minGap) kept.push(x);
  return kept;
}

/** Index of the nearest entry of an ascending list; a tie goes to the earlier frame. */
export function nearestFrameIndex(frames: readonly number[], frame: number): number {
  if (frames.length === 0) return -1;
  let lo = 0;
  let hi = frames.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (frames[mid] < frame) lo = mid + 1;
    else hi = mid;
  }
  if (lo === 0) return 0;
  return frame - frames[lo - 1] <= frames[lo] - frame ? lo - 1 : lo;
}
