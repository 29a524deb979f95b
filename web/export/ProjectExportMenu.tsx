// The header's "Send to…" menu: hands the open sequence to another editor or
// to an interchange format.
import { For, Show, createSignal, onCleanup, onMount, type Accessor } from "solid-js";
import type { ResolverEntry } from "../media/ports";
import type { MediaPool } from "../model";
import type { EditSession } from "../ops";
import type { NativeAdapter } from "../storage/nativeAdapter";
import { ExportLossDialog } from "./ExportLossDialog";
import { exportMenuGroups } from "./formats";
import {
  announceInterchangeExport,
  failInterchangeExport,
  prepareInterchangeExport,
  saveInterchangeExport,
  type ExportJob,
  type InterchangeSource,
} from "./interchangeExport";

export const SEND_TO_TOOLTIP = "Hand this edit to another NLE — Final Cut, Premiere, Resolve, Avid, or an interchange format";

/** What the menu reads of the editor store, which implements it. */
export interface ExportMenuStore {
  session: EditSession;
  pool: MediaPool;
  docVersion: Accessor<number>;
  bin: Accessor<ResolverEntry[]>;
  native: NativeAdapter | null;
  sequences: Accessor<readonly { id: string; name: string }[]>;
  activeSequenceId: Accessor<string | null>;
}

export function openSequenceName(store: Pick<ExportMenuStore, "sequences" | "activeSequenceId">): string | null {
  const id = store.activeSequenceId();
  return store.sequences().find((s) => s.id === id)?.name ?? null;
}

export function ProjectExportMenu(props: { store: ExportMenuStore }) {
  const [open, setOpen] = createSignal(false);
  const [writing, setWriting] = createSignal<string | null>(null);
  const [job, setJob] = createSignal<ExportJob | null>(null);

  const empty = () => {
    props.store.docVersion();
    return props.store.session.doc.durationFrames() === 0;
  };

  const source = (): InterchangeSource => ({
    doc: props.store.session.doc,
    name: openSequenceName(props.store),
    bin: props.store.bin(),
    pool: props.store.pool,
    native: props.store.native,
  });

  const save = async (ready: ExportJob) => {
    const path = await saveInterchangeExport(props.store.native, ready);
    if (path !== null) announceInterchangeExport(props.store.native, ready, path);
  };

  const choose = async (id: string) => {
    setOpen(false);
    setWriting(id);
    let waiting = false;
    try {
      const ready = await prepareInterchangeExport(source(), id);
      if (!ready) return;
      if (ready.material.length > 0) {
        waiting = true;
        setJob(ready);
        return;
      }
      await save(ready);
    } catch (error) {
      failInterchangeExport(error, "ProjectExportMenu.start");
    } finally {
      if (!waiting) setWriting(null);
    }
  };

  const proceed = async () => {
    const ready = job();
    setJob(null);
    if (!ready) return;
    try {
      await save(ready);
    } catch (error) {
      failInterchangeExport(error, "ProjectExportMenu.proceed");
    } finally {
      setWriting(null);
    }
  };

  const cancel = () => {
    setJob(null);
    setWriting(null);
  };

  const onPointerDown = (e: PointerEvent) => {
    if (!open()) return;
    const target = e.target as Element | null;
    if (target && typeof target.closest === "function" && target.closest("[data-project-export]")) return;
    setOpen(false);
  };
  onMount(() => document.addEventListener("pointerdown", onPointerDown, true));
  onCleanup(() => document.removeEventListener("pointerdown", onPointerDown, true));

  return (
    <div class="relative" data-project-export>
      <button
        type="button"
        class="flex h-7 items-center gap-1 rounded border border-zinc-700 bg-zinc-800 px-2 text-[12px] text-zinc-200 hover:bg-zinc-700 disabled:cursor-default disabled:opacity-50"
        title={SEND_TO_TOOLTIP}
        disabled={empty() || writing() !== null}
        aria-haspopup="menu"
        aria-expanded={open()}
        onClick={() => setOpen((v) => !v)}
      >
        <span>{writing() !== null ? "Writing…" : "Send to…"}</span>
        <span class="text-[10px] text-zinc-400">▾</span>
      </button>
      <Show when={open()}>
        <div
          role="menu"
          class="absolute top-full right-0 z-[8000] mt-1 w-[340px] rounded-md border border-zinc-700 bg-zinc-900 py-1 text-[12px] shadow-2xl"
        >
          <For each={exportMenuGroups()}>
            {(group) => (
              <div class="py-1">
                <div class="px-3 pt-1 pb-0.5 text-[11px] font-semibold tracking-wide text-zinc-500 uppercase">{group.heading}</div>
                <For each={group.formats}>
                  {(format) => (
                    <button
                      type="button"
                      role="menuitem"
                      data-format-id={format.id}
                      class="flex w-full flex-col items-start px-3 py-1.5 text-left hover:bg-accent-15"
                      onClick={() => void choose(format.id)}
                    >
                      <span class="flex items-center gap-2 text-zinc-100">
                        {format.label}
                        <Show when={format.lossless}>
                          <span class="rounded bg-emerald-900/60 px-1 text-[10px] text-emerald-300">lossless</span>
                        </Show>
                      </span>
                      <span class="text-[11px] text-zinc-400">{format.detail}</span>
                    </button>
                  )}
                </For>
              </div>
            )}
          </For>
        </div>
      </Show>
      <Show when={job()}>{(pending) => <ExportLossDialog job={pending()} onCancel={cancel} onProceed={() => void proceed()} />}</Show>
    </div>
  );
}
