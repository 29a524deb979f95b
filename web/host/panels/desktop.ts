// The hub's platform inside the desktop shell.
import { emitTo, listen } from "../../platform/events";
import { WebviewWindow, createWebviewWindow } from "../../platform/windows";
import { showToast } from "../../telemetry/toasts";
import type { HubPlatform } from "./hub";

export function desktopHubPlatform(): HubPlatform {
  return {
    listen,
    emitTo,
    openWindow(label, options, events) {
      const win = new WebviewWindow(label);
      const stops = [win.onDestroyed(() => finish(events.destroyed)), win.onCreationError((e) => finish(() => events.failed(e)))];
      let done = false;
      function finish(call: () => void) {
        if (done) return;
        done = true;
        for (const stop of stops) void stop.then((f) => f()).catch(() => undefined);
        call();
      }
      // The listeners come first so a window that closes at once is still seen.
      void Promise.all(stops)
        .then(() => createWebviewWindow(label, options))
        .catch((error: unknown) => finish(() => events.failed(error instanceof Error ? error.message : String(error))));
      return win;
    },
    toast: (message, type) => showToast(message, type),
    onUnload: (handler) => window.addEventListener("beforeunload", handler),
  };
}
