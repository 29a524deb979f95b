// A panel frame's title bar and its buttons: dock or float, pop out, close.
import { Show, type JSX } from "solid-js";
import type { PanelState } from "./layout";

export const HEADER_BUTTON =
  "flex h-5 w-5 items-center justify-center rounded text-[11px] text-zinc-400 hover:bg-white/10 hover:text-zinc-100";

export function PanelHeader(props: {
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

interface ButtonProps {
  state: PanelState;
  setState: (patch: Partial<PanelState>) => void;
  closable?: boolean;
}

export function CloseButton(props: ButtonProps) {
  return (
    <Show when={props.closable}>
      <button type="button" class={HEADER_BUTTON} title="Close" onClick={() => props.setState({ open: false })}>
        ✕
      </button>
    </Show>
  );
}

/** The docked and floating frames' buttons. */
export function FrameButtons(props: ButtonProps) {
  return (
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
      <CloseButton {...props} />
    </>
  );
}
