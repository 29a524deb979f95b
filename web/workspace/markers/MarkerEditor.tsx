// The modal that renames and recolours the marker being edited, or deletes it.
import { For, Show, createEffect, createMemo, createSignal, on } from "solid-js";
import { MARKER_COLORS, markerDisplayName, type Marker } from "../../model";
import type { EditOp } from "../../ops";
import type { NleStore } from "../../store";
import { showToast } from "../../telemetry/toasts";
import { markerSwatchColor, offeredMarkerColor } from "../../timeline/markerModel";
import { safeTimecode } from "../inspectors/inspectorModel";
import { BUTTON, FIELD, NO_SELECT } from "../layout/PanelUi";

export function MarkerEditor(props: { store: NleStore }) {
  const store = props.store;
  const marker = createMemo<Marker | null>(
    () => {
      store.docVersion();
      const id = store.editingMarkerId();
      return id === null ? null : (store.session.doc.markers.find((m) => m.id === id) ?? null);
    },
    null,
    { equals: false },
  );
  const [typed, setTyped] = createSignal("");
  let field: HTMLInputElement | undefined;

  // On opening and after every document change while open, the field takes the stored label.
  createEffect(
    on([() => store.editingMarkerId(), () => store.docVersion()], () => {
      const m = marker();
      if (!m) return;
      setTyped(m.label);
      queueMicrotask(() => {
        field?.focus();
        field?.select();
      });
    }),
  );

  const run = (ops: EditOp[]) => {
    const result = store.runOps(ops);
    if (!result.ok) showToast(result.message, "error");
    return result.ok;
  };
  const commit = () => {
    const m = marker();
    if (m && typed() !== m.label) run([{ name: "update_marker", args: { markerId: m.id, label: typed() } }]);
  };
  const close = () => store.setEditingMarker(null);

  return (
    <Show when={marker()}>
      {(m) => (
        <div
          class={`fixed inset-0 z-[900] flex items-center justify-center bg-black/60 ${NO_SELECT}`}
          data-marker-editor
          onPointerDown={(e) => {
            if (e.target !== e.currentTarget) return;
            commit();
            close();
          }}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Escape") {
              e.preventDefault();
              close();
            }
          }}
        >
          <div
            role="dialog"
            aria-label="Marker"
            class="w-[340px] max-w-[92vw] rounded-lg border border-white/10 bg-[#1b1b21] p-3 text-[12px] text-zinc-300 shadow-2xl"
          >
            <div class="mb-2 flex items-center">
              <h2 class="text-[13px] font-semibold text-zinc-100">Marker</h2>
              <span class="ml-auto font-mono text-[11px] text-zinc-400" title="Timecode of the marked frame">
                {safeTimecode(store.session.doc.settings, m().frame)}
              </span>
            </div>
            <label class="mb-2 block">
              <span class="mb-0.5 block text-[11px] text-zinc-400">Name</span>
              <input
                ref={field}
                type="text"
                class={`${FIELD} w-full`}
                value={typed()}
                placeholder={markerDisplayName(store.session.doc.markers, m())}
                onInput={(e) => setTyped(e.currentTarget.value)}
                onBlur={commit}
                onKeyDown={(e) => {
                  if (e.key !== "Enter") return;
                  e.preventDefault();
                  commit();
                  close();
                }}
              />
            </label>
            <span class="mb-0.5 block text-[11px] text-zinc-400">Color</span>
            <div class="flex gap-1.5">
              <For each={MARKER_COLORS}>
                {(c) => (
                  <button
                    type="button"
                    class="size-5 rounded-sm border-2"
                    classList={{
                      "border-white": offeredMarkerColor(m())?.value === c.value,
                      "border-transparent": offeredMarkerColor(m())?.value !== c.value,
                    }}
                    style={{ "background-color": c.value }}
                    title={c.name}
                    aria-label={c.name}
                    onClick={() => {
                      if (offeredMarkerColor(m())?.value === c.value) return;
                      run([{ name: "update_marker", args: { markerId: m().id, color: c.value } }]);
                    }}
                  />
                )}
              </For>
            </div>
            <Show when={offeredMarkerColor(m()) === null}>
              <div class="mt-1.5 flex items-center gap-1.5 text-[11px] text-zinc-400" data-testid="imported-color">
                <span class="inline-block size-3 rounded-sm" style={{ "background-color": markerSwatchColor(m().color) }} />
                Imported color {m().color}
              </div>
            </Show>
            <div class="mt-3 flex items-center">
              <button
                type="button"
                class={`${BUTTON} text-red-300`}
                onClick={() => {
                  if (run([{ name: "remove_marker", args: { markerId: m().id } }])) close();
                }}
              >
                Delete marker
              </button>
              <button
                type="button"
                class="ml-auto rounded bg-accent px-2.5 py-0.5 text-[12px] text-accent-any-contrast hover:bg-accent-80"
                onClick={() => {
                  commit();
                  close();
                }}
              >
                Done
              </button>
            </div>
          </div>
        </div>
      )}
    </Show>
  );
}
