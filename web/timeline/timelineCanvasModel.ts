// What the timeline canvas computes: the scene of a redraw read from the
// store, the blade cursor, pointer modifiers, bitmap sizes and the ids a bin
// hand drop carries.
import type { MediaPool } from "../model";
import { binLabelHex } from "../model/binLabels";
import type { BinHandDropDetail } from "./drops";
import type { Viewport } from "./geometry";
import type { PointerMods, TimelineStore } from "./ports";
import type { PeaksData } from "../playback/peaks";
import { timelineColors, type StripPictures, type TimelineScene } from "./timelineDraw";

const SCISSORS =
  '<circle cx="6" cy="6" r="3"/><circle cx="6" cy="18" r="3"/><line x1="20" y1="4" x2="8.12" y2="15.88"/>' +
  '<line x1="14.47" y1="14.48" x2="20" y2="20"/><line x1="8.12" y1="8.12" x2="12" y2="12"/>';
const BLADE_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke-linecap="round" stroke-linejoin="round">' +
  `<g stroke="#0b0b0e" stroke-width="3.5">${SCISSORS}</g><g stroke="#ffffff" stroke-width="1.6">${SCISSORS}</g></svg>`;
export const BLADE_CURSOR = `url("data:image/svg+xml,${encodeURIComponent(BLADE_SVG)}") 12 12, crosshair`;

export function pointerMods(e: { altKey: boolean; shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }): PointerMods {
  return { alt: e.altKey, shift: e.shiftKey, ctrlMeta: e.ctrlKey || e.metaKey };
}

export const DEFAULT_WIDTH = 800;
// Wide enough for the playhead's bar and triangle at any sub-pixel position (playheadSpan).
export const PLAYHEAD_LAYER_WIDTH = 16;

/** Sizes a canvas's bitmap for CSS size w × h; true when it changed (which clears it). */
export function fitBitmap(c: { width: number; height: number }, w: number, h: number, dpr: number): boolean {
  const bw = Math.round(w * dpr);
  const bh = Math.round(h * dpr);
  const changed = c.width !== bw || c.height !== bh;
  if (c.width !== bw) c.width = bw;
  if (c.height !== bh) c.height = bh;
  return changed;
}

/** The scene of one redraw of the clip layer, read from the store (every read is tracked by the caller's effect). */
export function sceneOf(store: TimelineStore, width: number, hoverX: number | null): TimelineScene {
  const prefs = store.timelinePrefs();
  const g = store.gestures;
  store.docVersion();
  store.gestureVersion();
  store.tool();
  store.bin();
  store.derived.version();
  const viewport: Viewport = { zoom: store.zoom(), scrollFrame: store.scrollFrame(), width };
  return {
    doc: store.activeDoc(),
    viewport,
    heights: prefs.trackHeights,
    prefs,
    colors: timelineColors(store.accent()),
    pool: store.pool as MediaPool,
    selection: store.selection(),
    marks: store.marks(),
    editingMarkerId: store.editingMarkerId(),
    targets: store.targetTracks(),
    strip: (id) => (store.derived.strip(id) as StripPictures | null) ?? null,
    peaks: (id) => (store.derived.peaks(id) as PeaksData | null) ?? null,
    labelColor: (id) => binLabelHex(store.binLabelColorOf(id)),
    marquee: g.marquee(),
    activeTrim: g.activeTrim(),
    snappedFrame: g.snappedFrame(),
    hoverX,
    gestureActive: g.isActive(),
  };
}

/** The asset ids of a hand drop's detail; checked, not trusted, since any element may send the event. */
export function handDropIds(detail: Partial<Record<keyof BinHandDropDetail, unknown>> | null | undefined): string[] {
  return Array.isArray(detail?.assetIds) ? detail.assetIds.filter((id): id is string => typeof id === "string") : [];
}
