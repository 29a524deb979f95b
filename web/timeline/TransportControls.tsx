// The transport row under a monitor's picture: start, shuttle, step,
// play/pause, end, and a timecode field that jumps to what is typed.
import { createMemo, createSignal, For } from "solid-js";
import { formatTimecode, type Rational } from "../model";
import { reportError } from "../telemetry/reportError";
import { parseTypedTimecode, timecodeInputFilter } from "../model/typedTimecode";

export interface TransportControlsProps {
  compact: boolean;
  playing: boolean;
  frame: number;
  frameRate: Rational;
  dropFrame: boolean;
  startTcFrames?: number;
  onHome(): void;
  onEnd(): void;
  onShuttle(rate: number): void;
  onStep(delta: number): void;
  onTogglePlay(): void;
  onJump(frame: number): void;
}

const PLAY = "M4 2l9 6-9 6z";
const PAUSE = "M4 2h3v12H4zM9 2h3v12H9z";

export const TIMECODE_TITLE = "Current timecode — type a timecode or frame number and press Enter to jump";

/** The field's text: the timecode, or the plain frame number when it cannot be formatted. */
export function transportDisplay(frame: number, rate: Rational, dropFrame: boolean, startTcFrames = 0): string {
  try {
    return formatTimecode(startTcFrames + frame, rate, dropFrame);
  } catch (error) {
    reportError(error, { operation: "TransportControls.displayTc" });
    return String(frame);
  }
}

function Icon(props: { d: string }) {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" fill="currentColor" aria-hidden="true">
      <path d={props.d} />
    </svg>
  );
}

export function TransportControls(props: TransportControlsProps) {
  const [pending, setPending] = createSignal<string | null>(null);
  let field!: HTMLInputElement;
  const display = createMemo(() => transportDisplay(props.frame, props.frameRate, props.dropFrame, props.startTcFrames));
  const size = () => (props.compact ? "h-6 w-7" : "h-8 w-9");
  const playSize = () => (props.compact ? "h-6 w-9" : "h-8 w-12");

  const commit = () => {
    const text = pending();
    setPending(null);
    field.blur();
    if (text === null || text.trim() === "" || text === display()) return;
    const frames = parseTypedTimecode(text, props.frameRate);
    if (frames !== null) props.onJump(Math.max(0, frames - (props.startTcFrames ?? 0)));
  };

  const buttons: { title: string; d: string; act: () => void }[] = [
    { title: "Go to start (Home)", d: "M2 2h2v12H2zM14 2 6 8l8 6z", act: () => props.onHome() },
    { title: "Shuttle reverse (J)", d: "M8 2 0.5 8 8 14V9.5L15 14V2L8 6.5z", act: () => props.onShuttle(-2) },
    { title: "Step back (←)", d: "M12 2 4 8l8 6zM3 2h2v12H3z", act: () => props.onStep(-1) },
  ];
  const after: typeof buttons = [
    { title: "Step forward (→)", d: "M4 2l8 6-8 6zM11 2h2v12h-2z", act: () => props.onStep(1) },
    { title: "Shuttle forward (L)", d: "M8 2l7.5 6L8 14V9.5L1 14V2l7 4.5z", act: () => props.onShuttle(2) },
    { title: "Go to end (End)", d: "M12 2h2v12h-2zM2 2l8 6-8 6z", act: () => props.onEnd() },
  ];
  const button = (b: (typeof buttons)[number]) => (
    <button
      type="button"
      class={`${size()} flex items-center justify-center rounded text-zinc-300 hover:bg-white/10 hover:text-white`}
      title={b.title}
      onClick={b.act}
    >
      <Icon d={b.d} />
    </button>
  );

  return (
    <div class="flex items-center justify-center gap-1 select-none" data-testid="transport">
      <For each={buttons}>{button}</For>
      <button
        type="button"
        class={`${playSize()} bg-accent-gradient flex items-center justify-center rounded text-white`}
        title="Play/Pause (Space)"
        onClick={() => props.onTogglePlay()}
      >
        <Icon d={props.playing ? PAUSE : PLAY} />
      </button>
      <For each={after}>{button}</For>
      <input
        ref={field}
        class={`${props.compact ? "h-6 w-24 text-[11px]" : "h-8 w-28 text-[12px]"} text-accent-soft contain-strict rounded bg-black/40 px-1.5 text-center font-mono outline-none focus:ring-1 ring-accent-50`}
        title={TIMECODE_TITLE}
        value={pending() ?? display()}
        onFocus={() => {
          setPending("");
          field.select();
        }}
        onInput={(e) => {
          const clean = timecodeInputFilter(e.currentTarget.value);
          e.currentTarget.value = clean;
          setPending(clean);
        }}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === "Enter") {
            e.preventDefault();
            commit();
          } else if (e.key === "Escape") {
            e.preventDefault();
            setPending(null);
            field.blur();
          }
        }}
        onBlur={() => setPending(null)}
      />
    </div>
  );
}
