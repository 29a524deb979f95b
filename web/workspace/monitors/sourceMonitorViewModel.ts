// The box a source monitor's picture takes in its area: fitted, never
// enlarged past the clip's own size, so that its canvas can draw at the size
// it is shown at without the canvas's own size deciding that.
import { createSignal, onCleanup, type Accessor } from "solid-js";
import { fitScale } from "../../timeline/zoom";

/** CSS size of a fw × fh picture fitted into cw × ch, at most its own size; null while either is unknown. */
export function fittedPictureSize(cw: number, ch: number, fw: number, fh: number): { width: number; height: number } | null {
  const s = fitScale(cw, ch, fw, fh);
  if (s === 0) return null;
  const k = Math.min(1, s);
  return { width: fw * k, height: fh * k };
}

/** The element's content size, followed as it resizes. */
export function measuredSize(el: HTMLElement): Accessor<{ width: number; height: number }> {
  const [size, setSize] = createSignal({ width: el.clientWidth, height: el.clientHeight });
  if (typeof ResizeObserver === "function") {
    const observer = new ResizeObserver(() => setSize({ width: el.clientWidth, height: el.clientHeight }));
    observer.observe(el);
    onCleanup(() => observer.disconnect());
  }
  return size;
}
