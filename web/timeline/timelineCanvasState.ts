// The timeline canvas's signals and input: the hover line, the measured
// width (written to the store by the resize observer, not by a redraw), and
// the pointer, wheel, key and drop handlers that drive the gestures.
import { createSignal, onCleanup, onMount } from "solid-js";
import { BIN_DRAG_TYPE, BIN_HAND_DROP_EVENT, parseDroppedAssets, placeDroppedAssets, type BinHandDropDetail } from "./drops";
import { hitTest, RULER_HEIGHT_PX, type Viewport } from "./geometry";
import type { TimelineStore } from "./ports";
import { BLADE_CURSOR, DEFAULT_WIDTH, handDropIds, pointerMods } from "./timelineCanvasModel";
import { wheelZoomFactor } from "./zoom";

export interface TimelineCanvasElements {
  wrapper: () => HTMLElement;
  canvas: () => HTMLCanvasElement;
}

export function createTimelineCanvasState(store: TimelineStore, els: TimelineCanvasElements) {
  const [hover, setHover] = createSignal<number | null>(null);
  const [width, setWidth] = createSignal(DEFAULT_WIDTH);

  const measure = () => {
    const w = els.canvas().clientWidth || DEFAULT_WIDTH;
    setWidth(w);
    store.setViewportWidth(w);
  };
  const viewport = (): Viewport => ({ zoom: store.zoom(), scrollFrame: store.scrollFrame(), width: width() });
  const local = (e: { clientX: number; clientY: number }) => {
    const r = els.canvas().getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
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

  const onWheel = (e: WheelEvent) => {
    e.preventDefault();
    if (e.ctrlKey || e.metaKey) store.setZoom(store.zoom() * wheelZoomFactor(e.deltaY, e.deltaMode));
    else if (e.deltaX !== 0) store.setScrollFrame(store.scrollFrame() + e.deltaX / store.zoom());
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || !store.gestures.isActive()) return;
    store.gestures.cancel();
    store.bumpGesture();
  };
  const onHandDrop = (e: Event) => {
    const detail = (e as CustomEvent<Partial<Record<keyof BinHandDropDetail, unknown>>>).detail;
    const ids = handDropIds(detail);
    if (ids.length > 0) place(ids, Number(detail.clientX), Number(detail.clientY));
  };

  // Measured before the first draw reads the width, then on every resize.
  onMount(() => {
    const wrapper = els.wrapper();
    const canvas = els.canvas();
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(wrapper);
    canvas.addEventListener("wheel", onWheel, { passive: false });
    window.addEventListener("keydown", onKey);
    wrapper.addEventListener(BIN_HAND_DROP_EVENT, onHandDrop);
    onCleanup(() => {
      observer.disconnect();
      canvas.removeEventListener("wheel", onWheel);
      window.removeEventListener("keydown", onKey);
      wrapper.removeEventListener(BIN_HAND_DROP_EVENT, onHandDrop);
    });
  });

  return {
    hover,
    width,
    onPointerDown(e: PointerEvent) {
      els.canvas().setPointerCapture?.(e.pointerId);
      const { x, y } = local(e);
      store.gestures.pointerDown(x, y, pointerMods(e));
      store.bumpGesture();
    },
    onPointerMove(e: PointerEvent) {
      const { x, y } = local(e);
      setHover(y >= RULER_HEIGHT_PX ? Math.round(x) : null);
      if (store.gestures.isActive()) {
        store.gestures.pointerMove(x, y, pointerMods(e));
        store.bumpGesture();
        return;
      }
      const cursor = store.gestures.cursorAt(x, y);
      els.canvas().style.cursor = cursor === "blade" ? BLADE_CURSOR : cursor;
    },
    onPointerLeave: () => void setHover(null),
    onPointerUp() {
      store.gestures.pointerUp();
      store.bumpGesture();
    },
    onPointerCancel() {
      store.gestures.cancel();
      store.bumpGesture();
    },
    onDblClick(e: MouseEvent) {
      const { x, y } = local(e);
      const h = hitTest(store.session.doc, viewport(), x, y, store.timelinePrefs().trackHeights);
      if (h.kind === "clip") store.matchClipToSource(h.clip.id);
      else if (h.kind === "marker") store.setEditingMarker(h.marker.id);
    },
    onDragOver(e: DragEvent) {
      if (!e.dataTransfer?.types.includes(BIN_DRAG_TYPE)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = "copy";
    },
    onDrop(e: DragEvent) {
      if (!e.dataTransfer?.types.includes(BIN_DRAG_TYPE)) return;
      e.preventDefault();
      const ids = parseDroppedAssets(e.dataTransfer.getData(BIN_DRAG_TYPE));
      if (ids) place(ids, e.clientX, e.clientY);
    },
  };
}
