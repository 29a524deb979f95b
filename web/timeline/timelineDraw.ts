// One full redraw of the timeline into a 2D context, in a fixed order: ruler,
// marks, markers, lanes with their clips, transitions and edit points, the
// selected gap, the in–out tint, marquee, trim, hover and snap; the playhead
// comes last, on a layer of its own above all that (`drawPlayhead`), so a
// played frame repaints a sliver instead of every clip.
// Everything is in CSS pixels; the caller scales for the device pixel ratio.
import {
  channelKeyframes,
  clipEnd,
  isReversed,
  mediaRate,
  rateToFps,
  sourceFrameAt,
  sourceRange,
  transitionZone,
  type Clip,
  type KeyframeChannel,
  type Marks,
  type MediaPool,
  type Selection,
  type SequenceDoc,
} from "../model";
import { accentPalette, rgbaString } from "../model/accents";
import { markerSwatchColor } from "./markerModel";
import {
  filmBands,
  filmCellWidth,
  filmstripCells,
  headTailTiles,
  nearestFrameIndex,
  perforationXs,
  PERF_HEIGHT_PX,
  PERF_WIDTH_PX,
  thinFrameLines,
} from "./filmstrip";
import {
  firstClipEndingAfter,
  frameToX,
  gainLane,
  gainPoints,
  gainToY,
  RULER_HEIGHT_PX,
  rulerStep,
  trackClips,
  trackLanes,
  visibleFrameRange,
  xToFrame,
  type Lane,
  type TrackHeights,
  type Viewport,
} from "./geometry";
import type { ActiveTrim, MarqueeRect } from "./ports";
import { peaksForRange, type PeaksData } from "../playback/peaks";
import { showsClipName } from "./prefs";

export const TIMELINE_COLORS = Object.freeze({
  background: "#111114",
  ruler: "#1b1b20",
  filmBase: "#2a2a31",
  filmPerf: "#0d0d10",
  filmLine: "rgba(0, 0, 0, 0.55)",
  rulerText: "#8b8b96",
  hoverLine: "rgba(255, 255, 255, 0.22)",
  hoverLabelBg: "rgba(10, 10, 13, 0.85)",
  snapLine: "#22d3ee",
  laneVideo: "#17171c",
  laneAudio: "#141419",
  laneLocked: "#101013",
  clipVideo: "#3d5a80",
  clipAudio: "#3a6b4f",
  waveform: "rgba(196, 240, 194, 0.65)",
  automation: "rgba(255, 214, 153, 0.95)",
  automationDot: "#ffd699",
  automationUnity: "rgba(255, 255, 255, 0.12)",
  clipBorder: "#0b0b0e",
  clipText: "#e6e8ef",
  ...accentColors("#FB702C"),
});

export type TimelineColors = typeof TIMELINE_COLORS;

function accentColors(accent: string) {
  const { base, strong } = accentPalette(accent);
  return {
    selection: base,
    transition: strong,
    playhead: base,
    marqueeFill: rgbaString(base, 0.15),
    marqueeEdge: rgbaString(base, 0.7),
    markRuler: rgbaString(base, 0.35),
    markTint: rgbaString(base, 0.06),
    markEdge: base,
    gapFill: rgbaString(base, 0.1),
    gapHatch: rgbaString(base, 0.35),
  };
}

/** The colour table with its accent entries taken from this accent. */
export function timelineColors(accent: string): TimelineColors {
  return { ...TIMELINE_COLORS, ...accentColors(accent) };
}

export const TRIM_MODE_COLORS = Object.freeze({ ripple: "#eab308", resize: "#ef4444", roll: "#22c55e" });

export const RULER_FONT = "10px ui-monospace, monospace";
export const TRIM_FONT = "9px ui-monospace, monospace";
export const CLIP_NAME_FONT = "11px ui-sans-serif, sans-serif";
export const MARKER_FLAG_WIDTH_PX = 9;
const CLIP_NAME_MIN_WIDTH_PX = 40;

