// Warns before an interchange file leaves out something the timeline shows.
import { For, onCleanup, onMount } from "solid-js";
import { warningText } from "./formats";
import type { ExportJob } from "./interchangeExport";

export function ExportLossDialog(props: { job: ExportJob; onCancel: () => void; onProceed: () => void }) {
  let proceed: HTMLButtonElement | undefined;
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    props.onCancel();
  };
  onMount(() => {
    window.addEventListener("keydown", onKey, true);
    proceed?.focus();
  });
  onCleanup(() => window.removeEventListener("keydown", onKey, true));

  return (
    <div
      class="fixed inset-0 z-[9000] flex items-center justify-center bg-black/60"
      data-export-loss-backdrop
      onClick={(e) => {
        if (e.target === e.currentTarget) props.onCancel();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="export-loss-heading"
        class="w-[460px] max-w-[90vw] rounded-md border border-zinc-700 bg-zinc-900 p-4 text-[12px] text-zinc-200 shadow-2xl"
      >
        <h2 id="export-loss-heading" class="mb-2 text-[13px] font-semibold text-zinc-100">
          This export won't match your timeline
        </h2>
        <p class="mb-2 text-zinc-300">{props.job.descriptor.label} will differ from what's on screen in the ways below.</p>
        <ul class="mb-3 flex flex-col gap-1.5">
          <For each={props.job.material}>
            {(w) => (
              <li class="flex gap-2">
                <span class="text-amber-400">▲</span>
                <span>{warningText(w)}</span>
              </li>
            )}
          </For>
        </ul>
        <p class="mb-4 text-[11px] text-zinc-400">Saving as {props.job.filename}</p>
        <div class="flex justify-end gap-2">
          <button
            type="button"
            class="rounded border border-zinc-600 px-3 py-1 text-zinc-200 hover:bg-zinc-800"
            onClick={() => props.onCancel()}
          >
            Cancel
          </button>
          <button
            type="button"
            ref={proceed}
            class="bg-accent text-accent-any-contrast rounded px-3 py-1 font-medium hover:opacity-90 focus:ring-2 focus:ring-accent-50 focus:outline-none"
            onClick={() => props.onProceed()}
          >
            Choose location…
          </button>
        </div>
      </div>
    </div>
  );
}
