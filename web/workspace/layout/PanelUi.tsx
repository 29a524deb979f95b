// Small building blocks the panels share, so every card, slider and button
// looks the same across the workspace.
import type { JSX } from "solid-js";
import { classifyEngine } from "../../telemetry/capabilityProbe";

export const CARD = "rounded-md border border-white/[0.06] bg-[#17171c] p-2 text-[12px] text-zinc-300";
export const HEADING = "text-[11px] font-semibold uppercase tracking-wide text-zinc-400";
const BUTTON_BASE = "rounded border px-1.5 py-0.5 text-[11px] leading-4 disabled:opacity-40 disabled:cursor-default";
/** A small panel button; `on` draws it highlighted with the accent. */
export const button = (on = false): string =>
  on
    ? `${BUTTON_BASE} border-accent-60 bg-accent-25 text-zinc-50`
    : `${BUTTON_BASE} border-white/10 bg-white/[0.04] text-zinc-300 hover:bg-white/10`;
export const BUTTON = button(false);
export const FIELD =
  "rounded border border-white/10 bg-[#0f0f13] px-1.5 py-0.5 text-[12px] text-zinc-200 outline-none selection-accent-50 focus:border-accent-60 disabled:opacity-50";

// WebKitGTK shows a <select>'s list as a native menu that reads <optgroup>
// labels as markup: a bare "&" there leaves the heading blank.
const groupsAsMarkup = typeof navigator !== "undefined" && classifyEngine(navigator.userAgent) === "webkit";

/** An <optgroup> label that reads the same in the webview's native menu. */
export const groupLabel = (text: string, markup = groupsAsMarkup): string =>
  markup ? text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") : text;

export function CardHeader(props: { title: string; children?: JSX.Element }) {
  return (
    <div class="mb-1.5 flex items-center gap-1.5">
      <h3 class={HEADING}>{props.title}</h3>
      <div class="ml-auto flex items-center gap-1">{props.children}</div>
    </div>
  );
}

export interface SliderProps {
  label: string;
  value: number;
  shown: string;
  min: number;
  max: number;
  step: number;
  disabled?: boolean;
  /** Every move of the thumb. */
  onMove: (value: number) => void;
  /** The release, with the final value. */
  onCommit: (value: number) => void;
}

export function Slider(props: SliderProps) {
  const read = (e: Event) => Number((e.currentTarget as HTMLInputElement).value);
  return (
    <label class="grid grid-cols-[72px_1fr_48px] items-center gap-1.5 py-0.5">
      <span class="truncate text-[11px] text-zinc-400">{props.label}</span>
      <input
        type="range"
        aria-label={props.label}
        class="controls-accent h-1 w-full min-w-0 cursor-pointer disabled:cursor-default"
        min={props.min}
        max={props.max}
        step={props.step}
        value={props.value}
        disabled={props.disabled}
        onInput={(e) => props.onMove(read(e))}
        onChange={(e) => props.onCommit(read(e))}
      />
      <span class="text-right font-mono text-[11px] text-zinc-300 tabular-nums">{props.shown}</span>
    </label>
  );
}

/** Text outside fields cannot be selected. */
export const NO_SELECT = "select-none [&_input]:select-text [&_textarea]:select-text";

/**
 * A glyph of the interface text drawn as an icon: the text stays for assistive
 * technology and copy, the icon is what shows (the system fonts lack some glyphs).
 */
export function IconGlyph(props: {
  text: string;
  icon: (p: { size?: number; class?: string }) => JSX.Element;
  size?: number;
  class?: string;
}) {
  return (
    <>
      <span class="sr-only">{props.text}</span>
      <span aria-hidden="true" class={`inline-flex shrink-0 ${props.class ?? ""}`}>
        {props.icon({ size: props.size ?? 12 })}
      </span>
    </>
  );
}