/** "mm:ss:ff" of a frame; minutes are not wrapped into hours. */
export function hoverTimecode(frame: number, fps: number): string {
  const rate = fps > 0 ? fps : 24;
  const n = Math.max(0, Math.floor(frame));
  // Seconds and the frames within them come from the same (possibly fractional) rate.
  const s = Math.floor(n / rate + 1e-9);
  const r = Math.max(0, Math.floor(n - s * rate + 1e-9));
  const two = (v: number) => String(v).padStart(2, "0");
  return `${two(Math.floor(s / 60))}:${two(s % 60)}:${two(r)}`;
}

export function rulerLabel(frame: number, fps: number, step: number): string {
  const t = frame / fps;
  if (t >= 60) return `${Math.floor(t / 60)}:${String(Math.floor(t % 60)).padStart(2, "0")}`;
  return step < fps ? `${t.toFixed(1)}s` : `${t.toFixed(0)}s`;
}

/** What the canvas knows of a media item's filmstrip. */
export interface StripPictures {
  frames: readonly number[];
  bitmaps: readonly CanvasImageSource[];
}

export interface TimelineScene {
  doc: SequenceDoc;
  viewport: Viewport;
  heights: TrackHeights;
  prefs: { videoStyle: string; audioStyle: string; clipNames: string };
  colors: TimelineColors;
  pool: MediaPool | null;
  selection: Selection;
  marks: Marks;
  editingMarkerId: string | null;
  targets: { video: string | null; audio: string | null };
  strip(mediaId: string): StripPictures | null;
  peaks(mediaId: string): PeaksData | null;
  labelColor(mediaId: string): string | null;
  marquee: MarqueeRect | null;
  activeTrim: ActiveTrim | null;
  snappedFrame: number | null;
  /** Hover x below the ruler, or null. */
  hoverX: number | null;
  gestureActive: boolean;
}

type Ctx = CanvasRenderingContext2D;

function triangle(ctx: Ctx, ax: number, ay: number, bx: number, by: number, cx: number, cy: number): void {
  ctx.beginPath();
  ctx.moveTo(ax, ay);
  ctx.lineTo(bx, by);
  ctx.lineTo(cx, cy);
  ctx.closePath();
  ctx.fill();
}

function sizeOf(image: CanvasImageSource): { w: number; h: number } {
  const i = image as { width?: number; height?: number; displayWidth?: number; displayHeight?: number };
  return { w: Number(i.displayWidth ?? i.width ?? 0), h: Number(i.displayHeight ?? i.height ?? 0) };
}

