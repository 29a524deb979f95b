// The transform card's crop of each edge, two by two.
import { For } from "solid-js";
import { FIELD } from "../layout/PanelUi";
import { CROP_FIELDS } from "./inspectorModel";
import { cropValue } from "./transformInspectorModel";
import type { ClipFraming } from "./transformInspectorState";

export function CropFields(props: { framing: ClipFraming; readOnly: boolean }) {
  return (
    <div class="mt-1 flex items-start gap-1">
      <span class="w-[72px] shrink-0 py-0.5 text-[11px] text-zinc-400">Crop</span>
      {/* Two by two, so "0.00" fits at the panel's narrowest. */}
      <div class="grid min-w-0 flex-1 grid-cols-2 gap-x-1.5 gap-y-1">
        <For each={CROP_FIELDS}>
          {(f) => (
            <label class="flex min-w-0 items-center gap-1 text-[11px] text-zinc-500">
              <span class="w-2 shrink-0">{f.label}</span>
              <input
                type="number"
                class={`${FIELD} w-full min-w-0 font-mono text-[11px] [appearance:textfield] [&::-webkit-inner-spin-button]:appearance-none`}
                min={0}
                max={0.9}
                step={0.01}
                title={`Crop ${f.label}`}
                value={props.framing.transform()[f.key].toFixed(2)}
                disabled={props.readOnly}
                onChange={(e) => {
                  const v = cropValue(e.currentTarget.value);
                  if (v !== null) props.framing.frame({ [f.key]: v });
                }}
              />
            </label>
          )}
        </For>
      </div>
    </div>
  );
}
