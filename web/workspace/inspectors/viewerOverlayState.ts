// The program monitor overlay's signals and handlers: where the canvas sits
// (measured on resize, scroll and a settled edit), the handle drags, and the
// double-click pick of the clip under the pointer.
import { createEffect, createSignal, on, onCleanup, onMount, type Accessor } from "solid-js";
import { modifierLabel, type PlatformStyle } from "../../commands/display";
import { effectiveTransform, type Transform } from "../../model";
import type { NleStore } from "../../store";
import { applyFraming } from "./applyFraming";
import { fromPixel, pickClipAt, type Rect } from "./inspectorModel";
import { useInspected } from "./useInspected";
import { dragFraming, scrollingAncestor, type DragKind } from "./viewerOverlayModel";

export interface ViewerOverlayProps {
  store: NleStore;
  canvas: () => HTMLElement | null | undefined;
}

export function createViewerOverlayState(props: ViewerOverlayProps, platform: Accessor<PlatformStyle>, root: () => HTMLElement) {
  const { clip, deliverable } = useInspected(props.store);
  const [rect, setRect] = createSignal<Rect | null>(null);
  const [area, setArea] = createSignal<{ width: number; height: number } | null>(null);
  const [dragging, setDragging] = createSignal(false);
  let handleBox: HTMLElement | undefined;

  const measure = () => {
    const canvas = props.canvas();
    if (!canvas || !root()) return;
    const c = canvas.getBoundingClientRect();
    const o = root().getBoundingClientRect();
    // A hidden or collapsed canvas keeps the last good measurement.
    if (c.width < 1 || c.height < 1) return;
    setRect({ left: c.left - o.left, top: c.top - o.top, width: c.width, height: c.height });
    setArea({ width: o.width, height: o.height });
  };

  onMount(() => {
    measure();
    // The layer lets the pointer through to the scrolling monitor beneath it,
    // so a double-click is heard on the monitor area that holds both.
    const monitor = root().parentElement;
    monitor?.addEventListener("dblclick", onDoubleClick);
    onCleanup(() => monitor?.removeEventListener("dblclick", onDoubleClick));
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    observer?.observe(root());
    const canvas = props.canvas();
    if (canvas) observer?.observe(canvas);
    const scroller = scrollingAncestor(canvas ?? null);
    scroller?.addEventListener("scroll", measure, { passive: true });
    onCleanup(() => {
      observer?.disconnect();
      scroller?.removeEventListener("scroll", measure);
    });
  });
  let settle: ReturnType<typeof setTimeout> | undefined;
  createEffect(
    on([() => props.store.previewDeliverableId(), () => props.store.docVersion()], () => {
      clearTimeout(settle);
      settle = setTimeout(measure, 50);
    }),
  );
  onCleanup(() => clearTimeout(settle));

  const video = () => {
    const c = clip();
    return c && c.role === "video" ? c : null;
  };
  const showHandles = () => {
    const c = video();
    if (!c || !rect() || props.store.readOnly()) return false;
    const p = props.store.playhead();
    return c.recStart <= p && p < c.recStart + c.recDur;
  };
  const transform = (): Transform | null => {
    const c = video();
    return c ? effectiveTransform(c, deliverable()) : null;
  };
  const shift = () => modifierLabel("shift", platform());

  let stopDrag: (() => void) | null = null;
  onCleanup(() => stopDrag?.());

  const startDrag = (event: PointerEvent, drag: DragKind) => {
    const c = video();
    const r = rect();
    if (!c || !r || event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    stopDrag?.();
    const origin = root().getBoundingClientRect();
    const at = (e: PointerEvent) => fromPixel(r, e.clientX - origin.left, e.clientY - origin.top);
    const p0 = at(event);
    const t0 = effectiveTransform(c, deliverable());
    setDragging(true);
    const move = (e: PointerEvent) => {
      const { x, y } = at(e);
      applyFraming(props.store, c, dragFraming(drag, t0, p0, x, y, e.shiftKey), true);
    };
    const up = () => {
      end();
      // The release closes the coalesced run as a step of its own.
      applyFraming(props.store, c, {}, false);
    };
    const end = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setDragging(false);
      stopDrag = null;
    };
    stopDrag = end;
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const onDoubleClick = (event: MouseEvent) => {
    const r = rect();
    if (!r) return;
    if (handleBox && event.target instanceof Node && handleBox.contains(event.target)) return;
    const o = root().getBoundingClientRect();
    const { x, y } = fromPixel(r, event.clientX - o.left, event.clientY - o.top);
    const picked = pickClipAt(props.store.session.doc, deliverable(), props.store.playhead(), x, y, r.width / r.height);
    if (picked) props.store.applySelection([picked.id]);
  };

  return {
    deliverable,
    rect,
    area,
    dragging,
    showHandles,
    transform,
    shift,
    startDrag,
    handleBoxRef: (el: HTMLElement) => void (handleBox = el),
  };
}
