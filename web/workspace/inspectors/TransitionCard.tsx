// The top card of the inspector while the selected cut carries a transition.
import { For, Show, createMemo } from "solid-js";
import type { EditOp } from "../../ops";
import type { TransitionRecord } from "../../model";
import { showToast } from "../../telemetry/toasts";
import { BUTTON, CARD, CardHeader, FIELD, button } from "../layout/PanelUi";
import type { NleStore } from "../../store";
import { describeTransition, selectedTransition, typedDuration } from "./transitionCardModel";

const ALIGNMENTS: { value: TransitionRecord["alignment"]; label: string; tip: string }[] = [
  { value: "end", label: "End at cut", tip: "The whole transition happens before the cut." },
  { value: "center", label: "Center at cut", tip: "The transition straddles the cut, half either side." },
  { value: "start", label: "Start at cut", tip: "The whole transition happens after the cut." },
];

const CURVES: { value: string; label: string; tip: string }[] = [
  {
    value: "equal-power",
    label: "Constant power",
    tip: "Holds the loudness flat across the join. The default, and the one that does not dip.",
  },
  { value: "linear", label: "Constant gain", tip: "A straight ramp. Right for a fade to silence, or a splice of the same room tone." },
  { value: "exponential", label: "Exponential", tip: "Lingers quiet and arrives late — the long musical fade." },
];

export function useSelectedTransition(store: NleStore) {
  return createMemo(() => {
    store.docVersion();
    return selectedTransition(store.session.doc, store.selection().editPoints);
  });
}

export function TransitionCard(props: { store: NleStore; transition: TransitionRecord }) {
  const store = props.store;
  const t = () => props.transition;
  const ro = () => store.readOnly();
  const run = (op: EditOp) => {
    const result = store.runOps([op]);
    if (!result.ok) showToast(result.message, "error");
  };
  const description = () => (store.docVersion(), describeTransition(store.session.doc, t()));
  return (
    <section class={CARD} data-inspector="transition">
      <CardHeader title="Transition">
        <Show when={!ro()}>
          <button
            type="button"
            class={BUTTON}
            title="Remove transition"
            onClick={() => run({ name: "remove_transition", args: { transitionId: t().id } })}
          >
            ✕
          </button>
        </Show>
      </CardHeader>
      <p class="mb-2 text-[12px] text-zinc-300" data-testid="transition-description">
        {description()}
      </p>
      <div class="mb-1 text-[11px] text-zinc-500">Placement</div>
      <div class="mb-2 flex gap-1">
        <For each={ALIGNMENTS}>
          {(a) => (
            <button
              type="button"
              class={button(t().alignment === a.value)}
              title={a.tip}
              disabled={ro()}
              onClick={() => run({ name: "set_transition_alignment", args: { transitionId: t().id, alignment: a.value } })}
            >
              {a.label}
            </button>
          )}
        </For>
      </div>
      <div class="mb-1 text-[11px] text-zinc-500">Duration</div>
      <div class="mb-2 flex items-center gap-1">
        <input
          type="number"
          min="2"
          class={`${FIELD} w-16`}
          value={t().durFrames}
          disabled={ro()}
          aria-label="Duration"
          onChange={(e) => {
            const frames = typedDuration(e.currentTarget.value);
            if (frames !== null) run({ name: "set_transition_duration", args: { transitionId: t().id, durFrames: frames } });
            e.currentTarget.value = String(t().durFrames);
          }}
        />
        <span class="text-[11px] text-zinc-500">frames</span>
        <Show when={!ro()}>
          <For each={[12, 24, 48]}>
            {(n) => (
              <button
                type="button"
                class={BUTTON}
                onClick={() => run({ name: "set_transition_duration", args: { transitionId: t().id, durFrames: n } })}
              >
                {n}f
              </button>
            )}
          </For>
        </Show>
      </div>
      <Show when={t().kind === "audio-crossfade"}>
        <div class="mb-1 text-[11px] text-zinc-500">Curve</div>
        <div class="flex gap-1">
          <For each={CURVES}>
            {(c) => (
              <button
                type="button"
                class={button(t().fadeShape === c.value)}
                title={c.tip}
                disabled={ro()}
                onClick={() => run({ name: "set_transition_fade_shape", args: { transitionId: t().id, fadeShape: c.value } })}
              >
                {c.label}
              </button>
            )}
          </For>
        </div>
      </Show>
    </section>
  );
}
