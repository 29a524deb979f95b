// A sequence in the bin, with the markers of the open one beneath it.
import { For, Show, createMemo } from "solid-js";
import { markerDisplayName, sortMarkers } from "../../model";
import { depthBorder, indent, type BinRowContext } from "./binRowContext";
import { markerSwatchColor } from "../../timeline/markerModel";
import Clapperboard from "lucide-solid/icons/clapperboard";
import { IconGlyph } from "../layout/PanelUi";

export function SequenceRow(p: { bin: BinRowContext; itemId: string; depth: number }) {
  const { store, props, isCut, itemHandlers, sequenceOf, openMarkers, toggleMarkers } = p.bin;
  const seq = () => sequenceOf(p.itemId)!;
  const active = () => props.activeSequenceId?.() === seq().id;
  const markers = createMemo(() => {
    store.docVersion();
    return active() ? sortMarkers(store.session.doc.markers) : [];
  });
  const open = () => openMarkers().has(p.itemId);
  return (
    <>
      <div
        class={`flex w-full items-center gap-1.5 rounded py-0.5 pr-1 hover:bg-white/[0.04] ${depthBorder(p.depth)}`}
        classList={{ "opacity-40": isCut(p.itemId) }}
        style={indent(p.depth)}
        title="Double-click to open this sequence · drag onto a bin to file it"
        data-bin-sequence={seq().id}
        {...itemHandlers(p.itemId)}
        onDblClick={() => props.onOpenSequence?.(seq().id)}
      >
        <span
          class="flex h-[27px] w-[48px] shrink-0 items-center justify-center rounded-sm text-[14px]"
          classList={{ "bg-accent-25": active(), "bg-white/5": !active() }}
        >
          <IconGlyph text="🎬" icon={Clapperboard} size={14} class={active() ? "text-accent-soft" : "text-zinc-400"} />
        </span>
        <div class="min-w-0 flex-1">
          <div class="flex items-center gap-1">
            <span class="truncate text-[12px]" classList={{ "text-accent-soft": active(), "text-zinc-200": !active() }} title={seq().name}>
              {seq().name}
            </span>
            <Show when={active()}>
              <span class="rounded bg-accent-25 px-1 text-[10px] text-zinc-100">open</span>
            </Show>
          </div>
          <div class="flex items-center gap-1.5 text-[11px] text-zinc-500">
            {`Sequence · ${seq().durationFrames} frames`}
            <Show when={markers().length > 0}>
              <button
                type="button"
                class="text-zinc-400 hover:text-zinc-100"
                title={open() ? "Hide this sequence's markers" : "Show this sequence's markers"}
                onClick={(e) => {
                  e.stopPropagation();
                  toggleMarkers(p.itemId);
                }}
              >
                {`${open() ? "▾" : "▸"} ${markers().length} ${markers().length === 1 ? "marker" : "markers"}`}
              </button>
            </Show>
          </div>
        </div>
      </div>
      <Show when={open()}>
        <For each={markers()}>
          {(m) => (
            <div
              class="flex w-full cursor-pointer items-center gap-1.5 rounded py-0.5 text-[11px] hover:bg-white/[0.04]"
              style={indent(p.depth + 1)}
              title="Click to move the playhead here · double-click to rename"
              data-bin-marker={m.id}
              onClick={() => props.onGoToFrame?.(m.frame)}
              onDblClick={() => props.onEditMarker?.(m.id)}
            >
              <span class="inline-block size-2.5 rounded-sm" style={{ "background-color": markerSwatchColor(m.color) }} />
              <span class="truncate" classList={{ "text-zinc-200": m.label.trim() !== "", "italic text-zinc-500": m.label.trim() === "" }}>
                {markerDisplayName(store.session.doc.markers, m)}
              </span>
              <span class="ml-auto pr-1 font-mono text-zinc-500">{m.frame}</span>
            </div>
          )}
        </For>
      </Show>
    </>
  );
}