export function drawTimeline(ctx: Ctx, s: TimelineScene, H: number): void {
  const { doc, viewport: v, colors: C } = s;
  const W = v.width;
  const px = (f: number) => frameToX(f, v);
  const fps = rateToFps(doc.settings.frameRate);

  ctx.globalAlpha = 1;
  ctx.fillStyle = C.background;
  ctx.fillRect(0, 0, W, H);
  ctx.fillStyle = C.ruler;
  ctx.fillRect(0, 0, W, RULER_HEIGHT_PX);

  // Ruler ticks over the visible range only.
  const step = rulerStep(v, fps);
  const range = visibleFrameRange(v);
  ctx.fillStyle = C.rulerText;
  ctx.font = RULER_FONT;
  ctx.textBaseline = "alphabetic";
  for (let f = Math.max(0, Math.ceil(range.inFrame / step) * step); f <= range.outFrame; f += step) {
    const x = px(f);
    ctx.fillRect(x, 16, 1, 8);
    ctx.fillText(rulerLabel(f, fps, step), x + 3, 14);
  }

  // Marks on the ruler; the out mark is inclusive.
  const inX = s.marks.inFrame !== null ? px(s.marks.inFrame) : null;
  const outX = s.marks.outFrame !== null ? px(s.marks.outFrame + 1) : null;
  if (inX !== null && outX !== null) {
    ctx.fillStyle = C.markRuler;
    ctx.fillRect(inX, 0, outX - inX, RULER_HEIGHT_PX);
  }
  ctx.fillStyle = C.markEdge;
  if (inX !== null) ctx.fillRect(inX, 0, 1.5, RULER_HEIGHT_PX);
  if (outX !== null) ctx.fillRect(outX - 1.5, 0, 1.5, RULER_HEIGHT_PX);

  for (const m of doc.markers) {
    if (m.frame < range.inFrame - 1 || m.frame > range.outFrame + 1) continue;
    const x = px(m.frame);
    const half = MARKER_FLAG_WIDTH_PX / 2;
    ctx.fillStyle = markerSwatchColor(m.color);
    ctx.beginPath();
    ctx.moveTo(x - half, 0);
    ctx.lineTo(x + half, 0);
    ctx.lineTo(x + half, 6);
    ctx.lineTo(x, 10);
    ctx.lineTo(x - half, 6);
    ctx.closePath();
    ctx.fill();
    ctx.globalAlpha = 0.5;
    ctx.fillRect(x - 0.5, 10, 1, RULER_HEIGHT_PX - 10);
    ctx.globalAlpha = 1;
    if (m.id === s.editingMarkerId) {
      ctx.strokeStyle = C.clipText;
      ctx.lineWidth = 1;
      ctx.strokeRect(x - 5, -0.5, 10, 11);
    }
  }

  const lanes = trackLanes(doc, s.heights);
  const selected = new Set(s.selection.clipIds);
  for (const lane of lanes) drawLane(ctx, s, lane, selected);

  const gap = s.selection.gap;
  const gapLane = gap ? lanes.find((l) => l.track.id === gap.trackId) : undefined;
  if (gap && gapLane) {
    const { y, height } = gapLane;
    const x0 = px(gap.start);
    const x1 = px(gap.end);
    ctx.fillStyle = C.gapFill;
    ctx.fillRect(x0, y, x1 - x0, height);
    ctx.save();
    ctx.beginPath();
    ctx.rect(x0, y, x1 - x0, height);
    ctx.clip();
    ctx.strokeStyle = C.gapHatch;
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (let j = x0 - height; j < x1; j += 8) {
      ctx.moveTo(j, y + height);
      ctx.lineTo(j + height, y);
    }
    ctx.stroke();
    ctx.restore();
    ctx.strokeStyle = C.selection;
    ctx.lineWidth = 1.5;
    ctx.strokeRect(x0 + 0.75, y + 0.75, x1 - x0 - 1.5, height - 1.5);
  }

  if (inX !== null && outX !== null) {
    ctx.fillStyle = C.markTint;
    ctx.fillRect(inX, RULER_HEIGHT_PX, outX - inX, H - RULER_HEIGHT_PX);
  }

  if (s.marquee) {
    const r = s.marquee;
    ctx.fillStyle = C.marqueeFill;
    ctx.fillRect(px(r.f0), r.y0, px(r.f1) - px(r.f0), r.y1 - r.y0);
    ctx.strokeStyle = C.marqueeEdge;
    ctx.lineWidth = 1;
    ctx.strokeRect(px(r.f0), r.y0, px(r.f1) - px(r.f0), r.y1 - r.y0);
  }

  const trim = s.activeTrim;
  // Looked up on its track: a preview is a fresh document, and its id index would be rebuilt.
  const trimmed = trim ? (trackClips(doc, trim.trackId).find((c) => c.id === trim.clipId) ?? doc.clipById(trim.clipId)) : null;
  const trimLane = trim ? lanes.find((l) => l.track.id === (trimmed?.trackId ?? trim.trackId)) : undefined;
  if (trim && trimmed && trimLane) {
    const x = px(trim.edge === "in" ? trimmed.recStart : clipEnd(trimmed));
    ctx.fillStyle = TRIM_MODE_COLORS[trim.mode];
    ctx.fillRect(x - 1.5, trimLane.y, 3, trimLane.height);
    ctx.font = TRIM_FONT;
    ctx.fillText(trim.mode, x + 5, trimLane.y + 10);
  }

  if (s.hoverX !== null && !s.gestureActive) {
    const x = s.hoverX;
    ctx.fillStyle = C.hoverLine;
    ctx.fillRect(Math.round(x), RULER_HEIGHT_PX, 1, H - RULER_HEIGHT_PX);
    ctx.font = RULER_FONT;
    const text = hoverTimecode(Math.max(0, xToFrame(x, v)), fps);
    const w = ctx.measureText(text).width;
    const left = x + w + 8 > W;
    ctx.fillStyle = C.hoverLabelBg;
    ctx.fillRect(left ? x - w - 7 : x + 3, 12, w + 4, 12);
    ctx.fillStyle = C.rulerText;
    ctx.fillText(text, left ? x - w - 5 : x + 5, 21);
  }

  if (s.snappedFrame !== null) {
    const x = Math.round(px(s.snappedFrame));
    ctx.fillStyle = C.snapLine;
    ctx.fillRect(x, 0, 1, H);
    triangle(ctx, x - 4, RULER_HEIGHT_PX, x + 4, RULER_HEIGHT_PX, x, RULER_HEIGHT_PX + 5);
    triangle(ctx, x - 4, H, x + 4, H, x, H - 5);
  }
}

