// The sequence menu's checkpoints of one sequence, newest first as the service
// lists them; choosing one restores it.
import { For, Show } from "solid-js";
import { relativeTime } from "./switcherModel";
import type { SequenceSwitcherState } from "./sequenceSwitcherState";

export const ITEM = "block w-full rounded px-2 py-1 text-left hover:bg-white/5 disabled:opacity-50 disabled:hover:bg-transparent";

export function SequenceCheckpoints(props: { state: SequenceSwitcherState }) {
  const state = props.state;
  return (
    <>
      <button type="button" class={`${ITEM} text-zinc-300`} onClick={state.backToSequences}>
        ← Checkpoints
      </button>
      <Show when={!state.viewOnly()}>
        <p class="px-2 pb-1 text-[11px] text-zinc-500">Restoring replaces the sequence.</p>
      </Show>
      <For each={state.checkpoints()} fallback={<p class="px-2 py-1 text-zinc-400">No checkpoints yet.</p>}>
        {(c) => (
          <button type="button" class={ITEM} disabled={state.viewOnly()} data-checkpoint={c.id} onClick={() => void state.restore(c)}>
            <span class="flex items-center gap-2">
              <span class="font-mono text-zinc-200">{`v${c.revision}`}</span>
              <span class="ml-auto text-[11px] text-zinc-500">{relativeTime(c.createdAt)}</span>
            </span>
            <Show when={c.note}>
              <span class="block text-[11px] text-zinc-400">{c.note}</span>
            </Show>
          </button>
        )}
      </For>
    </>
  );
}
