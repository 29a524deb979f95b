// The frame every panel is drawn in: docked in its region, floating above the
// workspace, or in a window of its own (native, else a browser pop-up).
import { createEffect, createSignal, onCleanup, Show, untrack, type JSX } from "solid-js";
import { clearDelegatedEvents, delegateEvents, DelegatedEvents, Portal, render } from "solid-js/web";
import { accentCssVariables } from "../../model/accents";
import { clampPanelPosition, NO_SELECT_CLASS, type PanelState } from "./layout";
import { showToast } from "../../telemetry/toasts";

export interface FloatingPanelProps {
  id: string;
  title: string;
  state: PanelState;
  setState: (patch: Partial<PanelState>) => void;
  render: () => JSX.Element;
  floatClass?: string;
  closable?: boolean;
  onFocus?: () => void;
  onWindowKeyDown?: (event: KeyboardEvent) => void;
  nativePopout?: (onClosed: () => void) => void;
  /** The accent whose custom properties floating frames and pop-ups carry. */
  accent?: string;
}

const HEADER_BUTTON = "flex h-5 w-5 items-center justify-center rounded text-[11px] text-zinc-400 hover:bg-white/10 hover:text-zinc-100";

export const POPUP_FEATURES = "width=860,height=560,popup=yes";

function PanelHeader(props: {
  title: string;
  buttons: JSX.Element;
  onPointerDown?: (event: PointerEvent) => void;
  draggable?: boolean;
  /** Inside a rounded frame, which does not clip: the header rounds its own top corners. */
  framed?: boolean;
}) {
  return (
    <div
      class={`flex h-7 shrink-0 items-center gap-1 border-b border-white/5 bg-[#121216] px-2 ${props.framed ? "rounded-t-[5px]" : ""} ${props.draggable ? "cursor-move" : ""}`}
      onPointerDown={props.onPointerDown}
    >
      <span class="min-w-0 flex-1 truncate text-[11px] font-medium tracking-wide text-zinc-400 uppercase" title={props.title}>
        {props.title}
      </span>
      <div class="flex items-center gap-0.5" data-panel-buttons>
        {props.buttons}
      </div>
    </div>
  );
}

function accentStyle(accent: string | undefined): JSX.CSSProperties {
  return accentCssVariables(accent) as unknown as JSX.CSSProperties;
}

export function FloatingPanel(props: FloatingPanelProps) {
  const closeButton = () => (
    <Show when={props.closable}>
      <button type="button" class={HEADER_BUTTON} title="Close" onClick={() => props.setState({ open: false })}>
        ✕
      </button>
    </Show>
  );

  const mainButtons = () => (
    <>
      <Show
        when={props.state.mode === "floating"}
        fallback={
          <button
            type="button"
            class={HEADER_BUTTON}
            title="Undock into a floating panel"
            onClick={() => props.setState({ mode: "floating" })}
          >
            ❐
          </button>
        }
      >
        <button type="button" class={HEADER_BUTTON} title="Dock" onClick={() => props.setState({ mode: "docked" })}>
          ⊞
        </button>
      </Show>
      <button
        type="button"
        class={HEADER_BUTTON}
        title="Open in its own window (drag to another monitor)"
        onClick={() => props.setState({ mode: "windowed" })}
      >
        ⇱
      </button>
      {closeButton()}
    </>
  );

  // The frame's rounded corners are its border and background, not a clip: a rounded clip over a
  // canvas (the monitors, the timeline) makes every composite of the page slow under a software
  // renderer. The body clips to its rectangle inside the border.
  const content = () => <div class={`relative min-h-0 flex-1 overflow-hidden ${NO_SELECT_CLASS}`}>{props.render()}</div>;

  const focus = () => props.onFocus?.();

  // Dragging a floating frame by its header.
  const startDrag = (event: PointerEvent) => {
    if ((event.target as HTMLElement | null)?.closest?.("button")) return;
    event.preventDefault();
    const offsetX = event.clientX - props.state.x;
    const offsetY = event.clientY - props.state.y;
    const move = (e: PointerEvent) =>
      props.setState(clampPanelPosition(e.clientX - offsetX, e.clientY - offsetY, window.innerWidth, window.innerHeight));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  // A native window is asked for once per windowed spell.
  let nativeOutstanding = false;
  createEffect(() => {
    if (!props.state.open || props.state.mode !== "windowed" || !props.nativePopout || nativeOutstanding) return;
    nativeOutstanding = true;
    props.nativePopout(() => {
      nativeOutstanding = false;
      props.setState({ mode: "docked" });
    });
  });

  // The browser pop-up of panels without a native window.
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
  createEffect(() => {
    const wanted = props.state.open && props.state.mode === "windowed" && !props.nativePopout;
    if (!wanted) {
      closePopup();
      return;
    }
    if (untrack(popup)) return;
    const win = typeof window.open === "function" ? window.open("", `tolvo-wrenly-${props.id}`, POPUP_FEATURES) : null;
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
    if (win) win.document.title = `Splicewright — ${props.title}`;
  });
  onCleanup(closePopup);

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
    const dispose = render(
      () => (
        <div class="flex h-full flex-col" style={accentStyle(props.accent)}>
          <PanelHeader
            title={props.title}
            buttons={
              <>
                <button
                  type="button"
                  class={HEADER_BUTTON}
                  title="Return to the workspace"
                  onClick={() => props.setState({ mode: "docked" })}
                >
                  ⊞
                </button>
                {closeButton()}
              </>
            }
          />
          {content()}
        </div>
      ),
      body,
    );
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

  return (
    <Show when={props.state.open}>
      <Show when={props.state.mode === "docked"}>
        <section
          data-panel={props.id}
          class="flex h-full min-h-0 w-full min-w-0 flex-col rounded-md border border-white/[0.06] bg-[#17171c]"
          onPointerEnter={focus}
          onMouseDown={focus}
        >
          <PanelHeader title={props.title} buttons={mainButtons()} framed />
          {content()}
        </section>
      </Show>
      <Show when={props.state.mode === "floating"}>
        <Portal mount={document.body}>
          <section
            data-panel={props.id}
            data-floating
            class={`fixed z-40 flex flex-col rounded-md border border-white/10 bg-[#17171c] shadow-2xl shadow-black/60 ${props.floatClass ?? "w-[384px]"}`}
            style={{ left: `${props.state.x}px`, top: `${props.state.y}px`, ...accentStyle(props.accent) }}
            onPointerEnter={focus}
            onMouseDown={focus}
          >
            <PanelHeader title={props.title} buttons={mainButtons()} onPointerDown={startDrag} draggable framed />
            {content()}
          </section>
        </Portal>
      </Show>
    </Show>
  );
}
