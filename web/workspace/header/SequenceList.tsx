// The sequence menu's list: the project's sequences, each with its
// checkpoints button, then new, rename and import.
import { For, Show } from "solid-js";
import Plus from "lucide-solid/icons/plus";
import type { NleStore } from "../../store";
import { IconGlyph } from "../layout/PanelUi";
import { ITEM } from "./SequenceCheckpoints";
import type { SequenceSwitcherState } from "./sequenceSwitcherState";
import { formatSequenceLength, relativeTime } from "./switcherModel";

export function SequenceList(props: { store: NleStore; state: SequenceSwitcherState; pickFile: () => void }) {
  const { store, state } = props;
  return (
    <>
      <h4 class="px-2 py-1 text-[10px] font-semibold tracking-wider text-zinc-500 uppercase">Sequences</h4>
      <For each={store.sequences()} fallback={<p class="px-2 py-1 text-zinc-400">No sequences on this project yet.</p>}>
        {(s) => {
          const isActive = () => s.id === store.activeSequenceId();
          return (
            <div class="flex items-center gap-1 rounded" classList={{ "bg-accent-10": isActive() }} data-sequence={s.id}>
              <button type="button" class={`${ITEM} min-w-0 flex-1`} onClick={() => state.choose(s.id)}>
                <span class="flex items-center gap-2">
                  <span class="truncate" classList={{ "text-accent-soft": isActive(), "text-zinc-200": !isActive() }}>
                    {s.name}
                  </span>
                  <span class="ml-auto font-mono text-[11px] text-zinc-500">{formatSequenceLength(s)}</span>
                  <span class="w-16 text-right text-[11px] text-zinc-500">{relativeTime(s.updatedAt)}</span>
                </span>
              </button>
              <button
                type="button"
                class="rounded px-1.5 py-1 text-zinc-400 hover:bg-white/10 hover:text-zinc-100"
                title="Checkpoints of this sequence"
                onClick={() => void state.showCheckpoints(s.id)}
              >
                ⟲
              </button>
            </div>
          );
        }}
      </For>
      <Show when={!state.viewOnly()}>
        <div class="mt-1 border-t border-white/5 pt-1">
          <button type="button" class={`${ITEM} text-zinc-300`} onClick={state.create}>
            <span class="flex items-center gap-1">
              <IconGlyph text="＋" icon={Plus} />
              {" New sequence"}
            </span>
          </button>
          <Show when={state.active()}>
            {(s) => (
              <button type="button" class={`${ITEM} text-zinc-300`} onClick={state.startRename}>
                {`Rename “${s().name}”`}
              </button>
            )}
          </Show>
          <button
            type="button"
            class={`${ITEM} text-zinc-300`}
            title="Import a Premiere Pro XML (xmeml) sequence"
            onClick={() => (state.closeMenu(), props.pickFile())}
          >
            ⇪ Import Premiere XML…
          </button>
        </div>
      </Show>
    </>
  );
}
