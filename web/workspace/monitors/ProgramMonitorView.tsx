// The program monitor: the picture fitted and zoomed in a black viewport, the
// transport under it and the zoom controls.
import { createMemo, createSignal, onCleanup, onMount, type Accessor } from "solid-js";
import { modifierLabel } from "../../commands/display";
import { usePlatform } from "../../commands/keyHooks";
import { TransportControls } from "../../timeline/TransportControls";
import {
  clampProgramZoom,
  formatZoomPercent,
  nextProgramZoom,
  prevProgramZoom,
  programViewerSize,
  wheelZoomFactor,
} from "../../timeline/zoom";
import { ViewerOverlay } from "../inspectors/ViewerOverlay";
import type { NleStore } from "../../store";

export interface ProgramMonitorViewProps {
  store: NleStore;
  programZoom: Accessor<number>;
  setProgramZoom: (z: number) => void;
}

const ZOOM_BUTTON =
  "flex h-6 min-w-6 items-center justify-center rounded px-1.5 text-[11px] text-zinc-400 hover:bg-white/10 hover:text-zinc-100";

export function ProgramMonitorView(props: ProgramMonitorViewProps) {
  const store = props.store;
  const platform = usePlatform();
  const [viewport, setViewport] = createSignal({ w: 0, h: 0 });
  const [canvasEl, setCanvasEl] = createSignal<HTMLCanvasElement>();
  let viewportEl: HTMLDivElement | undefined;

  const format = createMemo(() => (store.docVersion(), store.previewDeliverableId(), store.previewFormat()));
  const size = createMemo(() => {
    const f = format();
    const v = viewport();
    return programViewerSize(v.w, v.h, f.width, f.height, props.programZoom());
  });
  const settings = () => (store.docVersion(), store.session.doc.settings);

  onMount(() => {
    if (!viewportEl) return;
    const measure = () => setViewport({ w: viewportEl!.clientWidth, h: viewportEl!.clientHeight });
    measure();
    if (typeof ResizeObserver === "function") {
      const observer = new ResizeObserver(measure);
      observer.observe(viewportEl);
      onCleanup(() => observer.disconnect());
    }
    queueMicrotask(() => {
      const canvas = canvasEl();
      if (canvas) store.attachCanvas(canvas);
    });
    onCleanup(() => {
      const canvas = canvasEl();
      if (canvas) store.detachCanvas(canvas);
    });
  });

  const onWheel = (event: WheelEvent) => {
    if (!event.ctrlKey && !event.metaKey) return;
    event.preventDefault();
    props.setProgramZoom(clampProgramZoom(props.programZoom() * wheelZoomFactor(event.deltaY, event.deltaMode)));
  };

  return (
    <div class="flex h-full min-h-0 flex-col">
      {/* The handle layer covers the whole monitor area, not just the picture,
          so the rotate knob and corners of a full-frame clip stay reachable. */}
      <div class="relative flex min-h-0 flex-1">
        <div ref={viewportEl} class="relative flex min-h-0 flex-1 overflow-auto bg-black" onWheel={onWheel} data-testid="program-viewport">
          <div class="relative m-auto shrink-0" style={{ width: `${size().width}px`, height: `${size().height}px` }}>
            {/* Its pixel size is set by the player: the size it is shown at, up to the output size. */}
            <canvas ref={setCanvasEl} class="block h-full w-full" data-testid="program-canvas" />
          </div>
        </div>
        <ViewerOverlay store={store} canvas={canvasEl} />
      </div>
      <div class="flex shrink-0 items-center gap-1 border-t border-white/5 px-1 py-1">
        <div class="min-w-0 flex-1">
          <TransportControls
            compact
            playing={store.playing()}
            frame={store.playhead()}
            frameRate={settings().frameRate}
            dropFrame={settings().dropFrame}
            startTcFrames={settings().startTcFrames}
            onTogglePlay={() => store.togglePlay()}
            onStep={(d) => store.scrubTo(store.playhead() + d)}
            onShuttle={(rate) => store.shuttle(rate)}
            onHome={() => store.scrubTo(0)}
            onEnd={() => store.scrubTo(store.session.doc.durationFrames())}
            onJump={(f) => store.scrubTo(f)}
          />
        </div>
        <div class="flex items-center gap-0.5" title={`${modifierLabel("cmdOrCtrl", platform())}-scroll over the picture to zoom`}>
          <button
            type="button"
            class={ZOOM_BUTTON}
            title="Zoom out"
            onClick={() => props.setProgramZoom(prevProgramZoom(props.programZoom()))}
          >
            −
          </button>
          <button
            type="button"
            class={`${ZOOM_BUTTON} w-12 font-mono tabular-nums`}
            title="Fit the whole frame in the panel"
            data-testid="program-fit"
            onClick={() => props.setProgramZoom(1)}
          >
            {formatZoomPercent(size().scale)}
          </button>
          <button
            type="button"
            class={ZOOM_BUTTON}
            title="Zoom in"
            onClick={() => props.setProgramZoom(nextProgramZoom(props.programZoom()))}
          >
            +
          </button>
        </div>
      </div>
    </div>
  );
}
