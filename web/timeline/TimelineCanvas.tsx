// The timeline canvas: redraws the whole timeline from the store's values
// and routes pointer, wheel, key and drop input to the gestures and the store.
// The playhead is drawn on a narrow canvas of its own above the first, on a
// compositor layer moved to where the playhead is, so a played frame repaints
// nothing of the page; the clips redraw when something they show changes (a
// scroll, an edit, the hover line).
import { createEffect, createMemo, createSignal, onCleanup, onMount } from "solid-js";
import type { MediaPool } from "../model";
import { pageCanvas2d } from "./canvas2d";
import type { TimelineStore } from "./ports";
import { binLabelHex } from "../model/binLabels";
import { BIN_DRAG_TYPE, BIN_HAND_DROP_EVENT, parseDroppedAssets, placeDroppedAssets, type BinHandDropDetail } from "./drops";
import { frameToX, hitTest, RULER_HEIGHT_PX, timelineHeight, type Viewport } from "./geometry";
import type { PointerMods } from "./ports";
import type { PeaksData } from "../playback/peaks";
import { drawPlayhead, drawTimeline, playheadSpan, timelineColors, type StripPictures, type TimelineScene } from "./timelineDraw";
import { wheelZoomFactor } from "./zoom";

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

const DEFAULT_WIDTH = 800;
// Wide enough for the playhead's bar and triangle at any sub-pixel position (playheadSpan).
const PLAYHEAD_LAYER_WIDTH = 16;

