// The source monitor: the open clip's picture, its marks, scrub bar and transport.
import { createSignal, onCleanup, onMount, Show, type JSX } from "solid-js";
import { makeRate } from "../../model";
import { SourceScrubBar } from "../../timeline/SourceScrubBar";
import { TransportControls } from "../../timeline/TransportControls";
import type { NleStore } from "../../store";
import { fittedPictureSize, measuredSize } from "./sourceMonitorViewModel";

const DEFAULT_RATE = makeRate(24, 1);

/** "[in → out]" with "–" for a missing mark, or null without marks. */
export function marksBadge(marks: { inFrame: number | null; outFrame: number | null }): string | null {
  if (marks.inFrame === null && marks.outFrame === null) return null;
  const show = (f: number | null) => (f === null ? "–" : String(f));
  return `[${show(marks.inFrame)} → ${show(marks.outFrame)}]`;
}

/** The open clip's compact transport, for the docked monitor and its window. */
export function SourceTransport(props: { store: NleStore }) {
  const source = () => props.store.source;
  const length = () => source().doc()?.durationFrames() ?? 1;
  return (
    <TransportControls
      compact
      playing={source().playing()}
      frame={source().playhead()}
      frameRate={source().doc()?.settings.frameRate ?? DEFAULT_RATE}
      dropFrame={false}
      startTcFrames={0}
      onTogglePlay={() => source().togglePlay()}
      onStep={(d) => source().scrubTo(source().playhead() + d)}
      onShuttle={(rate) => source().shuttle(rate)}
      onHome={() => source().scrubTo(0)}
      onEnd={() => source().scrubTo(length() - 1)}
      onJump={(f) => source().scrubTo(f)}
    />
  );
}

/**
 * The open clip's picture, fitted into its black area and never larger than
 * the clip: the canvas is sized by the area, and its player draws it at that
 * size, so the picture follows the panel or window as it resizes.
 */
export function SourcePicture(props: { store: NleStore; children?: JSX.Element }) {
  const source = () => props.store.source;
  let area!: HTMLDivElement;
  let canvas!: HTMLCanvasElement;
  const [box, setBox] = createSignal<ReturnType<typeof measuredSize>>();
  onMount(() => {
    setBox(() => measuredSize(area));
    queueMicrotask(() => source().attachCanvas(canvas));
  });
  onCleanup(() => source().detachCanvas(canvas));
  const size = () => {
    const settings = source().doc()?.settings;
    const b = box()?.();
    return settings && b ? fittedPictureSize(b.width, b.height, settings.width, settings.height) : null;
  };
  return (
    <div ref={area} class="relative flex min-h-0 flex-1 items-center justify-center bg-black">
      <canvas
        ref={canvas}
        class="max-h-full max-w-full"
        data-testid="source-canvas"
        style={size() ? { width: `${size()!.width}px`, height: `${size()!.height}px` } : undefined}
      />
      {props.children}
    </div>
  );
}

export function SourceMonitorView(props: { store: NleStore }) {
  const source = () => props.store.source;
  const focused = () => props.store.focusedPanel() === "source";
  return (
    <Show when={source().assetId()}>
      <div
        class="flex h-full min-h-0 flex-col"
        classList={{ "ring-1 ring-inset ring-[rgb(var(--sw-accent-rgb)/0.5)]": focused() }}
        data-testid="source-monitor"
      >
        <div class="flex h-6 shrink-0 items-center gap-2 px-2 text-[11px] text-zinc-400">
          <span class="min-w-0 flex-1 truncate" title={source().label()}>
            {source().label()}
          </span>
          <button type="button" title="Close (Esc)" class="text-zinc-500 hover:text-zinc-200" onClick={() => source().close()}>
            ✕
          </button>
        </div>
        <SourcePicture store={props.store}>
          <Show when={marksBadge(source().marks())}>
            {(text) => (
              <span class="absolute right-2 bottom-2 rounded bg-black/70 px-1.5 py-0.5 font-mono text-[11px] text-zinc-300">{text()}</span>
            )}
          </Show>
        </SourcePicture>
        <SourceScrubBar store={props.store} />
        <div class="shrink-0 px-1 py-1">
          <SourceTransport store={props.store} />
        </div>
      </div>
    </Show>
  );
}
