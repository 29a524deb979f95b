// The formats of the cut: the master and its deliverables, which one the
// program monitor previews, and the exports.
import { For, Show } from "solid-js";
import { aspectLabel, deliverableAudioPresets, framePresetGroups } from "../../model";
import { matchingFramePreset, progressLine, progressPercent } from "./deliverablesModel";
import { createDeliverablesState, type HostExport } from "./deliverablesState";
import { cardClass, DeliverableCard } from "./DeliverableCard";
import { BUTTON, FIELD, button, groupLabel } from "../layout/PanelUi";
import type { NleStore } from "../../store";

export { exportWithHost, type HostExport } from "./deliverablesState";

export function DeliverablesPanel(props: { store: NleStore; hostExport?: HostExport }) {
  const store = props.store;
  const state = createDeliverablesState(store, () => props.hostExport);
  const { adding, deliverables, settings, progress, busy } = state;
  const ro = state.readOnly;

  return (
    <div class="flex h-full min-h-0 flex-col gap-1.5 p-2 text-[12px] text-zinc-300" data-panel="deliverables">
      <Show when={!ro()}>
        <div class="flex">
          <button type="button" class={button(adding())} disabled={busy()} onClick={state.toggleAdding}>
            {adding() ? "Cancel" : "+ Add a format"}
          </button>
        </div>
        <Show when={adding()}>
          <select class={`${FIELD} w-full`} aria-label="Format" onChange={(e) => state.choosePreset(e.currentTarget.value)}>
            <option value="">Choose a format…</option>
            <For each={framePresetGroups()}>
              {(g) => (
                <optgroup label={groupLabel(g.group)}>
                  <For each={g.presets}>{(p) => <option value={`frame:${p.id}`}>{`${p.label} · ${p.width}×${p.height}`}</option>}</For>
                </optgroup>
              )}
            </For>
            <optgroup label="Audio only">
              <For each={deliverableAudioPresets}>{(p) => <option value={`audio:${p.id}`}>{p.label}</option>}</For>
            </optgroup>
          </select>
        </Show>
      </Show>
      <div class="flex min-h-0 flex-1 flex-col gap-1 overflow-y-auto">
        <button
          type="button"
          class={cardClass(store.previewDeliverableId() === null)}
          data-deliverable="master"
          onClick={() => store.setPreviewDeliverableId(null)}
        >
          <div class="flex items-center">
            <span class="font-medium text-zinc-100">Master</span>
            <span class="ml-auto text-[11px] text-zinc-400">{aspectLabel(settings().width, settings().height)}</span>
          </div>
          <div class="text-[11px] text-zinc-500">{`${settings().width}×${settings().height}`}</div>
        </button>
        <For each={deliverables()}>{(d) => <DeliverableCard d={d} store={store} state={state} />}</For>
      </div>
      <Show when={store.previewDeliverableId() === null}>
        <label class="flex items-center gap-1.5">
          <span class="shrink-0 text-[11px] text-zinc-400">Master frame size</span>
          <select
            class={`${FIELD} min-w-0 flex-1`}
            aria-label="Master frame size"
            disabled={ro()}
            value={matchingFramePreset(settings().width, settings().height)?.id ?? "custom"}
            onChange={(e) => state.setMasterSize(e.currentTarget.value)}
          >
            <option value="custom">{`Custom · ${settings().width}×${settings().height}`}</option>
            <For each={framePresetGroups()}>
              {(g) => (
                <optgroup label={groupLabel(g.group)}>
                  <For each={g.presets}>{(p) => <option value={p.id}>{p.label}</option>}</For>
                </optgroup>
              )}
            </For>
          </select>
        </label>
      </Show>
      <div class="flex flex-wrap gap-1 border-t border-white/5 pt-1.5">
        <button type="button" class={button(true)} disabled={busy()} onClick={() => state.exportOne()}>
          Export current
        </button>
        <Show when={deliverables().length > 0}>
          <button
            type="button"
            class={BUTTON}
            title="Render the master and every deliverable, one file each"
            disabled={busy()}
            onClick={() => void store.exportAllDeliverables()}
          >
            {`Export all (${deliverables().length + 1})`}
          </button>
        </Show>
        <button
          type="button"
          class={BUTTON}
          title="Freeze the frame under the playhead to an image, at this format's frame shape and framing"
          disabled={busy()}
          onClick={() => void store.exportStillFrames()}
        >
          ◳ Still
        </button>
      </div>
      <Show when={progress()}>
        {(p) => (
          <div class="rounded border border-white/10 bg-[#17171c] p-2" data-testid="export-progress">
            <div class="flex items-center">
              <span class="truncate text-zinc-100">{p().label || "Exporting"}</span>
              <button type="button" class={`${BUTTON} ml-auto`} onClick={() => store.cancelExport()}>
                Cancel
              </button>
            </div>
            <div class="mt-1 text-[11px] text-zinc-400">{progressLine(p().phase, p().frame, p().totalFrames)}</div>
            <div class="mt-1 h-1 overflow-hidden rounded bg-white/10">
              <div class="h-full bg-accent" style={{ width: `${progressPercent(p().frame, p().totalFrames)}%` }} />
            </div>
          </div>
        )}
      </Show>
    </div>
  );
}
