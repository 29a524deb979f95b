// The header's sequence menu: open, create, rename and import sequences of the
// bound project, and restore a sequence's checkpoints.
import { Show } from "solid-js";
import { createSequenceSwitcherState } from "./sequenceSwitcherState";
import { SequenceCheckpoints } from "./SequenceCheckpoints";
import { SequenceList } from "./SequenceList";
import { HEADER_BUTTON, MENU, usePressOutside } from "./ProjectSwitcher";
import { formatSequenceLength } from "./switcherModel";
import type { NleStore } from "../../store";

export function SequenceSwitcher(props: { store: NleStore }) {
  const store = props.store;
  const state = createSequenceSwitcherState(store);
  const { open, renaming, shownId, active } = state;
  let fileInput!: HTMLInputElement;
  usePressOutside("data-sequence-switcher", state.closeMenu);

  return (
    <div class="relative" data-sequence-switcher>
      <input
        ref={fileInput}
        type="file"
        accept=".xml,text/xml"
        class="hidden"
        data-testid="xmeml-input"
        onChange={async (e) => {
          const file = e.currentTarget.files?.[0];
          e.currentTarget.value = "";
          if (file) await store.importXmeml(await file.text());
        }}
      />
      <Show
        when={renaming()}
        fallback={
          <button type="button" class={HEADER_BUTTON} title="Switch sequence, or start a new one" onClick={state.toggleMenu}>
            <span class="text-[10px] font-semibold tracking-wider text-zinc-500 uppercase">Seq</span>
            <span class="truncate">{active()?.name ?? "No sequence"}</span>
            <Show when={active()}>{(s) => <span class="font-mono text-[11px] text-zinc-500">{formatSequenceLength(s())}</span>}</Show>
            <span class="text-zinc-500">▾</span>
          </button>
        }
      >
        <input
          type="text"
          aria-label="Sequence name"
          class="w-48 rounded bg-[#0f0f13] px-1.5 py-0.5 text-[12px] text-zinc-100 ring-1 ring-accent-70 outline-none"
          value={active()?.name ?? ""}
          ref={(el) =>
            queueMicrotask(() => {
              el.focus();
              el.select();
            })
          }
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Enter") e.currentTarget.blur();
            else if (e.key === "Escape") state.cancelRename();
          }}
          onBlur={(e) => state.finishRename(e.currentTarget.value)}
        />
      </Show>
      <Show when={open()}>
        <div class={MENU} role="menu">
          <Show when={shownId() === null} fallback={<SequenceCheckpoints state={state} />}>
            <SequenceList
              store={store}
              state={state}
              // The shell's dialog gives the XML's path, beside which its media are looked for;
              // a page's file input has none, and opens only inside this click.
              pickFile={() => (store.native?.pickFile ? void store.pickAndImportXmeml() : fileInput.click())}
            />
          </Show>
        </div>
      </Show>
    </div>
  );
}
