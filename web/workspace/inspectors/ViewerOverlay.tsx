// On-picture move, scale and rotate handles over the program monitor, and the
// double-click pick of the clip under the pointer.
import { For, Show, createEffect, createSignal, on, onCleanup, onMount } from "solid-js";
import { usePlatform } from "../../commands/keyHooks";
import { modifierLabel } from "../../commands/display";
import { effectiveTransform, type Transform } from "../../model";
import type { NleStore } from "../../store";
import { applyFraming } from "./applyFraming";
import {
  OVERLAY_CORNERS,
  boxPixelRect,
  cornerDragBox,
  dragAngle,
  fromPixel,
  knobOutsideArea,
  overlayReadout,
  pickClipAt,
  snapRotation,
  transformBox,
  type Rect,
} from "./inspectorModel";
import { useInspected } from "./useInspected";

type DragKind = { kind: "move" } | { kind: "corner"; cx: 1 | -1; cy: 1 | -1 } | { kind: "rotate" };

export function ViewerOverlay(props: { store: NleStore; canvas: () => HTMLElement | null | undefined }) {
  const { clip, deliverable } = useInspected(props.store);
  const platform = usePlatform();
  const [rect, setRect] = createSignal<Rect | null>(null);
  const [area, setArea] = createSignal<{ width: number; height: number } | null>(null);
  const [dragging, setDragging] = createSignal(false);
  let root!: HTMLDivElement;
  let handleBox: HTMLDivElement | undefined;

  const measure = () => {
    const canvas = props.canvas();
    if (!canvas || !root) return;
    const c = canvas.getBoundingClientRect();
    const o = root.getBoundingClientRect();
    // A hidden or collapsed canvas keeps the last good measurement.
    if (c.width < 1 || c.height < 1) return;
    setRect({ left: c.left - o.left, top: c.top - o.top, width: c.width, height: c.height });
    setArea({ width: o.width, height: o.height });
  };

  onMount(() => {
    measure();
    // The layer lets the pointer through to the scrolling monitor beneath it,
    // so a double-click is heard on the monitor area that holds both.
    const monitor = root.parentElement;
    monitor?.addEventListener("dblclick", onDoubleClick);
    onCleanup(() => monitor?.removeEventListener("dblclick", onDoubleClick));
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    observer?.observe(root);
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
    const origin = root.getBoundingClientRect();
    const at = (e: PointerEvent) => fromPixel(r, e.clientX - origin.left, e.clientY - origin.top);
    const p0 = at(event);
    const t0 = effectiveTransform(c, deliverable());
    const b0 = transformBox(t0);
    setDragging(true);
    const move = (e: PointerEvent) => {
      const { x, y } = at(e);
      if (drag.kind === "move") {
        applyFraming(props.store, c, { positionX: t0.positionX + (x - p0.x), positionY: t0.positionY + (y - p0.y) }, true);
      } else if (drag.kind === "corner") {
        const fx = drag.cx === 1 ? b0.left : b0.right;
        const fy = drag.cy === 1 ? b0.bottom : b0.top;
        applyFraming(props.store, c, cornerDragBox(fx, fy, x, y, e.shiftKey), true);
      } else {
        const rotation = snapRotation(dragAngle(x, y, t0.positionX, t0.positionY), e.shiftKey);
        applyFraming(props.store, c, { rotation }, true);
      }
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
    const o = root.getBoundingClientRect();
    const { x, y } = fromPixel(r, event.clientX - o.left, event.clientY - o.top);
    const picked = pickClipAt(props.store.session.doc, deliverable(), props.store.playhead(), x, y, r.width / r.height);
    if (picked) props.store.applySelection([picked.id]);
  };

  return (
    <div ref={root} class="pointer-events-none absolute inset-0 overflow-hidden" data-viewer-overlay>
      <Show when={showHandles() && transform()}>
        {(t) => {
          const box = () => boxPixelRect(rect()!, t());
          const knobInside = () => knobOutsideArea(box(), area());
          return (
            <div
              ref={handleBox}
              class="pointer-events-auto absolute border border-accent-70"
              style={{
                left: `${box().left}px`,
                top: `${box().top}px`,
                width: `${box().width}px`,
                height: `${box().height}px`,
                transform: `rotate(${box().rotation}deg)`,
              }}
              data-handle-box
            >
              <div
                class="absolute inset-0 cursor-move"
                title={`Drag to move · drag a corner to scale (${shift()} locks aspect) · the knob above rotates (${shift()} snaps 15°)`}
                data-handle="move"
                onPointerDown={(e) => startDrag(e, { kind: "move" })}
              />
              <For each={OVERLAY_CORNERS}>
                {(k) => (
                  <div
                    class="absolute size-2.5 border border-accent bg-[#0c0c0f]"
                    style={{
                      left: k.cx === -1 ? "-5px" : undefined,
                      right: k.cx === 1 ? "-5px" : undefined,
                      top: k.cy === 1 ? "-5px" : undefined,
                      bottom: k.cy === -1 ? "-5px" : undefined,
                      cursor: k.cursor,
                    }}
                    data-handle={`corner:${k.cx},${k.cy}`}
                    onPointerDown={(e) => startDrag(e, { kind: "corner", cx: k.cx, cy: k.cy })}
                  />
                )}
              </For>
              <div class="absolute left-1/2 h-[16px] w-px -translate-x-1/2 bg-accent-80" style={{ top: knobInside() ? "0px" : "-16px" }} />
              <div
                class="absolute left-1/2 size-2.5 -translate-x-1/2 cursor-grab rounded-full border border-accent bg-[#0c0c0f]"
                style={{ top: knobInside() ? "16px" : "-26px" }}
                title={`Rotate (${shift()} snaps to 15°)`}
                data-handle="rotate"
                onPointerDown={(e) => startDrag(e, { kind: "rotate" })}
              />
            </div>
          );
        }}
      </Show>
      <Show when={dragging() && transform()}>
        {(t) => (
          <div
            class="absolute top-1 left-1 rounded bg-black/70 px-1.5 py-0.5 font-mono text-[11px] text-zinc-100"
            data-testid="overlay-readout"
          >
            {overlayReadout(t(), deliverable())}
          </div>
        )}
      </Show>
    </div>
  );
}

function scrollingAncestor(el: HTMLElement | null): HTMLElement | null {
  for (let p = el?.parentElement ?? null; p; p = p.parentElement) {
    const s = getComputedStyle(p);
    if (/(auto|scroll)/.test(s.overflow + s.overflowX + s.overflowY)) return p;
  }
  return null;
}
