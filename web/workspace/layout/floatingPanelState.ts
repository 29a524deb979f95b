// A panel frame's behaviour: the header drag of a floating frame, the native
// window asked for once per windowed spell, and the browser pop-up that
// stands in where there is none, with the page's styles and event handling.
import { createEffect, createSignal, onCleanup, untrack } from "solid-js";
import { clearDelegatedEvents, delegateEvents, DelegatedEvents } from "solid-js/web";
import { showToast } from "../../telemetry/toasts";
import { draggedTo, POPUP_FEATURES, popupName, popupTitle, wantsNativeWindow, wantsPopup } from "./floatingPanelModel";
import type { PanelState } from "./layout";

export interface PanelFrameProps {
  id: string;
  title: string;
  state: PanelState;
  setState: (patch: Partial<PanelState>) => void;
  onWindowKeyDown?: (event: KeyboardEvent) => void;
  nativePopout?: (onClosed: () => void) => void;
}

/** Starts a header drag; presses on the header's buttons are theirs. */
export function startPanelDrag(props: Pick<PanelFrameProps, "state" | "setState">, event: PointerEvent): void {
  if ((event.target as HTMLElement | null)?.closest?.("button")) return;
  event.preventDefault();
  const offset = { x: event.clientX - props.state.x, y: event.clientY - props.state.y };
  const move = (e: PointerEvent) =>
    props.setState(draggedTo({ x: e.clientX, y: e.clientY }, offset, { width: window.innerWidth, height: window.innerHeight }));
  const up = () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", up);
}

/**
 * The frame's own windows. `renderPopup` draws the panel into the pop-up's
 * body and returns its disposer.
 */
export function createPanelWindows(props: PanelFrameProps, renderPopup: (body: HTMLElement) => () => void) {
  let nativeOutstanding = false;
  createEffect(() => {
    if (!wantsNativeWindow(props.state, !!props.nativePopout, nativeOutstanding)) return;
    nativeOutstanding = true;
    props.nativePopout!(() => {
      nativeOutstanding = false;
      props.setState({ mode: "docked" });
    });
  });

  const [popup, setPopup] = createSignal<Window | null>(null);
  let disposePopup: (() => void) | undefined;
  const closePopup = () => {
    const open = popup();
    if (!open) return;
    setPopup(null);
    disposePopup?.();
    disposePopup = undefined;
    open.close();
  };

  const mountPopup = (win: Window): (() => void) => {
    const doc = win.document;
    for (const node of document.querySelectorAll('style, link[rel="stylesheet"]')) doc.head.appendChild(node.cloneNode(true));
    const body = doc.body;
    Object.assign(body.style, {
      margin: "0",
      background: "#0c0c0f",
      padding: "8px",
      overflow: "hidden",
      color: "#e4e4e7",
      fontSize: "12px",
    });
    body.style.boxSizing = "border-box";
    body.style.height = "100vh";
    // The page's handlers listen on its own document; the pop-up's document needs them too.
    delegateEvents([...DelegatedEvents], doc);
    // On the window, after the panel's own handlers, so keys a panel consumes stay there.
    const onKey = (e: KeyboardEvent) => props.onWindowKeyDown?.(e);
    win.addEventListener("keydown", onKey);
    const dispose = renderPopup(body);
    win.addEventListener("pagehide", () => {
      if (popup() !== win) return;
      setPopup(null);
      disposePopup?.();
      disposePopup = undefined;
      props.setState({ mode: "docked" });
    });
    return () => {
      win.removeEventListener("keydown", onKey);
      clearDelegatedEvents(doc);
      dispose();
    };
  };

  createEffect(() => {
    if (!wantsPopup(props.state, !!props.nativePopout)) {
      closePopup();
      return;
    }
    if (untrack(popup)) return;
    const win = typeof window.open === "function" ? window.open("", popupName(props.id), POPUP_FEATURES) : null;
    if (!win) {
      showToast("Pop-out windows aren't available here — floating the panel instead", "info");
      props.setState({ mode: "floating" });
      return;
    }
    setPopup(win);
    disposePopup = mountPopup(win);
  });
  // Out here, not inside the effect above, so a re-run of that effect cannot drop it.
  createEffect(() => {
    const win = popup();
    if (win) win.document.title = popupTitle(props.title);
  });
  onCleanup(closePopup);
  return { popup };
}
