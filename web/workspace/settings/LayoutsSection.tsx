// The layout library in the settings: switch, rename, delete and add layouts.
import { For, Show, createSignal, type Accessor } from "solid-js";
import { BUTTON, FIELD } from "../layout/PanelUi";

export interface LayoutEntry {
  id: string;
  name: string;
}

export interface LayoutsProps {
  list: Accessor<LayoutEntry[]>;
  active: Accessor<string>;
  onSwitch: (id: string) => void;
  onCreate: (name: string) => void;
  onRename: (id: string, name: string) => void;
  onRemove: (id: string) => void;
}

export function LayoutsSection(props: { layouts: LayoutsProps }) {
  const l = props.layouts;
  const [renaming, setRenaming] = createSignal<string | null>(null);
  const [confirming, setConfirming] = createSignal<string | null>(null);
  const [draft, setDraft] = createSignal("");
  // Enter and the blur that follows it must rename once.
  let applied = false;

  const finishRename = (id: string, text: string) => {
    if (applied || renaming() !== id) return;
    applied = true;
    setRenaming(null);
    l.onRename(id, text);
  };

  return (
    <section class="mb-4">
      <h3 class="mb-0.5 text-[12px] font-semibold text-zinc-200">Layouts</h3>
      <p class="mb-1.5 text-[11px] text-zinc-500">
        Changes save as you make them, into the layout you're on. Your layouts follow your account, so the web and the desktop app open them
        the same way.
      </p>
      <div role="radiogroup" aria-label="Layouts" class="flex flex-col gap-0.5">
        <For each={l.list()}>
          {(layout) => (
            <div class="flex items-center gap-1" data-layout={layout.id}>
              <Show
                when={renaming() === layout.id}
                fallback={
                  <button
                    type="button"
                    role="radio"
                    aria-checked={l.active() === layout.id}
                    class="min-w-0 flex-1 truncate rounded px-1.5 py-0.5 text-left text-[12px]"
                    classList={{
                      "bg-accent-20 text-zinc-50": l.active() === layout.id,
                      "text-zinc-300 hover:bg-white/5": l.active() !== layout.id,
                    }}
                    onClick={() => l.onSwitch(layout.id)}
                  >
                    {layout.name}
                  </button>
                }
              >
                <input
                  type="text"
                  maxLength={60}
                  aria-label={`Rename ${layout.name}`}
                  class={`${FIELD} min-w-0 flex-1`}
                  value={layout.name}
                  ref={(el) =>
                    queueMicrotask(() => {
                      el.focus();
                      el.select();
                    })
                  }
                  onKeyDown={(e) => {
                    if (e.key === "Enter") {
                      e.preventDefault();
                      finishRename(layout.id, e.currentTarget.value);
                    } else if (e.key === "Escape") {
                      // Ends the rename only; the dialog stays open.
                      e.preventDefault();
                      e.stopPropagation();
                      applied = true;
                      setRenaming(null);
                    }
                  }}
                  onBlur={(e) => finishRename(layout.id, e.currentTarget.value)}
                />
              </Show>
              <Show when={layout.id !== "default"}>
                <button
                  type="button"
                  class={BUTTON}
                  onClick={() => {
                    applied = false;
                    setRenaming(layout.id);
                  }}
                >
                  Rename
                </button>
                <Show
                  when={confirming() === layout.id}
                  fallback={
                    <button type="button" class={BUTTON} onClick={() => setConfirming(layout.id)}>
                      Delete
                    </button>
                  }
                >
                  <button
                    type="button"
                    class="rounded border border-red-400/60 bg-red-600/80 px-1.5 py-0.5 text-[11px] text-white"
                    ref={(el) => queueMicrotask(() => el.focus())}
                    onBlur={() => setConfirming(null)}
                    onClick={() => {
                      setConfirming(null);
                      l.onRemove(layout.id);
                    }}
                  >
                    {`Delete ${layout.name}?`}
                  </button>
                </Show>
              </Show>
            </div>
          )}
        </For>
      </div>
      <form
        class="mt-1.5 flex gap-1"
        onSubmit={(e) => {
          e.preventDefault();
          l.onCreate(draft().trim() || "New layout");
          setDraft("");
        }}
      >
        <input
          type="text"
          maxLength={60}
          class={`${FIELD} min-w-0 flex-1`}
          placeholder="New layout name"
          aria-label="New layout name"
          value={draft()}
          onInput={(e) => setDraft(e.currentTarget.value)}
        />
        <button type="submit" class={BUTTON}>
          Add layout
        </button>
      </form>
      <p class="mt-1 text-[11px] text-zinc-500">A new layout starts as a copy of the one you're on.</p>
    </section>
  );
}