/** Sizes a canvas's bitmap for CSS size w × h; true when it changed (which clears it). */
function fitBitmap(c: HTMLCanvasElement, w: number, h: number, dpr: number): boolean {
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

export function TimelineCanvas(props: { store: TimelineStore }) {
  const store = props.store;
  let wrapper!: HTMLDivElement;
  let canvas!: HTMLCanvasElement;
  let playheadCanvas!: HTMLCanvasElement;
  const [hover, setHover] = createSignal<number | null>(null);
  const [resized, setResized] = createSignal(0);
  // What the clip layer was last drawn at; the playhead layer follows it without reading layout.
  const [layer, setLayer] = createSignal(
    { width: DEFAULT_WIDTH, height: RULER_HEIGHT_PX, dpr: 1 },
    { equals: (a, b) => a.width === b.width && a.height === b.height && a.dpr === b.dpr },
  );
  const playheadColor = createMemo(() => timelineColors(store.accent()).playhead);

  const width = () => canvas.clientWidth || DEFAULT_WIDTH;
  const viewport = (): Viewport => ({ zoom: store.zoom(), scrollFrame: store.scrollFrame(), width: width() });
  const local = (e: { clientX: number; clientY: number }) => {
    const r = canvas.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };

  createEffect(() => {
    resized();
    const w = width();
    const scene = sceneOf(store, w, hover());
    store.setViewportWidth(w);
    const H = timelineHeight(scene.doc, scene.heights);
    const dpr = window.devicePixelRatio || 1;
    const cssHeight = `${H}px`;
    if (canvas.style.height !== cssHeight) canvas.style.height = cssHeight;
    fitBitmap(canvas, w, H, dpr);
    const ctx = pageCanvas2d(canvas);
    if (ctx) {
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      drawTimeline(ctx, scene, H);
    }
    setLayer({ width: w, height: H, dpr });
  });

  // The playhead layer spans the playhead's columns only and is a compositor
  // layer of its own: moved by a transform, it repaints no tile under it (each
  // such repaint draws the clip canvas into the tile again, work the software
  // renderer does on every played frame). It stays clear of rounded clipping
  // (the clip canvas carries the rounded corners), which would make every
  // composite of the page slow.
  createEffect(() => {
    const { width: w, height: H, dpr } = layer();
    const x = frameToX(store.playhead(), { zoom: store.zoom(), scrollFrame: store.scrollFrame(), width: w });
    const color = playheadColor();
    // Whole CSS pixels, so the layer's bitmap lies on the clip layer's pixel grid.
    const left = playheadSpan(x).left;
    fitBitmap(playheadCanvas, PLAYHEAD_LAYER_WIDTH, H, dpr);
    const ctx = pageCanvas2d(playheadCanvas);
    if (!ctx) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, playheadCanvas.width, playheadCanvas.height);
    ctx.setTransform(dpr, 0, 0, dpr, -left * dpr, 0);
    drawPlayhead(ctx, x, H, color);
    const moved = `translateX(${left}px)`;
    if (playheadCanvas.style.transform !== moved) playheadCanvas.style.transform = moved;
  });

  const place = (ids: readonly string[], clientX: number, clientY: number) => {
    const { x, y } = local({ clientX, clientY });
    placeDroppedAssets(
      {
        doc: store.session.doc,
        viewport: viewport(),
        heights: store.timelinePrefs().trackHeights,
        place: (id, at) => store.placeInTimeline(id, at),
      },
      ids,
      x,
      y,
    );
  };

  onMount(() => {
    const observer = new ResizeObserver(() => setResized((n) => n + 1));
    observer.observe(wrapper);

    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      if (e.ctrlKey || e.metaKey) store.setZoom(store.zoom() * wheelZoomFactor(e.deltaY, e.deltaMode));
      else if (e.deltaX !== 0) store.setScrollFrame(store.scrollFrame() + e.deltaX / store.zoom());
    };
    canvas.addEventListener("wheel", onWheel, { passive: false });

    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || !store.gestures.isActive()) return;
      store.gestures.cancel();
      store.bumpGesture();
    };
    window.addEventListener("keydown", onKey);

    const onHandDrop = (e: Event) => {
      // Checked, not trusted: any element may send the event.
      const detail = (e as CustomEvent<Partial<Record<keyof BinHandDropDetail, unknown>>>).detail;
      const ids = Array.isArray(detail?.assetIds) ? detail.assetIds.filter((id): id is string => typeof id === "string") : [];
      if (ids.length > 0) place(ids, Number(detail.clientX), Number(detail.clientY));
    };
    wrapper.addEventListener(BIN_HAND_DROP_EVENT, onHandDrop);

    onCleanup(() => {
      observer.disconnect();
      canvas.removeEventListener("wheel", onWheel);
      window.removeEventListener("keydown", onKey);
      wrapper.removeEventListener(BIN_HAND_DROP_EVENT, onHandDrop);
    });
  });

  const onPointerDown = (e: PointerEvent) => {
    canvas.setPointerCapture?.(e.pointerId);
    const { x, y } = local(e);
    store.gestures.pointerDown(x, y, pointerMods(e));
    store.bumpGesture();
  };
  const onPointerMove = (e: PointerEvent) => {
    const { x, y } = local(e);
    setHover(y >= RULER_HEIGHT_PX ? Math.round(x) : null);
    if (store.gestures.isActive()) {
      store.gestures.pointerMove(x, y, pointerMods(e));
      store.bumpGesture();
      return;
    }
    const cursor = store.gestures.cursorAt(x, y);
    canvas.style.cursor = cursor === "blade" ? BLADE_CURSOR : cursor;
  };
  const onPointerUp = () => {
    store.gestures.pointerUp();
    store.bumpGesture();
  };
  const onPointerCancel = () => {
    store.gestures.cancel();
    store.bumpGesture();
  };
  const onDblClick = (e: MouseEvent) => {
    const { x, y } = local(e);
    const h = hitTest(store.session.doc, viewport(), x, y, store.timelinePrefs().trackHeights);
    if (h.kind === "clip") store.matchClipToSource(h.clip.id);
    else if (h.kind === "marker") store.setEditingMarker(h.marker.id);
  };
  const onDragOver = (e: DragEvent) => {
    if (!e.dataTransfer?.types.includes(BIN_DRAG_TYPE)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
  };
  const onDrop = (e: DragEvent) => {
    if (!e.dataTransfer?.types.includes(BIN_DRAG_TYPE)) return;
    e.preventDefault();
    const ids = parseDroppedAssets(e.dataTransfer.getData(BIN_DRAG_TYPE));
    if (ids) place(ids, e.clientX, e.clientY);
  };

  return (
    <div ref={wrapper} class="relative w-full overflow-hidden" data-testid="timeline-canvas" onDragOver={onDragOver} onDrop={onDrop}>
      <canvas
        ref={canvas}
        class="block w-full touch-none select-none rounded"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerLeave={() => setHover(null)}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerCancel}
        onDblClick={onDblClick}
      />
      <canvas
        ref={playheadCanvas}
        class="pointer-events-none absolute top-0 left-0 block will-change-transform"
        style={{ width: `${PLAYHEAD_LAYER_WIDTH}px`, height: `${layer().height}px` }}
        data-layer="playhead"
        aria-hidden="true"
      />
    </div>
  );
}
