// The label colours offered for a clip, at the pointer, with "No label".
import { For } from "solid-js";
import { BIN_LABEL_COLORS } from "../../model/binLabels";
import { button } from "../layout/PanelUi";

export interface BinLabelMenuProps {
  x: number;
  y: number;
  /** The clip's label colour now, if it has one. */
  current: string | null;
  onChoose: (colorId: string | null) => void;
}

export function BinLabelMenu(props: BinLabelMenuProps) {
  return (
    <div
      class="fixed z-[850] rounded-md border border-white/10 bg-[#1b1b21] p-1.5 shadow-xl"
      style={{ left: `${props.x}px`, top: `${props.y}px` }}
      data-label-menu
    >
      <div class="grid grid-cols-4 gap-1">
        <For each={BIN_LABEL_COLORS}>
          {(c) => (
            <button
              type="button"
              class="size-5 rounded-sm border-2"
              classList={{ "border-white": props.current === c.id, "border-transparent": props.current !== c.id }}
              style={{ "background-color": c.color }}
              title={c.name}
              aria-label={c.name}
              onClick={() => props.onChoose(c.id)}
            />
          )}
        </For>
      </div>
      <button type="button" class={`${button()} mt-1 w-full`} onClick={() => props.onChoose(null)}>
        No label
      </button>
    </div>
  );
}
