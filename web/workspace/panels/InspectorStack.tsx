// The inspector panel: the transition card, the clip inspectors and markers.
import { Show } from "solid-js";
import type { WorkspaceStore } from "../storeExtras";

export function InspectorStack(props: { store: WorkspaceStore }) {
  const hasClip = () => props.store.selection().clipIds.length > 0;
  return (
    <div class="flex flex-col gap-2 p-2 text-[12px] text-zinc-300">
      <Show when={!hasClip()}>
        <p class="text-zinc-500">No clip selected.</p>
      </Show>
    </div>
  );
}
