// The thin bar between docked regions; it reports pointer deltas and the end
// of a drag, and leaves committing to the shell.
import { onCleanup } from "solid-js";

export interface SplitterProps {
  direction: "col" | "row";
  onDrag: (delta: number) => void;
  onDone: () => void;
  testId?: string;
}

export function Splitter(props: SplitterProps) {
  let stop: (() => void) | null = null;
  onCleanup(() => stop?.());

  const onPointerDown = (event: PointerEvent) => {
    event.preventDefault();
    const coordinate = (e: PointerEvent) => (props.direction === "col" ? e.clientX : e.clientY);
    let last = coordinate(event);
    const move = (e: PointerEvent) => {
      const now = coordinate(e);
      props.onDrag(now - last);
      last = now;
    };
    const up = () => {
      stop?.();
      props.onDone();
    };
    stop = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      stop = null;
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div
      role="separator"
      aria-orientation={props.direction === "col" ? "vertical" : "horizontal"}
      data-testid={props.testId}
      class={`shrink-0 bg-transparent transition-colors hover:bg-[rgb(var(--sw-accent-rgb))] ${
        props.direction === "col" ? "w-1 cursor-col-resize self-stretch" : "h-1 cursor-row-resize"
      }`}
      onPointerDown={onPointerDown}
    />
  );
}