/** Columns the playhead at x covers (its bar and its triangle), for clearing it again. */
export function playheadSpan(x: number): { left: number; right: number } {
  return { left: Math.floor(x - 5) - 1, right: Math.ceil(x + 6) + 1 };
}

/** The playhead: a 1.5 px bar over the whole height and a triangle hanging from the top edge. */
export function drawPlayhead(ctx: Ctx, x: number, H: number, color: string): void {
  ctx.globalAlpha = 1;
  ctx.fillStyle = color;
  ctx.fillRect(x, 0, 1.5, H);
  triangle(ctx, x - 5, 0, x + 6, 0, x + 0.5, 8);
}

function drawLane(ctx: Ctx, s: TimelineScene, lane: Lane, selected: ReadonlySet<string>): void {
  const { doc, viewport: v, colors: C } = s;
  const { track, y, height } = lane;
  const W = v.width;
  const px = (f: number) => frameToX(f, v);

  ctx.fillStyle = track.locked ? C.laneLocked : track.kind === "video" ? C.laneVideo : C.laneAudio;
  ctx.fillRect(0, y, W, height);
  if (s.targets[track.kind] === track.id) {
    ctx.globalAlpha = 0.9;
    ctx.fillStyle = C.markEdge;
    ctx.fillRect(0, y, 3, height);
    ctx.globalAlpha = 1;
  }

  const clips = trackClips(doc, track.id);
  const band = gainLane(lane);
  const names = showsClipName(track.kind, s.prefs);
  // A clip whose filmstrip has nothing to show (offline media) is named when "auto" names unfilled clips.
  const namesUnfilled = showsClipName(track.kind, s.prefs, false);
  // Clips wholly left of the canvas are skipped by search, those right of it by the break.
  for (let i = firstClipEndingAfter(clips, Math.floor(v.scrollFrame)); i < clips.length; i++) {
    const clip = clips[i];
    const left = px(clip.recStart);
    const right = px(clipEnd(clip));
    if (left > W) break;
    if (right < 0) continue;
    const w = right - left;
    ctx.fillStyle = clip.role === "video" ? C.clipVideo : C.clipAudio;
    ctx.fillRect(left, y + 2, w, height - 4);
    drawContents(ctx, s, clip, lane, left, right);
    const label = s.labelColor(clip.mediaId);
    if (label) {
      ctx.fillStyle = label;
      ctx.fillRect(left + 1, y + 3, Math.max(0, w - 2), 3);
    }
    const isSelected = selected.has(clip.id);
    ctx.strokeStyle = isSelected ? C.selection : C.clipBorder;
    ctx.lineWidth = isSelected ? 2 : 1;
    ctx.strokeRect(left + 0.5, y + 2.5, w - 1, height - 5);
    if (clip.color || clip.opacity !== 1) {
      ctx.fillStyle = C.selection;
      ctx.fillRect(left + 2, y + height - 7, Math.min(14, w - 4), 3);
    }
    if (band && clip.role === "audio") drawGain(ctx, s, clip, band, lane, left, right);
    if (clip.role === "video" && clip.keyframes) drawKeyframeTicks(ctx, s, clip, lane, left, right);
    const named = names || (namesUnfilled && (s.strip(clip.mediaId)?.frames.length ?? 0) === 0);
    if (named && w > CLIP_NAME_MIN_WIDTH_PX) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(left + 2, y, w - 4, height);
      ctx.clip();
      ctx.fillStyle = C.clipText;
      ctx.font = CLIP_NAME_FONT;
      ctx.fillText(clip.label || clip.id, left + 6, y + height / 2 + 4);
      ctx.restore();
    }
  }

  const points = s.selection.editPoints.filter((p) => p.trackId === track.id);
  const withTransition = new Set<number>();
  for (const t of doc.transitions) {
    if (t.trackId !== track.id) continue;
    const z = transitionZone(t);
    const x0 = px(z.start);
    const x1 = px(z.end);
    if (x1 < 0 || x0 > W) {
      if (points.some((p) => p.frame === t.editFrame)) withTransition.add(t.editFrame);
      continue;
    }
    const isSelected = points.some((p) => p.frame === t.editFrame);
    if (isSelected) withTransition.add(t.editFrame);
    ctx.globalAlpha = isSelected ? 1 : 0.85;
    ctx.fillStyle = C.transition;
    ctx.fillRect(x0, y + 2, x1 - x0, height / 3);
    ctx.globalAlpha = 1;
    if (isSelected) {
      ctx.strokeStyle = C.selection;
      ctx.lineWidth = 1;
      ctx.strokeRect(x0, y + 2, x1 - x0, height / 3);
    }
  }
  ctx.fillStyle = C.selection;
  for (const p of points) {
    if (withTransition.has(p.frame)) continue;
    const x = px(p.frame);
    ctx.fillRect(x - 1.5, y + 2, 3, height - 4);
    triangle(ctx, x - 6, y + 2, x + 6, y + 2, x, y + 9);
  }
}

