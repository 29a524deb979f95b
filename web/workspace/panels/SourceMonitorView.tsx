// The source monitor: the open clip's picture, its marks and transport.
import { onMount, Show } from "solid-js";
import type { WorkspaceStore } from "../storeExtras";

export function SourceMonitorView(props: { store: WorkspaceStore }) {
  const source = () => props.store.source;
  let canvas: HTMLCanvasElement | undefined;
  onMount(() => queueMicrotask(() => canvas && source()?.attachCanvas(canvas)));
  const focused = () => props.store.focusedPanel() === "source";
  return (
    <Show when={source()?.assetId()}>
      <div class="flex h-full min-h-0 flex-col" classList={{ "ring-1 ring-inset ring-[rgb(var(--sw-accent-rgb)/0.5)]": focused() }}>
        <div class="flex h-6 shrink-0 items-center gap-2 px-2 text-[11px] text-zinc-400">
          <span class="min-w-0 flex-1 truncate" title={source()!.label()}>
            {source()!.label()}
          </span>
          <button type="button" title="Close (Esc)" class="text-zinc-500 hover:text-zinc-200" onClick={() => source()!.close()}>
            ✕
          </button>
        </div>
        <div class="relative flex min-h-0 flex-1 items-center justify-center bg-black">
          <canvas ref={canvas} class="max-h-full max-w-full" />
        </div>
      </div>
    </Show>
  );
}
