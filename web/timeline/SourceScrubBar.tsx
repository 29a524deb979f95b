// The thin bar under the source monitor's picture: its length, elapsed
// part, marks and playhead; dragging it scrubs the source.
import { createEffect, createSignal, onCleanup, onMount } from "solid-js";
import { rateToFps } from "../model";
import type { TimelineStore } from "./ports";
import { drawScrubBar, SCRUB_BAR_HEIGHT_PX, scrubBarColors, scrubXToFrame } from "./scrubBar";
import { pageCanvas2d } from "./canvas2d";

const FALLBACK_WIDTH = 400;

export function SourceScrubBar(props: { store: Pick<TimelineStore, "source" | "accent"> }) {
  const source = () => props.store.source;
  let wrapper!: HTMLDivElement;
  let canvas!: HTMLCanvasElement;
  const [resized, setResized] = createSignal(0);
  let scrubbing = false;

  createEffect(() => {
    resized();
    const doc = source().doc();
    const playhead = source().playhead();
    const marks = source().marks();
    const colors = scrubBarColors(props.store.accent());
    if (!doc) return;
    const width = canvas.clientWidth || FALLBACK_WIDTH;
    const dpr = window.devicePixelRatio || 1;
    const bw = Math.round(width * dpr);
    const bh = Math.round(SCRUB_BAR_HEIGHT_PX * dpr);
    if (canvas.width !== bw) canvas.width = bw;
    if (canvas.height !== bh) canvas.height = bh;
    const ctx = pageCanvas2d(canvas);
    if (!ctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    drawScrubBar(ctx, {
      width,
      total: doc.durationFrames(),
      fps: rateToFps(doc.settings.frameRate),
      playhead,
      inFrame: marks.inFrame,
      outFrame: marks.outFrame,
      colors,
    });
  });

  const scrub = (clientX: number) => {
    const doc = source().doc();
    if (!doc) return;
    const r = canvas.getBoundingClientRect();
    source().scrubTo(scrubXToFrame(clientX - r.left, doc.durationFrames(), r.width));
  };

  onMount(() => {
    const observer = new ResizeObserver(() => setResized((n) => n + 1));
    observer.observe(wrapper);
    onCleanup(() => observer.disconnect());
  });

  return (
    <div ref={wrapper} class="w-full" data-testid="source-scrub-bar">
      <canvas
        ref={canvas}
        class="block w-full cursor-ew-resize touch-none select-none"
        style={{ height: `${SCRUB_BAR_HEIGHT_PX}px` }}
        onPointerDown={(e) => {
          canvas.setPointerCapture?.(e.pointerId);
          scrubbing = true;
          scrub(e.clientX);
        }}
        onPointerMove={(e) => {
          if (scrubbing) scrub(e.clientX);
        }}
        onPointerUp={() => (scrubbing = false)}
        onPointerCancel={() => (scrubbing = false)}
      />
    </div>
  );
}