function drawContents(ctx: Ctx, s: TimelineScene, clip: Clip, lane: Lane, left: number, right: number): void {
  const W = s.viewport.width;
  const { y, height } = lane;
  const isVideo = clip.role === "video";
  const strip = isVideo && s.prefs.videoStyle !== "none" ? s.strip(clip.mediaId) : null;
  const peaks = !isVideo && s.prefs.audioStyle !== "none" ? s.peaks(clip.mediaId) : null;
  if (!strip && !peaks) return;
  const a = Math.max(0, left);
  const b = Math.min(W, right);
  ctx.save();
  ctx.beginPath();
  ctx.rect(a, y + 2, b - a, height - 4);
  ctx.clip();
  if (strip) drawPictures(ctx, s, clip, strip, lane, left, right);
  else if (peaks) drawWaveform(ctx, s, clip, peaks, lane, left, right);
  ctx.restore();
}

function drawPictures(ctx: Ctx, s: TimelineScene, clip: Clip, strip: StripPictures, lane: Lane, left: number, right: number): void {
  const { doc, viewport: v, colors: C } = s;
  const { y, height } = lane;
  const style = s.prefs.videoStyle;
  const picture = (frame: number) => strip.bitmaps[nearestFrameIndex(strip.frames, frame)];
  if (style === "head" || style === "head-tail") {
    if (strip.frames.length === 0) return;
    const media = s.pool?.get(clip.mediaId) ?? null;
    const last = Math.max(0, clip.recDur - 1);
    const srcLast = media ? sourceFrameAt(clip, media, doc.settings, last) : clip.srcIn + clip.recDur - 1;
    const first = sizeOf(strip.bitmaps[0]);
    const tiles = headTailTiles({
      clipLeftX: left,
      clipRightX: right,
      top: y + 2,
      height: height - 4,
      srcIn: clip.srcIn,
      srcLast,
      srcW: first.w,
      srcH: first.h,
      tail: style === "head-tail",
    });
    for (const t of tiles) {
      ctx.drawImage(picture(t.srcFrame), t.x, t.y, t.w, t.h);
      ctx.fillStyle = C.filmLine;
      ctx.fillRect(t.x + t.w, t.y, 1, t.h);
    }
    return;
  }
  if (style !== "filmstrip") return;
  const bands = filmBands(y + 2, height - 4);
  const a = Math.max(0, left);
  const b = Math.min(v.width, right);
  if (bands) {
    ctx.globalAlpha = 0.55;
    ctx.fillStyle = C.filmBase;
    ctx.fillRect(a, bands.topY, b - a, bands.bandH);
    ctx.fillRect(a, bands.bottomY, b - a, bands.bandH);
    ctx.globalAlpha = 1;
  }
  const areaY = bands ? bands.imageY : y + 2;
  const areaH = bands ? bands.imageH : height - 4;
  const xs: number[] = [];
  if (strip.frames.length > 0) {
    const first = sizeOf(strip.bitmaps[0]);
    const cellW = filmCellWidth(areaH, first.w, first.h);
    const cells = filmstripCells({
      clipLeftX: left,
      clipRightX: right,
      visibleL: 0,
      visibleR: v.width,
      cellW,
      pxPerFrame: v.zoom,
      srcIn: clip.srcIn,
    });
    ctx.globalAlpha = 0.55;
    for (const cell of cells) {
      // A quarter turn counter-clockwise: the picture's width runs up the cell.
      ctx.save();
      ctx.translate(cell.x + cellW / 2, areaY + areaH / 2);
      ctx.rotate(-Math.PI / 2);
      ctx.drawImage(picture(cell.srcFrame), -areaH / 2, -cellW / 2, areaH, cellW);
      ctx.restore();
      xs.push(cell.x);
    }
    ctx.globalAlpha = 1;
  }
  if (!bands) return;
  ctx.globalAlpha = 0.55;
  ctx.fillStyle = C.filmLine;
  for (const x of thinFrameLines(xs)) if (x >= a && x <= b) ctx.fillRect(x, areaY, 1, areaH);
  ctx.globalAlpha = 0.85;
  ctx.fillStyle = C.filmPerf;
  for (const x of perforationXs(a, b, frameToX(0, v))) {
    if (x + PERF_WIDTH_PX > b) continue;
    ctx.fillRect(x, bands.topY + 1.5, PERF_WIDTH_PX, PERF_HEIGHT_PX);
    ctx.fillRect(x, bands.bottomY + 1.5, PERF_WIDTH_PX, PERF_HEIGHT_PX);
  }
  ctx.globalAlpha = 1;
}

