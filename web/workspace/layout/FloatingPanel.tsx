// The frame every panel is drawn in: docked in its region, floating above the
// workspace, or in a window of its own (native, else a browser pop-up).
import { Show, type JSX } from "solid-js";
import { Portal, render } from "solid-js/web";
import { accentCssVariables } from "../../model/accents";
import { NO_SELECT_CLASS, type PanelState } from "./layout";
import { createPanelWindows, startPanelDrag } from "./floatingPanelState";
import { CloseButton, FrameButtons, HEADER_BUTTON, PanelHeader } from "./PanelHeader";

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

function accentStyle(accent: string | undefined): JSX.CSSProperties {
  return accentCssVariables(accent) as unknown as JSX.CSSProperties;
}

export function FloatingPanel(props: FloatingPanelProps) {
  // The frame's rounded corners are its border and background, not a clip: a rounded clip over a
  // canvas (the monitors, the timeline) makes every composite of the page slow under a software
  // renderer. The body clips to its rectangle inside the border.
  const content = () => <div class={`relative min-h-0 flex-1 overflow-hidden ${NO_SELECT_CLASS}`}>{props.render()}</div>;
  const focus = () => props.onFocus?.();
  const mainButtons = () => <FrameButtons state={props.state} setState={props.setState} closable={props.closable} />;

  createPanelWindows(props, (body) =>
    render(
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
                <CloseButton state={props.state} setState={props.setState} closable={props.closable} />
              </>
            }
          />
          {content()}
        </div>
      ),
      body,
    ),
  );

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
            <PanelHeader title={props.title} buttons={mainButtons()} onPointerDown={(e) => startPanelDrag(props, e)} draggable framed />
            {content()}
          </section>
        </Portal>
      </Show>
    </Show>
  );
}
