// Windows of the application, by label ("main", "panel-<name>").
import { currentLabel } from "./bridge";
import { listen, type Unlisten } from "./events";
import { invoke } from "./ipc";

export const WINDOW_DESTROYED = "window://destroyed";
export const WINDOW_ERROR = "window://error";
export const WINDOW_CLOSE_REQUESTED = "window://close-requested";

export interface WindowOptions {
  /** A page of the application, relative to its root ("index.html?panel=bin"). */
  url?: string;
  title?: string;
  width?: number;
  height?: number;
}

export class WebviewWindow {
  constructor(readonly label: string) {}

  setFocus(): Promise<void> {
    return invoke("plugin:window|set_focus", { label: this.label });
  }
  close(): Promise<void> {
    return invoke("plugin:window|close", { label: this.label });
  }
  setTitle(title: string): Promise<void> {
    return invoke("plugin:window|set_title", { label: this.label, title });
  }
  onDestroyed(handler: () => void): Promise<Unlisten> {
    return onWindowDestroyed((label) => label === this.label && handler());
  }
  onCreationError(handler: (error: string) => void): Promise<Unlisten> {
    return onWindowError((label, error) => label === this.label && handler(error));
  }
}

/** Opens a window; rejects with the shell's message when it cannot be created. */
export async function createWebviewWindow(label: string, options: WindowOptions = {}): Promise<WebviewWindow> {
  await invoke("plugin:webview|create_webview_window", { label, ...options });
  return new WebviewWindow(label);
}

export async function getAllWindows(): Promise<WebviewWindow[]> {
  const labels = await invoke<string[]>("plugin:window|get_all_windows");
  return labels.map((label) => new WebviewWindow(label));
}

/** The open window with this label, or null. */
export async function getWebviewWindow(label: string): Promise<WebviewWindow | null> {
  const labels = await invoke<string[]>("plugin:window|get_all_windows");
  return labels.includes(label) ? new WebviewWindow(label) : null;
}

export function currentWindow(): WebviewWindow {
  return new WebviewWindow(currentLabel());
}

export function onWindowDestroyed(handler: (label: string) => void): Promise<Unlisten> {
  return listen<{ label: string }>(WINDOW_DESTROYED, (m) => handler(m.payload.label));
}
/**
 * The window manager asked to close this page's window. While a page listens,
 * the shell keeps the window until the page closes it itself, or for a short
 * bounded wait.
 */
export function onCloseRequested(handler: () => void): Promise<Unlisten> {
  return listen(WINDOW_CLOSE_REQUESTED, () => handler());
}
/** Creation failures of windows this page asked for. */
export function onWindowError(handler: (label: string, error: string) => void): Promise<Unlisten> {
  return listen<{ label: string; error: string }>(WINDOW_ERROR, (m) => handler(m.payload.label, m.payload.error));
}
