// Grade, opacity, gain and speed of the inspected clip.
import { For, Show } from "solid-js";
import { NEUTRAL_GRADE, isReversed, type Clip } from "../../model";
import type { EditOp } from "../../ops";
import type { NleStore } from "../../store";
import { GRADE_SLIDERS, SPEED_PRESETS, activeSpeedPreset, presetSpeed, reversedSpeed, speedLabel } from "./inspectorModel";
import { BUTTON, button, CARD, CardHeader, Slider } from "../layout/PanelUi";
import { useInspected } from "./useInspected";

export function ColorInspector(props: { store: NleStore }) {
  const { clip } = useInspected(props.store);
  const ro = () => props.store.readOnly();
  // Failed batches are ignored: the values shown stay the document's.
  const run = (ops: EditOp[], coalesce = false) => void props.store.runOps(ops, { coalesce });
  return <Show when={clip()}>{(c) => <ColorCard clip={c()} readOnly={ro()} run={run} />}</Show>;
}

function ColorCard(props: { clip: Clip; readOnly: boolean; run: (ops: EditOp[], coalesce?: boolean) => void }) {
  const video = () => props.clip.role === "video";
  const id = () => props.clip.id;
  const grade = () => props.clip.color ?? NEUTRAL_GRADE;
  const speed = () => props.clip.speed;
  const showReset = () => video() && !props.readOnly && (props.clip.color !== null || props.clip.opacity !== 1);
  const both = (make: (v: number) => EditOp) => ({
    onMove: (v: number) => props.run([make(v)], true),
    onCommit: (v: number) => props.run([make(v)], false),
  });
  return (
    <section class={CARD} data-inspector="color">
      <CardHeader title={video() ? "Color" : "Audio"}>
        <Show when={showReset()}>
          <button
            type="button"
            class={BUTTON}
            onClick={() =>
              props.run([
                { name: "set_clip_color", args: { clipId: id(), grade: null } },
                { name: "set_clip_opacity", args: { clipId: id(), opacity: 1 } },
              ])
            }
          >
            Reset
          </button>
        </Show>
      </CardHeader>
      <Show
        when={video()}
        fallback={
          <Slider
            label="Gain"
            min={-48}
            max={12}
            step={0.5}
            value={props.clip.gainDb}
            shown={`${props.clip.gainDb.toFixed(1)} dB`}
            disabled={props.readOnly}
            {...both((gainDb) => ({ name: "set_clip_gain", args: { clipId: id(), gainDb } }))}
          />
        }
      >
        <For each={GRADE_SLIDERS}>
          {(s) => (
            <Slider
              label={s.label}
              min={s.min}
              max={s.max}
              step={s.step}
              value={grade()[s.key]}
              shown={grade()[s.key].toFixed(2)}
              disabled={props.readOnly}
              {...both((v) => ({ name: "set_clip_color", args: { clipId: id(), grade: { [s.key]: v } } }))}
            />
          )}
        </For>
        <Slider
          label="Opacity"
          min={0}
          max={1}
          step={0.01}
          value={props.clip.opacity}
          shown={props.clip.opacity.toFixed(2)}
          disabled={props.readOnly}
          {...both((opacity) => ({ name: "set_clip_opacity", args: { clipId: id(), opacity } }))}
        />
      </Show>
      <div class="mt-1.5 flex items-center gap-1.5 border-t border-white/5 pt-1.5">
        <span class="text-[11px] text-zinc-400">Speed</span>
        <span class="font-mono text-[11px] text-zinc-200" data-testid="speed-value">
          {speedLabel(speed())}
        </span>
      </div>
      <Show when={!props.readOnly}>
        <div class="mt-1 flex flex-wrap items-center gap-1">
          <For each={SPEED_PRESETS}>
            {(p) => (
              <button
                type="button"
                class={button(activeSpeedPreset(speed()) === p.label)}
                title={`Play at ${p.label}. The clip keeps the footage it plays and changes how long that takes.`}
                onClick={() =>
                  props.run([{ name: "set_clip_speed", args: { clipId: id(), speed: presetSpeed(p.speed, speed()), ripple: true } }])
                }
              >
                {p.label}
              </button>
            )}
          </For>
          <button
            type="button"
            class={button(isReversed(speed()))}
            title="Play the same footage backwards, at the same speed and for the same length."
            onClick={() => props.run([{ name: "set_clip_speed", args: { clipId: id(), speed: reversedSpeed(speed()), ripple: true } }])}
          >
            {isReversed(speed()) ? "◀ Reversed" : "Reverse"}
          </button>
        </div>
      </Show>
    </section>
  );
}
