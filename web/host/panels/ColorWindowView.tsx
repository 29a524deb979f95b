// The colour pop-out window: the grade card alone, for the clip selected in
// any window.
import { Show } from "solid-js";
import type { NleStore } from "../../store";
import { ColorInspector } from "../../workspace/inspectors/ColorInspector";

export const COLOR_WINDOW_EMPTY = "Select a clip (in any window) to grade it.";

export function ColorWindowView(props: { store: NleStore }) {
  return (
    <Show
      when={props.store.selection().clipIds.length > 0}
      fallback={<div class="p-4 text-[12px] text-gray-500">{COLOR_WINDOW_EMPTY}</div>}
    >
      <div class="min-h-0 flex-1 overflow-y-auto p-2 text-[12px] text-zinc-300">
        <ColorInspector store={props.store} />
      </div>
    </Show>
  );
}
