// What a drag of the program monitor's handles makes of the pointer: a move,
// a corner scale about the opposite corner, or a rotation about the centre.
import type { Transform } from "../../model";
import { cornerDragBox, dragAngle, snapRotation, transformBox } from "./inspectorModel";

export type DragKind = { kind: "move" } | { kind: "corner"; cx: 1 | -1; cy: 1 | -1 } | { kind: "rotate" };

/** The framing change of a drag that started at `p0` over transform `t0` and is now at (x, y). */
export function dragFraming(
  drag: DragKind,
  t0: Transform,
  p0: { x: number; y: number },
  x: number,
  y: number,
  shift: boolean,
): Partial<Transform> {
  if (drag.kind === "move") return { positionX: t0.positionX + (x - p0.x), positionY: t0.positionY + (y - p0.y) };
  if (drag.kind === "corner") {
    const b0 = transformBox(t0);
    const fx = drag.cx === 1 ? b0.left : b0.right;
    const fy = drag.cy === 1 ? b0.bottom : b0.top;
    return cornerDragBox(fx, fy, x, y, shift);
  }
  return { rotation: snapRotation(dragAngle(x, y, t0.positionX, t0.positionY), shift) };
}

/** The nearest ancestor that scrolls, whose scrolling moves the canvas under the overlay. */
export function scrollingAncestor(el: HTMLElement | null): HTMLElement | null {
  for (let p = el?.parentElement ?? null; p; p = p.parentElement) {
    const s = getComputedStyle(p);
    if (/(auto|scroll)/.test(s.overflow + s.overflowX + s.overflowY)) return p;
  }
  return null;
}
