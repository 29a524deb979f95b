// On-picture move, scale and rotate handles over the program monitor, and the
// double-click pick of the clip under the pointer.
import { For, Show } from "solid-js";
import { usePlatform } from "../../commands/keyHooks";
import { OVERLAY_CORNERS, boxPixelRect, knobOutsideArea, overlayReadout } from "./inspectorModel";
import { createViewerOverlayState, type ViewerOverlayProps } from "./viewerOverlayState";

export function ViewerOverlay(props: ViewerOverlayProps) {
  let root!: HTMLDivElement;
  const s = createViewerOverlayState(props, usePlatform(), () => root);
  const { deliverable, rect, area, dragging, showHandles, transform, shift, startDrag } = s;

  return (
    <div ref={root} class="pointer-events-none absolute inset-0 overflow-hidden" data-viewer-overlay>
      <Show when={showHandles() && transform()}>
        {(t) => {
          const box = () => boxPixelRect(rect()!, t());
          const knobInside = () => knobOutsideArea(box(), area());
          return (
            <div
              ref={s.handleBoxRef}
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
