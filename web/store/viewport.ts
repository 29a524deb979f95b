// The timeline's view of the sequence: zoom, the frame at its left edge and
// its width, with the two moves the rest of the store asks of it.
import { batch, createSignal, type Accessor } from "solid-js";
import { INITIAL_VIEWPORT_WIDTH, INITIAL_ZOOM } from "./defaults";
import { clampZoom, fitOverflow, scrollToShow } from "./view";

export interface Viewport {
  zoom: Accessor<number>;
  setZoom(value: number): void;
  scrollFrame: Accessor<number>;
  setScrollFrame(frame: number): void;
  viewportWidth: Accessor<number>;
  setViewportWidth(pixels: number): void;
  /** Scrolls so a frame outside the view lands a tenth into it. */
  keepVisible(frame: number): void;
  /** Zooms out to show a sequence of this length whole when it no longer fits. */
  fitIfOverflow(lengthFrames: number): void;
}

export function createViewport(): Viewport {
  const [zoom, setZoom] = createSignal(INITIAL_ZOOM);
  const [scrollFrame, setScrollFrame] = createSignal(0);
  const [viewportWidth, setViewportWidth] = createSignal(INITIAL_VIEWPORT_WIDTH);
  return {
    zoom,
    setZoom: (value) => void setZoom(clampZoom(value)),
    scrollFrame,
    setScrollFrame: (frame) => void setScrollFrame(Math.max(0, Number.isFinite(frame) ? frame : 0)),
    viewportWidth,
    setViewportWidth: (pixels) => void setViewportWidth(pixels),
    keepVisible(frame) {
      const next = scrollToShow(frame, scrollFrame(), viewportWidth(), zoom());
      if (next !== null) setScrollFrame(next);
    },
    fitIfOverflow(lengthFrames) {
      const fit = fitOverflow(lengthFrames, viewportWidth(), zoom());
      if (!fit) return;
      batch(() => {
        setZoom(fit.zoom);
        setScrollFrame(fit.scrollFrame);
      });
    },
  };
}
