// The SolidJS side of the keymaps: the window's keydown listener and the
// platform style. The matching itself is pure (keyEvents.ts).
import { createSignal, onCleanup, onMount, type Accessor } from "solid-js";
import { isApplePlatform, type PlatformStyle } from "./display";
import { handleKeyDown, type KeyHandlers } from "./keyEvents";
import type { KeyBinding } from "./keymaps";

export function useKeyBindings(bindings: readonly KeyBinding[] | (() => readonly KeyBinding[]), handlers: KeyHandlers): void {
  const current = typeof bindings === "function" ? bindings : () => bindings;
  // Read anew on every press, so profile and override changes apply at once.
  const onKeyDown = (event: KeyboardEvent) => {
    handleKeyDown(event, current(), handlers);
  };
  onMount(() => window.addEventListener("keydown", onKeyDown));
  onCleanup(() => window.removeEventListener("keydown", onKeyDown));
}

export function usePlatform(): Accessor<PlatformStyle> {
  const [style, setStyle] = createSignal<PlatformStyle>({ apple: true });
  onMount(() => setStyle({ apple: isApplePlatform(typeof navigator === "undefined" ? undefined : navigator) }));
  return style;
}