/** The clip's source frames in ascending order, and whether it plays them backwards. */
export function orderedSourceSpan(
  clip: Clip,
  pool: MediaPool | null,
  doc: SequenceDoc,
): { start: number; end: number; reversed: boolean; fps: number } {
  const media = pool?.get(clip.mediaId) ?? null;
  const fps = media ? rateToFps(mediaRate(media.info)) : 24;
  const reversed = isReversed(clip.speed);
  if (media) {
    if (reversed) {
      const r = sourceRange(clip, media, doc.settings);
      return { start: r.start, end: r.endExcl, reversed, fps };
    }
    return { start: clip.srcIn, end: sourceFrameAt(clip, media, doc.settings, clip.recDur), reversed, fps };
  }
  if (reversed) return { start: clip.srcIn - clip.recDur + 1, end: clip.srcIn + 1, reversed, fps };
  return { start: clip.srcIn, end: clip.srcIn + clip.recDur, reversed, fps };
}

function drawWaveform(ctx: Ctx, s: TimelineScene, clip: Clip, peaks: PeaksData, lane: Lane, left: number, right: number): void {
  const W = s.viewport.width;
  const { y, height } = lane;
  const span = orderedSourceSpan(clip, s.pool, s.doc);
  const start = (span.start / span.fps) * peaks.sampleRate;
  const end = (span.end / span.fps) * peaks.sampleRate;
  const x0 = Math.max(0, left);
  const columns = Math.max(1, Math.round(Math.min(W, right) - x0));
  const whole = Math.max(1, right - left);
  let s0 = (x0 - left) / whole;
  let s1 = (x0 + columns - left) / whole;
  // A reversed clip shows the end of its source at its left edge: read the
  // mirrored share and draw the columns right to left.
  if (span.reversed) [s0, s1] = [1 - s1, 1 - s0];
  const { mins, maxs } = peaksForRange(peaks, start + s0 * (end - start), start + s1 * (end - start), columns);
  ctx.fillStyle = s.colors.waveform;
  ctx.beginPath();
  const col = (i: number) => (span.reversed ? x0 + columns - 1 - i : x0 + i);
  if (s.prefs.audioStyle === "rectified") {
    const floor = y + height - 4;
    const k = (height - 8) / 127;
    for (let i = 0; i < columns; i++) {
      const h = Math.max(1, Math.max(maxs[i], -mins[i]) * k);
      ctx.rect(col(i), floor - h, 1, h);
    }
  } else {
    const c = y + height / 2;
    const k = (height - 8) / 2 / 127;
    for (let i = 0; i < columns; i++) {
      const top = c - maxs[i] * k;
      ctx.rect(col(i), top, 1, Math.max(1, c - mins[i] * k - top));
    }
  }
  ctx.fill();
}

