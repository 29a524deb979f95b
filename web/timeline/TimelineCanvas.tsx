// The timeline canvas: redraws the whole timeline from the store's values
// and routes pointer, wheel, key and drop input to the gestures and the store.
// The playhead is drawn on a narrow canvas of its own above the first, on a
// compositor layer moved to where the playhead is, so a played frame repaints
// nothing of the page; the clips redraw when something they show changes (a
// scroll, an edit, the hover line).
import { createEffect, createMemo, createSignal } from "solid-js";
import { pageCanvas2d } from "./canvas2d";
import type { TimelineStore } from "./ports";
import { frameToX, RULER_HEIGHT_PX, timelineHeight } from "./geometry";
import { drawPlayhead, drawTimeline, playheadSpan, timelineColors } from "./timelineDraw";
import { DEFAULT_WIDTH, fitBitmap, PLAYHEAD_LAYER_WIDTH, sceneOf } from "./timelineCanvasModel";
import { createTimelineCanvasState } from "./timelineCanvasState";

export function TimelineCanvas(props: { store: TimelineStore }) {
  const store = props.store;
  let wrapper!: HTMLDivElement;
  let canvas!: HTMLCanvasElement;
  let playheadCanvas!: HTMLCanvasElement;
  const s = createTimelineCanvasState(store, { wrapper: () => wrapper, canvas: () => canvas });
  // What the clip layer was last drawn at; the playhead layer follows it without reading layout.
  const [layer, setLayer] = createSignal(
    { width: DEFAULT_WIDTH, height: RULER_HEIGHT_PX, dpr: 1 },
    { equals: (a, b) => a.width === b.width && a.height === b.height && a.dpr === b.dpr },
  );
  const playheadColor = createMemo(() => timelineColors(store.accent()).playhead);

  createEffect(() => {
    const w = s.width();
    const scene = sceneOf(store, w, s.hover());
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

  return (
    <div ref={wrapper} class="relative w-full overflow-hidden" data-testid="timeline-canvas" onDragOver={s.onDragOver} onDrop={s.onDrop}>
      <canvas
        ref={canvas}
        class="block w-full touch-none select-none rounded"
        onPointerDown={s.onPointerDown}
        onPointerMove={s.onPointerMove}
        onPointerLeave={s.onPointerLeave}
        onPointerUp={s.onPointerUp}
        onPointerCancel={s.onPointerCancel}
        onDblClick={s.onDblClick}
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
