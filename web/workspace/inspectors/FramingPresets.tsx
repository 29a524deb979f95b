// The transform card's one-press framings: picture-in-picture corners and
// split-screen panes.
import { For } from "solid-js";
import { cornerFraming, splitFraming } from "../../model";
import { BUTTON } from "../layout/PanelUi";
import { PIP_CORNERS, SPLIT_PRESETS } from "./inspectorModel";
import type { ClipFraming } from "./transformInspectorState";

export function FramingPresets(props: { framing: ClipFraming }) {
  const frame = props.framing.frame;
  return (
    <>
      <div class="mt-1.5 flex items-center gap-1">
        <span class="w-[72px] shrink-0 text-[11px] leading-3 text-zinc-400">Picture in picture</span>
        <For each={PIP_CORNERS}>
          {(p) => (
            <button
              type="button"
              class={BUTTON}
              title={`Quarter-size inset, ${p.corner.replace("-", " ")}`}
              onClick={() => frame(cornerFraming(0.28, p.corner))}
            >
              {p.glyph}
            </button>
          )}
        </For>
      </div>
      <div class="mt-1 flex items-center gap-1">
        <span class="w-[72px] text-[11px] text-zinc-400">Split screen</span>
        <For each={SPLIT_PRESETS}>
          {(p) => (
            <button type="button" class={BUTTON} title={p.title} onClick={() => frame(splitFraming(p.pane, p.of, p.orientation))}>
              {p.glyph}
            </button>
          )}
        </For>
      </div>
    </>
  );
}
