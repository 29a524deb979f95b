// The page state every panel test starts from: no stored preferences, toasts
// collected, and a stand-in ResizeObserver for jsdom.
import { cleanup } from "@solidjs/testing-library";
import { afterEach, beforeEach, vi } from "vitest";
import { setApiFetch } from "../../server/apiFetch";
import { TOAST_EVENT, type ToastMessage } from "../../telemetry/toasts";

/** Installs the hooks in the calling test file; returns the toasts shown in each test. */
export function usePanelTestPage(): ToastMessage[] {
  const toasts: ToastMessage[] = [];
  const onToast = (e: Event) => toasts.push((e as CustomEvent<ToastMessage>).detail);
  beforeEach(() => {
    localStorage.clear();
    toasts.length = 0;
    window.addEventListener(TOAST_EVENT, onToast);
    globalThis.ResizeObserver ??= class {
      observe() {}
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
  });
  afterEach(() => {
    cleanup();
    window.removeEventListener(TOAST_EVENT, onToast);
    vi.restoreAllMocks();
    setApiFetch((input, init) => fetch(input, init));
  });
  return toasts;
}

/** Lets pending promise chains and zero-delay timers run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
}
