// The header's sequence menu: open, create, rename and import sequences of the
// bound project, and restore a sequence's checkpoints.
import { For, Show, createSignal } from "solid-js";
import { apiFetch } from "../../server/apiFetch";
import { apiPath } from "../../server/apiPath";
import { apiRequest } from "../../server/apiRequest";
import { HEADER_BUTTON, MENU, usePressOutside } from "./ProjectSwitcher";
import Plus from "lucide-solid/icons/plus";
import { IconGlyph } from "../layout/PanelUi";
import { showToast } from "../../telemetry/toasts";
import { formatSequenceLength, relativeTime } from "./switcherModel";
import type { NleStore } from "../../store";

export interface Checkpoint {
  id: string;
  revision: number;
  createdAt: string;
  note?: string;
}

const ITEM = "block w-full rounded px-2 py-1 text-left hover:bg-white/5 disabled:opacity-50 disabled:hover:bg-transparent";

export function SequenceSwitcher(props: { store: NleStore }) {
  const store = props.store;
  const [open, setOpen] = createSignal(false);
  const [renaming, setRenaming] = createSignal(false);
  const [shownId, setShownId] = createSignal<string | null>(null);
  const [checkpoints, setCheckpoints] = createSignal<Checkpoint[]>([]);
  let fileInput!: HTMLInputElement;

  const closeMenu = () => {
    setOpen(false);
    setShownId(null);
  };
  usePressOutside("data-sequence-switcher", closeMenu);

  const active = () => store.sequences().find((s) => s.id === store.activeSequenceId()) ?? null;
  const viewOnly = () => store.readOnly();

  const showCheckpoints = async (id: string) => {
    setShownId(id);
    setCheckpoints([]);
    try {
      const res = await apiFetch(apiPath("/api/sequence-revision", { sequenceId: id }));
      if (!res.ok || shownId() !== id) return;
      const body = (await res.json()) as { data?: Checkpoint[] } | null;
      setCheckpoints(Array.isArray(body?.data) ? body.data : []);
    } catch {
      // The list stays empty.
    }
  };

  const restore = async (checkpoint: Checkpoint) => {
    const id = shownId();
    if (id === null || viewOnly()) return;
    const isActive = id === store.activeSequenceId();
    if (isActive && store.session.isDirty()) {
      showToast("Save this sequence before restoring a checkpoint — it has unsaved changes", "error");
      return;
    }
    const answer = await apiRequest({
      url: "/api/sequence-revision",
      method: "PUT",
      body: { revisionId: checkpoint.id },
      operation: "sequence-revision:restore",
      errorMessage: "Could not restore that checkpoint",
    });
    if (answer === null) return;
    closeMenu();
    await store.refreshSequences();
    if (isActive) await store.openSequence(id);
    showToast("Checkpoint restored", "success");
  };

  const finishRename = (text: string) => {
    // Escape ends renaming first, so the blur that follows renames nothing.
    if (!renaming()) return;
    setRenaming(false);
    const current = active();
    if (current && text.trim() !== "" && text !== current.name) void store.renameSequence(current.id, text);
  };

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
          <button
            type="button"
            class={HEADER_BUTTON}
            title="Switch sequence, or start a new one"
            onClick={() => (open() ? closeMenu() : setOpen(true))}
          >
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
            else if (e.key === "Escape") setRenaming(false);
          }}
          onBlur={(e) => finishRename(e.currentTarget.value)}
        />
      </Show>
      <Show when={open()}>
        <div class={MENU} role="menu">
          <Show
            when={shownId() === null}
            fallback={
              <>
                <button type="button" class={`${ITEM} text-zinc-300`} onClick={() => setShownId(null)}>
                  ← Checkpoints
                </button>
                <Show when={!viewOnly()}>
                  <p class="px-2 pb-1 text-[11px] text-zinc-500">Restoring replaces the sequence.</p>
                </Show>
                <For each={checkpoints()} fallback={<p class="px-2 py-1 text-zinc-400">No checkpoints yet.</p>}>
                  {(c) => (
                    <button type="button" class={ITEM} disabled={viewOnly()} data-checkpoint={c.id} onClick={() => void restore(c)}>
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
            }
          >
            <h4 class="px-2 py-1 text-[10px] font-semibold tracking-wider text-zinc-500 uppercase">Sequences</h4>
            <For each={store.sequences()} fallback={<p class="px-2 py-1 text-zinc-400">No sequences on this project yet.</p>}>
              {(s) => {
                const isActive = () => s.id === store.activeSequenceId();
                return (
                  <div class="flex items-center gap-1 rounded" classList={{ "bg-accent-10": isActive() }} data-sequence={s.id}>
                    <button
                      type="button"
                      class={`${ITEM} min-w-0 flex-1`}
                      onClick={() => {
                        closeMenu();
                        if (!isActive()) void store.openSequence(s.id);
                      }}
                    >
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
                      onClick={() => void showCheckpoints(s.id)}
                    >
                      ⟲
                    </button>
                  </div>
                );
              }}
            </For>
            <Show when={!viewOnly()}>
              <div class="mt-1 border-t border-white/5 pt-1">
                <button
                  type="button"
                  class={`${ITEM} text-zinc-300`}
                  onClick={() => {
                    closeMenu();
                    void store.createSequence();
                  }}
                >
                  <span class="flex items-center gap-1">
                    <IconGlyph text="＋" icon={Plus} />
                    {" New sequence"}
                  </span>
                </button>
                <Show when={active()}>
                  {(s) => (
                    <button
                      type="button"
                      class={`${ITEM} text-zinc-300`}
                      onClick={() => {
                        closeMenu();
                        setRenaming(true);
                      }}
                    >
                      {`Rename “${s().name}”`}
                    </button>
                  )}
                </Show>
                <button
                  type="button"
                  class={`${ITEM} text-zinc-300`}
                  title="Import a Premiere Pro XML (xmeml) sequence"
                  onClick={() => {
                    closeMenu();
                    fileInput.click();
                  }}
                >
                  ⇪ Import Premiere XML…
                </button>
              </div>
            </Show>
          </Show>
        </div>
      </Show>
    </div>
  );
}
