// Framing of the inspected video clip: in the previewed deliverable, or the
// clip's own when the master is previewed.
import { For, Show } from "solid-js";
import { type Clip } from "../../model";
import type { NleStore } from "../../store";
import { TRANSFORM_SLIDERS, clampToRange } from "./inspectorModel";
import { BUTTON, CARD, CardHeader, Slider, button } from "../layout/PanelUi";
import { useInspected } from "./useInspected";
import { CropFields } from "./CropFields";
import { FramingPresets } from "./FramingPresets";
import { FIT_TITLES, FITS, framingBadge, percentShown } from "./transformInspectorModel";
import { createTransformInspectorState } from "./transformInspectorState";

export function TransformInspector(props: { store: NleStore }) {
  const { clip, deliverable } = useInspected(props.store);
  const state = createTransformInspectorState(props.store);
  const { lockAspect, setLockAspect } = state;
  const ro = () => props.store.readOnly();
  const video = () => {
    const c = clip();
    return c && c.role === "video" ? c : null;
  };
  return (
    <Show when={video()}>
      {(c) => {
        const f = state.forClip(c as () => Clip, deliverable);
        const { transform: t, opacity, frame, drag } = f;
        const badge = () => framingBadge(deliverable(), c().id);
        return (
          <section class={CARD} data-inspector="transform">
            <CardHeader title="Transform">
              <Show when={!ro()}>
                <button type="button" class={BUTTON} onClick={f.reset}>
                  Reset
                </button>
              </Show>
            </CardHeader>
            <Show
              when={badge()}
              fallback={
                <div
                  class="mb-1 inline-block rounded bg-white/5 px-1.5 py-0.5 text-[11px] text-zinc-400"
                  title="Editing the clip's own framing, which every format inherits unless it overrides it"
                >
                  Master framing
                </div>
              }
            >
              {(text) => (
                <div
                  class="mb-1 inline-block rounded border border-accent-60 bg-accent-15 px-1.5 py-0.5 text-[11px] text-accent-soft"
                  title="Editing this deliverable's framing only — the master and other formats are untouched"
                  data-testid="framing-scope"
                >
                  {text()}
                </div>
              )}
            </Show>
            <Slider
              label="Scale"
              min={0.02}
              max={4}
              step={0.01}
              value={clampToRange(t().scaleX, 0.02, 4)}
              shown={percentShown(t().scaleX)}
              disabled={ro()}
              {...drag(f.scale)}
            />
            <Show when={!lockAspect()}>
              <Slider
                label="Scale Y"
                min={0.02}
                max={4}
                step={0.01}
                value={clampToRange(t().scaleY, 0.02, 4)}
                shown={percentShown(t().scaleY)}
                disabled={ro()}
                {...drag((v) => ({ scaleY: v }))}
              />
            </Show>
            <Show when={!ro()}>
              <label class="flex items-center gap-1.5 py-0.5 text-[11px] text-zinc-400">
                <input
                  type="checkbox"
                  class="controls-accent"
                  checked={lockAspect()}
                  onChange={(e) => setLockAspect(e.currentTarget.checked)}
                />
                Lock aspect
              </label>
            </Show>
            <For each={TRANSFORM_SLIDERS}>
              {(s) => (
                <Slider
                  label={s.label}
                  min={s.min}
                  max={s.max}
                  step={s.step}
                  value={clampToRange(t()[s.key], s.min, s.max)}
                  shown={s.show(t()[s.key])}
                  disabled={ro()}
                  {...drag((v) => ({ [s.key]: v }))}
                />
              )}
            </For>
            <Slider
              label="Opacity"
              min={0}
              max={1}
              step={0.01}
              value={opacity()}
              shown={opacity().toFixed(2)}
              disabled={ro()}
              onMove={(v) => f.setOpacity(v, true)}
              onCommit={(v) => f.setOpacity(v, false)}
            />
            <div class="mt-1 flex items-center gap-1">
              <span class="w-[72px] text-[11px] text-zinc-400">Fit</span>
              <For each={FITS}>
                {(fit) => (
                  <button
                    type="button"
                    class={`${button(t().fit === fit)} capitalize`}
                    title={FIT_TITLES[fit]}
                    disabled={ro()}
                    onClick={() => frame({ fit })}
                  >
                    {fit}
                  </button>
                )}
              </For>
            </div>
            <CropFields framing={f} readOnly={ro()} />
            <Show when={!ro()}>
              <FramingPresets framing={f} />
            </Show>
          </section>
        );
      }}
    </Show>
  );
}