function drawGain(
  ctx: Ctx,
  s: TimelineScene,
  clip: Clip,
  band: { y: number; height: number },
  lane: Lane,
  left: number,
  right: number,
): void {
  const C = s.colors;
  ctx.save();
  ctx.beginPath();
  ctx.rect(left + 1, lane.y + 2, Math.max(0, right - left - 2), lane.height - 4);
  ctx.clip();
  const unity = gainToY(0, band);
  ctx.strokeStyle = C.automationUnity;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(left, unity);
  ctx.lineTo(right, unity);
  ctx.stroke();
  const pts = gainPoints(clip, band, s.viewport);
  ctx.strokeStyle = C.automation;
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  pts.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.stroke();
  ctx.fillStyle = C.automationDot;
  for (const p of pts) {
    if (!p.keyframe) continue;
    ctx.beginPath();
    ctx.arc(p.x, p.y, 3, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
}

function drawKeyframeTicks(ctx: Ctx, s: TimelineScene, clip: Clip, lane: Lane, left: number, right: number): void {
  const offsets = new Set<number>();
  for (const channel of Object.keys(clip.keyframes ?? {}) as KeyframeChannel[]) {
    for (const k of channelKeyframes(clip, channel) ?? []) if (k.offset >= 0 && k.offset < clip.recDur) offsets.add(k.offset);
  }
  const bottom = lane.y + lane.height;
  ctx.fillStyle = s.colors.automationDot;
  for (const offset of offsets) {
    const x = frameToX(clip.recStart + offset, s.viewport);
    if (x < left || x > right) continue;
    triangle(ctx, x, bottom - 4, x - 3, bottom - 9, x + 3, bottom - 9);
  }
}
