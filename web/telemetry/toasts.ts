// The toast bus: any part of the page shows a short message through
// showToast; the window's ToastHost draws it. Messages sent while no host is
// mounted wait in a queue on the window.
import { diagLog } from "./diagLog";

export type ToastKind = "error" | "success" | "info";

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface ToastMessage {
  message: string;
  type: ToastKind;
  action?: ToastAction;
  duration?: number;
}

export const DEFAULT_TOAST_MS = 5_000;
export const TOAST_EVENT = "tolvo-toast";

interface ToastWindow {
  __tolvoToastHosted?: boolean;
  __tolvoToastQueue?: ToastMessage[];
  dispatchEvent?(event: Event): boolean;
}

function toastWindow(): ToastWindow | null {
  return typeof window === "undefined" ? null : (window as unknown as ToastWindow);
}

export function showToast(message: string, type: ToastKind = "error", options: { action?: ToastAction; duration?: number } = {}): void {
  if (type === "error") diagLog("toast", message);
  const toast: ToastMessage = { message, type };
  if (options.action) toast.action = options.action;
  if (options.duration !== undefined) toast.duration = options.duration;
  const w = toastWindow();
  if (!w) return;
  if (w.__tolvoToastHosted !== true) (w.__tolvoToastQueue ??= []).push(toast);
  if (typeof CustomEvent === "function" && typeof w.dispatchEvent === "function") {
    w.dispatchEvent(new CustomEvent<ToastMessage>(TOAST_EVENT, { detail: toast }));
  }
}

/** Takes every queued message out of the window's queue. */
export function takeQueuedToasts(): ToastMessage[] {
  const w = toastWindow();
  if (!w || !w.__tolvoToastQueue) return [];
  return w.__tolvoToastQueue.splice(0, w.__tolvoToastQueue.length);
}

export function setToastHosted(on: boolean): void {
  const w = toastWindow();
  if (w) w.__tolvoToastHosted = on;
}

// Toast ids are shared by every host of the page.
let toastCounter = 0;
export function nextToastId(): number {
  return toastCounter++;
}
