// The bin's own pointer drag of items (the native shell gives the webview no
// HTML drag of its own items): it starts on the second move past the
// threshold, shows where it would file, and on release files the items or
// hands them to the element outside the bin under the pointer.
import { createSignal, type Accessor } from "solid-js";
import { HAND_DRAG_THRESHOLD } from "./binPanelModel";

export interface HandDrag {
  ids: string[];
  x0: number;
  y0: number;
  moves: number;
  started: boolean;
  x: number;
  y: number;
}

/** Where a drop at an element files: a folder id, the bin's top level (null), or outside the bin. */
export type DropTarget = string | null | "outside";

export interface HandDragHost {
  targetAt(el: Element | null): DropTarget;
  /** The folder a drop would file into, or undefined for none. */
  setHover(target: string | null | undefined): void;
  /** The drag began: a rename waiting for the click's timer is off. */
  started(): void;
  /** The items were dropped inside the bin, on a folder or the top level. */
  file(ids: string[], target: string | null): void;
  /** The items were dropped outside the bin, on this element. */
  handOut(ids: string[], el: Element | null, e: PointerEvent): void;
}

export interface HandDragControl {
  hand: Accessor<HandDrag | null>;
  start(ids: string[], e: PointerEvent): void;
  end(): void;
  /** A drag just ended here: the click its release makes is not a click. */
  swallowsClick(): boolean;
}

export function createHandDrag(host: HandDragHost): HandDragControl {
  const [hand, setHand] = createSignal<HandDrag | null>(null);
  let suppressClick = false;
  const elementAt = (e: PointerEvent) => document.elementFromPoint?.(e.clientX, e.clientY) ?? null;

  const end = () => {
    window.removeEventListener("pointermove", onMove);
    window.removeEventListener("pointerup", onUp);
    window.removeEventListener("pointercancel", end);
    setHand(null);
    host.setHover(undefined);
  };
  const onMove = (e: PointerEvent) => {
    const h = hand();
    if (!h) return;
    if (Math.abs(e.clientX - h.x0) < HAND_DRAG_THRESHOLD && Math.abs(e.clientY - h.y0) < HAND_DRAG_THRESHOLD) return;
    const moves = h.moves + 1;
    // The first move past the threshold is still a click's wobble.
    if (moves === 2) host.started();
    setHand({ ...h, moves, started: moves >= 2, x: e.clientX, y: e.clientY });
    if (moves >= 2) {
      const t = host.targetAt(elementAt(e));
      host.setHover(t === "outside" ? undefined : t);
    }
  };
  const onUp = (e: PointerEvent) => {
    const h = hand();
    end();
    if (!h?.started) return;
    suppressClick = true;
    setTimeout(() => (suppressClick = false), 0);
    const el = elementAt(e);
    const t = host.targetAt(el);
    if (t === "outside") host.handOut(h.ids, el, e);
    else host.file(h.ids, t);
  };

  return {
    hand,
    start(ids, e) {
      end();
      setHand({ ids, x0: e.clientX, y0: e.clientY, moves: 0, started: false, x: e.clientX, y: e.clientY });
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", onUp);
      window.addEventListener("pointercancel", end);
    },
    end,
    swallowsClick: () => suppressClick,
  };
}
