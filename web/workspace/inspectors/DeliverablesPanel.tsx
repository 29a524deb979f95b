// The formats of the cut: the master and its deliverables, which one the
// program monitor previews, and the exports.
import { For, Show, createMemo, createSignal } from "solid-js";
import { aspectLabel, deliverableAudioPresets, deliverableFramePresets, framePresetGroups, type Deliverable } from "../../model";
import type { EditOp } from "../../ops";
import { addAudioPresetOp, addFramePresetOp, deliverableLine, matchingFramePreset, progressLine, reframedCount } from "./deliverablesModel";
import { BUTTON, FIELD, button, groupLabel } from "../layout/PanelUi";
import type { NleStore } from "../../store";

export interface HostExport {
  run: () => unknown;
  busy: () => boolean;
}

/** The host export for the master; the store's in-page export for a deliverable. */
export function exportWithHost(store: NleStore, hostExport: HostExport | undefined, deliverableId?: string | null): void {
  const master = deliverableId === null || (deliverableId === undefined && store.previewDeliverableId() === null);
  if (master && hostExport) {
    void hostExport.run();
    return;
  }
  void store.exportMovie(deliverableId);
}

const CARD_BASE = "w-full rounded border px-2 py-1.5 text-left";
const cardClass = (on: boolean) =>
  `${CARD_BASE} ${on ? "border-accent-60 bg-accent-15" : "border-white/[0.06] bg-[#17171c] hover:bg-white/[0.04]"}`;

export function DeliverablesPanel(props: { store: NleStore; hostExport?: HostExport }) {
  const store = props.store;
  const [adding, setAdding] = createSignal(false);
  const doc = createMemo(
    () => {
      store.docVersion();
      return store.session.doc;
    },
    undefined,
    { equals: false },
  );
  const deliverables = () => doc().deliverables;
  const settings = () => doc().settings;
  const ro = () => store.readOnly();
  const progress = () => store.exporting();
  const busy = () => progress() !== null || (props.hostExport?.busy() ?? false);
  // Results are ignored: a refused operation changes nothing and says nothing.
  const run = (op: EditOp) => void store.runOps([op]);

  const choosePreset = (value: string) => {
    const frame = deliverableFramePresets.find((p) => `frame:${p.id}` === value);
    const audio = deliverableAudioPresets.find((p) => `audio:${p.id}` === value);
    if (frame) run(addFramePresetOp(frame));
    else if (audio) run(addAudioPresetOp(audio));
    else return;
    setAdding(false);
  };

  const rename = (d: Deliverable) => {
    const answer = window.prompt("Deliverable name", d.name);
    if (answer) run({ name: "rename_deliverable", args: { deliverableId: d.id, name: answer } });
  };

  return (
    <div class="flex h-full min-h-0 flex-col gap-1.5 p-2 text-[12px] text-zinc-300" data-panel="deliverables">
      <Show when={!ro()}>
        <div class="flex">
          <button type="button" class={button(adding())} disabled={busy()} onClick={() => setAdding(!adding())}>
            {adding() ? "Cancel" : "+ Add a format"}
          </button>
        </div>
        <Show when={adding()}>
          <select class={`${FIELD} w-full`} aria-label="Format" onChange={(e) => choosePreset(e.currentTarget.value)}>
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
        <For each={deliverables()}>
          {(d) => {
            const previewed = () => store.previewDeliverableId() === d.id;
            const count = () => reframedCount(d);
            return (
              <>
                <button
                  type="button"
                  class={cardClass(previewed())}
                  data-deliverable={d.id}
                  onClick={() => store.setPreviewDeliverableId(d.id)}
                >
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
                    <button type="button" class={BUTTON} disabled={busy()} onClick={() => exportWithHost(store, props.hostExport, d.id)}>
                      Export
                    </button>
                    <Show when={!ro()}>
                      <button
                        type="button"
                        class={BUTTON}
                        onClick={() => run({ name: "duplicate_deliverable", args: { deliverableId: d.id } })}
                      >
                        Duplicate
                      </button>
                      <button type="button" class={BUTTON} onClick={() => rename(d)}>
                        Rename
                      </button>
                      <button
                        type="button"
                        class={BUTTON}
                        title="Toggle how clips with no framing of their own meet this frame"
                        onClick={() =>
                          run({
                            name: "set_deliverable_format",
                            args: { deliverableId: d.id, fit: d.fit === "crop" ? "letterbox" : "crop" },
                          })
                        }
                      >
                        {d.fit === "crop" ? "→ letterbox" : "→ crop"}
                      </button>
                      <Show when={count() > 0}>
                        <button
                          type="button"
                          class={BUTTON}
                          title="Return every clip in this format to its master framing"
                          onClick={() => run({ name: "clear_deliverable_overrides", args: { deliverableId: d.id } })}
                        >
                          Unframe all
                        </button>
                      </Show>
                      <button
                        type="button"
                        class={`${BUTTON} text-red-300`}
                        onClick={() => {
                          store.setPreviewDeliverableId(null);
                          run({ name: "remove_deliverable", args: { deliverableId: d.id } });
                        }}
                      >
                        Remove
                      </button>
                    </Show>
                  </div>
                </Show>
              </>
            );
          }}
        </For>
      </div>
      <Show when={store.previewDeliverableId() === null}>
        <label class="flex items-center gap-1.5">
          <span class="shrink-0 text-[11px] text-zinc-400">Master frame size</span>
          <select
            class={`${FIELD} min-w-0 flex-1`}
            aria-label="Master frame size"
            disabled={ro()}
            value={matchingFramePreset(settings().width, settings().height)?.id ?? "custom"}
            onChange={(e) => {
              const p = deliverableFramePresets.find((x) => x.id === e.currentTarget.value);
              if (p) run({ name: "set_sequence_size", args: { width: p.width, height: p.height } });
            }}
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
        <button type="button" class={button(true)} disabled={busy()} onClick={() => exportWithHost(store, props.hostExport)}>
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
              <div
                class="h-full bg-accent"
                style={{ width: `${p().totalFrames > 0 ? Math.round((p().frame / p().totalFrames) * 100) : 0}%` }}
              />
            </div>
          </div>
        )}
      </Show>
    </div>
  );
}
