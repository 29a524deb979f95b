// The header column beside the canvas: add-track and zoom buttons level with
// the ruler, then one row per lane with the track's target, mute, solo, lock
// and remove controls.
import { For, Show } from "solid-js";
import type { Track } from "../model";
import type { EditOp } from "../ops";
import type { TimelineStore } from "./ports";
import { showToast } from "../telemetry/toasts";
import { RULER_HEIGHT_PX, TRACK_GAP_PX, trackLanes } from "./geometry";
import { TIMELINE_ZOOM_STEP } from "./zoom";

export const TRACK_HEADER_WIDTH_PX = 140;

function run(store: TimelineStore, op: EditOp): void {
  const result = store.runOps([op]);
  if (!result.ok) showToast(result.message, "error");
}

const small = "rounded px-1.5 text-[11px] leading-5 text-zinc-400 hover:bg-white/10 hover:text-zinc-100";

const TOGGLES = [
  { flag: "muted", label: "M", title: "Mute", on: "bg-red-500 text-white" },
  { flag: "solo", label: "S", title: "Solo", on: "bg-yellow-400 text-black" },
  { flag: "locked", label: "L", title: "Lock (no edits land here)", on: "bg-blue-500 text-white" },
] as const;

export function TrackHeaders(props: { store: TimelineStore }) {
  const store = props.store;
  const lanes = () => {
    store.docVersion();
    return trackLanes(store.activeDoc(), store.timelinePrefs().trackHeights);
  };
  const editable = () => !store.readOnly();
  const targeted = (t: Track) => store.targetTracks()[t.kind] === t.id;

  return (
    <div class="flex shrink-0 flex-col select-none" style={{ width: `${TRACK_HEADER_WIDTH_PX}px` }} data-testid="track-headers">
      <div class="flex items-center gap-0.5 px-1" style={{ height: `${RULER_HEIGHT_PX}px` }}>
        <Show when={editable()}>
          <button
            type="button"
            class={small}
            title="Add a video track"
            onClick={() => run(store, { name: "add_track", args: { kind: "video" } })}
          >
            +V
          </button>
          <button
            type="button"
            class={small}
            title="Add an audio track"
            onClick={() => run(store, { name: "add_track", args: { kind: "audio" } })}
          >
            +A
          </button>
        </Show>
        <span class="flex-1" />
        <button type="button" class={small} title="Zoom out (timeline)" onClick={() => store.setZoom(store.zoom() / TIMELINE_ZOOM_STEP)}>
          −
        </button>
        <button type="button" class={small} title="Zoom in (timeline)" onClick={() => store.setZoom(store.zoom() * TIMELINE_ZOOM_STEP)}>
          +
        </button>
      </div>
      <For each={lanes()}>
        {(lane) => (
          <div
            class="flex items-center gap-1 rounded-l bg-zinc-900/80 px-1 text-[11px]"
            style={{ height: `${lane.height}px`, "margin-bottom": `${TRACK_GAP_PX}px` }}
            data-track={lane.track.id}
          >
            <button
              type="button"
              class="min-w-0 flex-1 truncate rounded px-1 text-left leading-5"
              classList={{
                "bg-accent-strong-80 text-accent-any-contrast": targeted(lane.track),
                "text-zinc-300 hover:bg-white/10": !targeted(lane.track),
              }}
              title={targeted(lane.track) ? "Targeted for edits — click to untarget" : "Target this track for edits"}
              onClick={() => store.toggleTargetTrack(lane.track.id)}
            >
              {lane.track.name}
            </button>
            <For each={TOGGLES}>
              {(t) => (
                <button
                  type="button"
                  class="h-5 w-5 shrink-0 rounded text-[10px] font-semibold disabled:opacity-40"
                  classList={{ [t.on]: lane.track[t.flag], "bg-white/5 text-zinc-400 hover:bg-white/10": !lane.track[t.flag] }}
                  title={t.title}
                  disabled={!editable()}
                  onClick={() => run(store, { name: "set_track_state", args: { trackId: lane.track.id, [t.flag]: !lane.track[t.flag] } })}
                >
                  {t.label}
                </button>
              )}
            </For>
            <Show when={editable()}>
              <button
                type="button"
                class="h-5 w-4 shrink-0 rounded text-[10px] text-zinc-500 hover:bg-white/10 hover:text-zinc-200"
                title="Remove track (must be empty, never the last of its kind)"
                onClick={() => run(store, { name: "remove_track", args: { trackId: lane.track.id } })}
              >
                ✕
              </button>
            </Show>
          </div>
        )}
      </For>
    </div>
  );
}
