// One format in the deliverables panel: its card, and under the one being
// previewed its export and edit buttons.
import { Show } from "solid-js";
import { aspectLabel, type Deliverable } from "../../model";
import type { NleStore } from "../../store";
import { BUTTON } from "../layout/PanelUi";
import { deliverableLine, fitToggleLabel, fitToggleOp, reframedCount } from "./deliverablesModel";
import type { DeliverablesState } from "./deliverablesState";

const CARD_BASE = "w-full rounded border px-2 py-1.5 text-left";
export const cardClass = (on: boolean) =>
  `${CARD_BASE} ${on ? "border-accent-60 bg-accent-15" : "border-white/[0.06] bg-[#17171c] hover:bg-white/[0.04]"}`;

export function DeliverableCard(props: { d: Deliverable; store: NleStore; state: DeliverablesState }) {
  const { d, store, state } = props;
  const previewed = () => store.previewDeliverableId() === d.id;
  const count = () => reframedCount(d);
  return (
    <>
      <button type="button" class={cardClass(previewed())} data-deliverable={d.id} onClick={() => store.setPreviewDeliverableId(d.id)}>
        <div class="flex items-center">
          <span class="truncate font-medium text-zinc-100">{d.name}</span>
          <span class="ml-auto text-[11px] text-zinc-400">{d.kind === "audio" ? "audio" : aspectLabel(d.width, d.height)}</span>
        </div>
        <div class="text-[11px] text-zinc-500">
          {deliverableLine(d)}
          <Show when={d.kind !== "audio" && count() > 0}>
            {" · "}
            <span class="text-accent-soft" title="Clips reframed for this format">{`${count()} reframed`}</span>
          </Show>
        </div>
      </button>
      <Show when={previewed()}>
        <div class="flex flex-wrap gap-1 pl-2" data-actions={d.id}>
          <button type="button" class={BUTTON} disabled={state.busy()} onClick={() => state.exportOne(d.id)}>
            Export
          </button>
          <Show when={!state.readOnly()}>
            <button
              type="button"
              class={BUTTON}
              onClick={() => state.run({ name: "duplicate_deliverable", args: { deliverableId: d.id } })}
            >
              Duplicate
            </button>
            <button type="button" class={BUTTON} onClick={() => state.rename(d)}>
              Rename
            </button>
            <button
              type="button"
              class={BUTTON}
              title="Toggle how clips with no framing of their own meet this frame"
              onClick={() => state.run(fitToggleOp(d))}
            >
              {fitToggleLabel(d)}
            </button>
            <Show when={count() > 0}>
              <button
                type="button"
                class={BUTTON}
                title="Return every clip in this format to its master framing"
                onClick={() => state.run({ name: "clear_deliverable_overrides", args: { deliverableId: d.id } })}
              >
                Unframe all
              </button>
            </Show>
            <button type="button" class={`${BUTTON} text-red-300`} onClick={() => state.remove(d)}>
              Remove
            </button>
          </Show>
        </div>
      </Show>
    </>
  );
}
