// Animation channels of the inspected clip and their keyframes.
import { For, Show } from "solid-js";
import { channelKeyframes, channelValueAt, hasKeyframes, keyframeChannelSpecs, type Clip, type KeyframeChannel } from "../../model";
import type { EditOp } from "../../ops";
import type { NleStore } from "../../store";
import { showToast } from "../../telemetry/toasts";
import { INTERPOLATION_CHOICES, formatChannelNumber, keyframePositionLabel, readOffset, visibleChannels } from "./inspectorModel";
import { BUTTON, CARD, CardHeader, FIELD } from "../layout/PanelUi";
import { useInspected } from "./useInspected";

export function KeyframeEditor(props: { store: NleStore }) {
  const { clip } = useInspected(props.store);
  const ro = () => props.store.readOnly();
  const run = (ops: EditOp[]) => {
    const result = props.store.runOps(ops);
    if (!result.ok) showToast(result.message, "error");
  };

  const toggle = (c: Clip, channel: KeyframeChannel) => {
    if (channelKeyframes(c, channel)) {
      run([{ name: "clear_keyframes", args: { clipId: c.id, channel } }]);
      return;
    }
    const offset = props.store.playhead() - c.recStart;
    if (offset < 0 || offset >= c.recDur) {
      showToast("Park the playhead over the clip first — a keyframe needs a frame", "info");
      return;
    }
    run([{ name: "set_keyframe", args: { clipId: c.id, channel, offset, value: channelValueAt(c, channel, offset) } }]);
  };

  return (
    <Show when={clip()}>
      {(c) => (
        <section class={CARD} data-inspector="keyframes">
          <CardHeader title="Animation">
            <Show when={hasKeyframes(c()) && !ro()}>
              <button
                type="button"
                class={BUTTON}
                title="Remove every keyframe from this clip; it keeps rendering at its static value"
                onClick={() => run([{ name: "clear_keyframes", args: { clipId: c().id } }])}
              >
                Clear
              </button>
            </Show>
          </CardHeader>
          <For each={visibleChannels(c())}>
            {(channel) => {
              const spec = keyframeChannelSpecs[channel];
              const keys = () => channelKeyframes(c(), channel);
              const animated = () => keys() !== undefined;
              const value = () => channelValueAt(c(), channel, readOffset(c(), props.store.playhead()));
              return (
                <div data-channel={channel}>
                  <div class="flex items-center gap-1.5 py-0.5">
                    <button
                      type="button"
                      class="flex min-w-0 flex-1 items-center gap-1.5 text-left disabled:cursor-default"
                      title={
                        ro()
                          ? undefined
                          : animated()
                            ? `Stop animating ${spec.label} — it keeps the value it has now`
                            : `Animate ${spec.label} — pins the value it already has at the playhead, so nothing moves yet`
                      }
                      disabled={ro()}
                      aria-pressed={animated()}
                      onClick={() => toggle(c(), channel)}
                    >
                      <span
                        class="inline-block size-2 shrink-0 rounded-full border"
                        classList={{ "bg-accent border-accent": animated(), "border-zinc-500": !animated() }}
                      />
                      <span class={`truncate text-[11px] ${animated() ? "text-zinc-100" : "text-zinc-400"}`}>{spec.label}</span>
                    </button>
                    <span class="font-mono text-[11px] text-zinc-300 tabular-nums">
                      {formatChannelNumber(channel, value())}
                      {spec.unit}
                    </span>
                  </div>
                  <Show when={keys()}>
                    {(list) => (
                      <ul class="mb-1 ml-3.5 max-h-32 overflow-y-auto">
                        <For each={[...list()].sort((a, b) => a.offset - b.offset)}>
                          {(k) => (
                            <li class="flex items-center gap-1 py-px" data-keyframe={k.id}>
                              <button
                                type="button"
                                class="font-mono text-[11px] text-zinc-300 hover:text-zinc-50"
                                title="Move the playhead to this keyframe"
                                onClick={() => props.store.scrubTo(c().recStart + k.offset)}
                              >
                                {keyframePositionLabel(props.store.session.doc.settings, c(), k.offset)}
                              </button>
                              <span class="ml-auto font-mono text-[11px] text-zinc-400 tabular-nums">
                                {formatChannelNumber(channel, k.value)}
                              </span>
                              <select
                                class={`${FIELD} py-0 text-[11px]`}
                                aria-label="Interpolation"
                                title={INTERPOLATION_CHOICES.find((i) => i.id === k.interp)?.hint}
                                value={k.interp}
                                disabled={ro()}
                                onChange={(e) =>
                                  run([
                                    {
                                      name: "set_keyframe_interpolation",
                                      args: { clipId: c().id, channel, keyframeId: k.id, interp: e.currentTarget.value },
                                    },
                                  ])
                                }
                              >
                                <For each={INTERPOLATION_CHOICES}>{(i) => <option value={i.id}>{i.label}</option>}</For>
                              </select>
                              <Show when={!ro()}>
                                <button
                                  type="button"
                                  class="px-1 text-[11px] text-zinc-500 hover:text-red-300"
                                  title="Delete this keyframe"
                                  onClick={() => run([{ name: "remove_keyframe", args: { clipId: c().id, channel, keyframeId: k.id } }])}
                                >
                                  ✕
                                </button>
                              </Show>
                            </li>
                          )}
                        </For>
                      </ul>
                    )}
                  </Show>
                </div>
              );
            }}
          </For>
        </section>
      )}
    </Show>
  );
}
