// The size a monitor's picture is shown at, in device pixels. A software
// renderer spends its time per drawn pixel: a 1080p picture drawn whole and
// scaled down by the page to the 0.4 million pixels a panel shows costs five
// times the work for a picture that looks no better.

export interface PixelSize {
  width: number;
  height: number;
}

/**
 * The pixel size a monitor draws at: what it is shown at in device pixels,
 * never above the output size, at least 1. Without a measurement (not yet
 * laid out, or no layout at all) it draws at the output size.
 */
export function drawingSize(output: PixelSize, shown: PixelSize | null): PixelSize {
  const out = { width: Math.max(1, Math.round(output.width)), height: Math.max(1, Math.round(output.height)) };
  if (!shown || !(shown.width >= 1) || !(shown.height >= 1)) return out;
  return {
    width: Math.max(1, Math.min(out.width, Math.round(shown.width))),
    height: Math.max(1, Math.min(out.height, Math.round(shown.height))),
  };
}

export interface ShownSizeWatch {
  /** The last size the canvas was laid out at, in device pixels, or null before the first. */
  size(): PixelSize | null;
  stop(): void;
}

interface ObservedCanvas {
  ownerDocument?: { defaultView?: (Window & typeof globalThis) | null } | null;
}

/**
 * Follows the size a canvas element is laid out at, calling `changed` after
 * each change. Null for a canvas that is no element of a page with a
 * ResizeObserver (an offscreen canvas, a test's fake). A canvas hidden to
 * nothing keeps its last size, so showing it again draws at once.
 */
export function watchShownSize(canvas: unknown, changed: () => void): ShownSizeWatch | null {
  const view = (canvas as ObservedCanvas | null)?.ownerDocument?.defaultView;
  if (!view || typeof view.ResizeObserver !== "function" || !(canvas instanceof view.Element)) return null;
  let css: PixelSize | null = null;
  const observer = new view.ResizeObserver((entries) => {
    const box = entries[entries.length - 1]?.contentRect;
    if (!box || box.width < 1 || box.height < 1) return;
    if (css && css.width === box.width && css.height === box.height) return;
    css = { width: box.width, height: box.height };
    changed();
  });
  observer.observe(canvas);
  return {
    size() {
      if (!css) return null;
      // Read when asked: a window dragged to a screen of another density changes it without a resize.
      const ratio = view.devicePixelRatio > 0 ? view.devicePixelRatio : 1;
      return { width: css.width * ratio, height: css.height * ratio };
    },
    stop: () => observer.disconnect(),
  };
}
