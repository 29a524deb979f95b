// Draws the window's toasts: a column at the top right, newest at the bottom.
// Error toasts copy their message to the clipboard on click.
import { For, Show, createSignal, onCleanup, onMount } from "solid-js";
import {
  DEFAULT_TOAST_MS,
  TOAST_EVENT,
  nextToastId,
  setToastHosted,
  showToast,
  takeQueuedToasts,
  type ToastMessage,
} from "../telemetry/toasts";

interface LiveToast extends ToastMessage {
  id: number;
}

const KIND_CLASS: Record<string, string> = {
  error: "bg-red-950/90 border-red-400/50",
  success: "bg-green-950/90 border-green-400/50",
  info: "bg-zinc-800/90 border-zinc-400/50",
};

export function ToastHost() {
  const [toasts, setToasts] = createSignal<LiveToast[]>([]);
  const timers = new Set<ReturnType<typeof setTimeout>>();

  const remove = (id: number) => setToasts((list) => list.filter((t) => t.id !== id));

  const show = (message: ToastMessage) => {
    const toast: LiveToast = { ...message, id: nextToastId() };
    setToasts((list) => [...list, toast]);
    const timer = setTimeout(() => {
      timers.delete(timer);
      remove(toast.id);
    }, toast.duration ?? DEFAULT_TOAST_MS);
    timers.add(timer);
  };

  const onToast = (event: Event) => show((event as CustomEvent<ToastMessage>).detail);

  const copy = (toast: LiveToast) => {
    const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
    if (!clipboard || typeof clipboard.writeText !== "function") return;
    clipboard.writeText(toast.message).then(
      () => {
        remove(toast.id);
        showToast("Copied to clipboard", "info", { duration: 1_500 });
      },
      () => {},
    );
  };

  onMount(() => {
    window.addEventListener(TOAST_EVENT, onToast);
    setToastHosted(true);
    for (const queued of takeQueuedToasts()) show(queued);
  });
  onCleanup(() => {
    window.removeEventListener(TOAST_EVENT, onToast);
    setToastHosted(false);
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
  });

  return (
    <div class="pointer-events-none fixed top-4 right-4 z-[9999] flex max-w-[400px] flex-col gap-2">
      <For each={toasts()}>
        {(toast) => (
          <div
            role="status"
            data-toast-type={toast.type}
            class={`pointer-events-auto flex items-start gap-2 rounded-md border px-3 py-2 shadow-lg ${KIND_CLASS[toast.type] ?? KIND_CLASS.info}`}
            classList={{ "cursor-pointer": toast.type === "error" }}
            title={toast.type === "error" ? "Click to copy" : undefined}
            onClick={() => {
              if (toast.type === "error") copy(toast);
            }}
          >
            <span class="flex-1 text-xs text-zinc-100">{toast.message}</span>
            <Show when={toast.action}>
              {(action) => (
                <button
                  type="button"
                  class="rounded bg-white/5 px-2 py-0.5 text-xs text-orange-400"
                  onClick={() => {
                    remove(toast.id);
                    action().onClick();
                  }}
                >
                  {action().label}
                </button>
              )}
            </Show>
            <button type="button" aria-label="Close" class="text-zinc-300" onClick={() => remove(toast.id)}>
              <svg width="14" height="14" viewBox="0 0 14 14" stroke="currentColor" stroke-width="1.5">
                <line x1="2" y1="2" x2="12" y2="12" />
                <line x1="12" y1="2" x2="2" y2="12" />
              </svg>
            </button>
          </div>
        )}
      </For>
    </div>
  );
}
