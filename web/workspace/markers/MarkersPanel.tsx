// The sequence's markers: jump to them, add, rename, delete and freeze them to stills.
import { For, Show, createMemo } from "solid-js";
import { markerDisplayName, sortMarkers, type Marker } from "../../model";
import { showToast } from "../../telemetry/toasts";
import { addMarkerTitle, markerSwatchColor } from "../../timeline/markerModel";
import { BUTTON, CARD, CardHeader } from "../layout/PanelUi";
import { safeTimecode } from "../inspectors/inspectorModel";
import type { NleStore } from "../../store";

export function MarkersPanel(props: { store: NleStore; hintFor: (commandId: string) => string }) {
  const store = props.store;
  const markers = createMemo(
    () => {
      store.docVersion();
      return sortMarkers(store.session.doc.markers);
    },
    [],
    { equals: false },
  );
  const ro = () => store.readOnly();
  const busy = () => store.exporting() !== null;
  const addHint = () => props.hintFor("timeline:add-marker");
  const nameOf = (m: Marker) => markerDisplayName(store.session.doc.markers, m);
  const stills = (list: Marker[]) => void store.exportStillFrames({ frames: list.map((m) => m.frame), labels: list.map(nameOf) });
  const remove = (m: Marker) => {
    const result = store.runOps([{ name: "remove_marker", args: { markerId: m.id } }]);
    if (!result.ok) showToast(result.message, "error");
  };

  return (
    <section class={CARD} data-panel="markers">
      <CardHeader title="Markers">
        <Show when={markers().length > 0}>
          <span class="-ml-1 mr-auto text-[11px] text-zinc-500">{markers().length}</span>
        </Show>
        <Show when={!ro()}>
          <button type="button" class={BUTTON} title={addMarkerTitle(addHint())} onClick={() => store.dispatch("timeline:add-marker")}>
            + Add
          </button>
        </Show>
        <Show when={markers().length > 0}>
          <button
            type="button"
            class={BUTTON}
            title="Freeze every marked frame to an image, in the format the monitor is previewing"
            disabled={busy()}
            onClick={() => stills(markers())}
          >
            ◳ Stills
          </button>
          <Show when={!ro()}>
            <button
              type="button"
              class={BUTTON}
              title="Delete every marker in the sequence (undoable)"
              onClick={() => store.dispatch("timeline:clear-markers")}
            >
              Clear
            </button>
          </Show>
        </Show>
      </CardHeader>
      <Show
        when={markers().length > 0}
        fallback={
          <p class="py-1 text-[11px] text-zinc-500">
            <Show when={!ro()} fallback="No markers.">
              No markers — press <span class="font-mono text-zinc-400">{addHint() || "Add"}</span> to drop one.
            </Show>
          </p>
        }
      >
        <ul class="max-h-48 overflow-y-auto">
          <For each={markers()}>
            {(m) => (
              <li
                class="group flex cursor-pointer items-center gap-1.5 rounded px-1 py-0.5 hover:bg-white/5"
                classList={{ "bg-accent-15": store.playhead() === m.frame }}
                data-marker={m.id}
                title={ro() ? "Click to move the playhead here" : "Click to move the playhead here · double-click to rename"}
                onClick={() => store.scrubTo(m.frame)}
                onDblClick={() => store.setEditingMarker(m.id)}
              >
                <span class="inline-block size-2.5 shrink-0 rounded-sm" style={{ "background-color": markerSwatchColor(m.color) }} />
                <span
                  class="min-w-0 flex-1 truncate text-[12px]"
                  classList={{ "text-zinc-200": m.label.trim() !== "", "italic text-zinc-500": m.label.trim() === "" }}
                >
                  {nameOf(m)}
                </span>
                <span class="font-mono text-[11px] text-zinc-400 tabular-nums">{safeTimecode(store.session.doc.settings, m.frame)}</span>
                <span
                  class="flex gap-0.5 opacity-0 group-hover:opacity-100"
                  onClick={(e) => e.stopPropagation()}
                  onDblClick={(e) => e.stopPropagation()}
                >
                  <button
                    type="button"
                    class="px-0.5 text-[11px] text-zinc-400 hover:text-zinc-100 disabled:invisible"
                    title="Freeze this frame to an image"
                    disabled={busy()}
                    onClick={() => stills([m])}
                  >
                    ◳
                  </button>
                  <Show when={!ro()}>
                    <button
                      type="button"
                      class="px-0.5 text-[11px] text-zinc-400 hover:text-zinc-100"
                      title="Rename / recolor"
                      onClick={() => store.setEditingMarker(m.id)}
                    >
                      ✎
                    </button>
                    <button
                      type="button"
                      class="px-0.5 text-[11px] text-zinc-400 hover:text-red-300"
                      title="Delete this marker"
                      onClick={() => remove(m)}
                    >
                      ✕
                    </button>
                  </Show>
                </span>
              </li>
            )}
          </For>
        </ul>
      </Show>
    </section>
  );
}
