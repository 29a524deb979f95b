// The source monitor as a window of its own: the open clip with its marks,
// and the buttons that mark it and cut it into the main window's timeline.
import { Show, onCleanup, onMount } from "solid-js";
import { SourceScrubBar } from "../../timeline/SourceScrubBar";
import { BUTTON } from "../../workspace/layout/panelUi";
import { marksBadge, SourceTransport } from "../../workspace/monitors/SourceMonitorView";
import type { NleStore } from "../../store";
import { INSERT_TITLE, OVERWRITE_TITLE, withShortcut } from "./sourceWindowTexts";

export function SourceWindowView(props: {
  store: NleStore;
  /** Runs a timeline command the way this window routes it. */
  run: (command: string) => void;
  shortcut: (commandId: string) => string;
}) {
  const source = () => props.store.source;
  return (
    <Show
      when={source().assetId()}
      fallback={
        <div class="flex h-full items-center justify-center p-4 text-[12px] text-zinc-500">
          Double-click a bin clip to load the source monitor.
        </div>
      }
    >
      <SourceWindowBody {...props} />
    </Show>
  );
}

function SourceWindowBody(props: { store: NleStore; run: (command: string) => void; shortcut: (commandId: string) => string }) {
  const source = () => props.store.source;
  let canvas: HTMLCanvasElement | undefined;
  onMount(() => queueMicrotask(() => canvas && source().attachCanvas(canvas)));
  onCleanup(() => canvas && source().detachCanvas(canvas));
  const heading = () => {
    const badge = marksBadge(source().marks());
    return badge ? `${source().label()} ${badge}` : source().label();
  };
  return (
    <div class="flex h-full min-h-0 flex-col" data-testid="source-window">
      <div class="flex h-7 shrink-0 items-center px-2 text-[12px] text-zinc-300">
        <span class="min-w-0 flex-1 truncate" title={heading()} data-testid="source-window-heading">
          {heading()}
        </span>
      </div>
      <div class="flex min-h-0 flex-1 items-center justify-center bg-black">
        <canvas ref={canvas} class="max-h-full max-w-full" />
      </div>
      <SourceScrubBar store={props.store} />
      <div class="flex shrink-0 flex-wrap items-center gap-2 px-1 py-1">
        <SourceTransport store={props.store} />
        <div class="ml-auto flex items-center gap-1">
          <button type="button" class={BUTTON} title="Mark in (I)" onClick={() => props.run("timeline:mark-in")}>
            ⟦ In
          </button>
          <button type="button" class={BUTTON} title="Mark out (O)" onClick={() => props.run("timeline:mark-out")}>
            Out ⟧
          </button>
          <button
            type="button"
            class={BUTTON}
            title={withShortcut(INSERT_TITLE, props.shortcut("timeline:insert-edit"))}
            onClick={() => props.run("timeline:insert-edit")}
          >
            Insert
          </button>
          <button
            type="button"
            class={BUTTON}
            title={withShortcut(OVERWRITE_TITLE, props.shortcut("timeline:overwrite-edit"))}
            onClick={() => props.run("timeline:overwrite-edit")}
          >
            Overwrite
          </button>
        </div>
      </div>
    </div>
  );
}
