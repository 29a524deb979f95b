// Framing of the inspected video clip: in the previewed deliverable, or the
// clip's own when the master is previewed.
import { For, Show, createSignal } from "solid-js";
import { cornerFraming, effectiveOpacity, effectiveTransform, splitFraming, type Clip, type Fit, type Transform } from "../../model";
import type { NleStore } from "../../store";
import { applyFraming, applyFramingOpacity, resetFraming } from "./applyFraming";
import { CROP_FIELDS, PIP_CORNERS, SPLIT_PRESETS, TRANSFORM_SLIDERS, clampToRange, inheritsMaster } from "./inspectorModel";
import { BUTTON, FIELD, CARD, CardHeader, Slider, button } from "../layout/PanelUi";
import { useInspected } from "./useInspected";

const FIT_TITLES: Record<Fit, string> = {
  letterbox: "Fit the whole picture inside its box, bars if the shapes differ",
  crop: "Fill the box and trim the overhang",
};

export function TransformInspector(props: { store: NleStore }) {
  const { clip, deliverable } = useInspected(props.store);
  // Kept for the component's life, not per clip.
  const [lockAspect, setLockAspect] = createSignal(true);
  const ro = () => props.store.readOnly();
  const video = () => {
    const c = clip();
    return c && c.role === "video" ? c : null;
  };
  return (
    <Show when={video()}>
      {(c) => {
        const t = () => effectiveTransform(c(), deliverable());
        const opacity = () => effectiveOpacity(c(), deliverable());
        const frame = (partial: Partial<Transform>, coalesce = false) => void applyFraming(props.store, c() as Clip, partial, coalesce);
        const drag = (make: (v: number) => Partial<Transform>) => ({
          onMove: (v: number) => frame(make(v), true),
          onCommit: (v: number) => frame(make(v), false),
        });
        const badge = () => {
          const d = deliverable();
          if (!d) return null;
          return inheritsMaster(d, c().id) ? `${d.name} — inheriting master` : d.name;
        };
        return (
          <section class={CARD} data-inspector="transform">
            <CardHeader title="Transform">
              <Show when={!ro()}>
                <button type="button" class={BUTTON} onClick={() => void resetFraming(props.store, c().id)}>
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
              shown={`${(t().scaleX * 100).toFixed(0)}%`}
              disabled={ro()}
              {...drag((v) => (lockAspect() ? { scaleX: v, scaleY: v } : { scaleX: v }))}
            />
            <Show when={!lockAspect()}>
              <Slider
                label="Scale Y"
                min={0.02}
                max={4}
                step={0.01}
                value={clampToRange(t().scaleY, 0.02, 4)}
                shown={`${(t().scaleY * 100).toFixed(0)}%`}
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
              onMove={(v) => void applyFramingOpacity(props.store, c().id, v, true)}
              onCommit={(v) => void applyFramingOpacity(props.store, c().id, v, false)}
            />
            <div class="mt-1 flex items-center gap-1">
              <span class="w-[72px] text-[11px] text-zinc-400">Fit</span>
              <For each={["letterbox", "crop"] as Fit[]}>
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
            <div class="mt-1 flex items-start gap-1">
              <span class="w-[72px] shrink-0 py-0.5 text-[11px] text-zinc-400">Crop</span>
              {/* Two by two, so "0.00" fits at the panel's narrowest. */}
              <div class="grid min-w-0 flex-1 grid-cols-2 gap-x-1.5 gap-y-1">
                <For each={CROP_FIELDS}>
                  {(f) => (
                    <label class="flex min-w-0 items-center gap-1 text-[11px] text-zinc-500">
                      <span class="w-2 shrink-0">{f.label}</span>
                      <input
                        type="number"
                        class={`${FIELD} w-full min-w-0 font-mono text-[11px] [appearance:textfield] [&::-webkit-inner-spin-button]:appearance-none`}
                        min={0}
                        max={0.9}
                        step={0.01}
                        title={`Crop ${f.label}`}
                        value={t()[f.key].toFixed(2)}
                        disabled={ro()}
                        onChange={(e) => {
                          const v = Number(e.currentTarget.value);
                          if (Number.isFinite(v)) frame({ [f.key]: v });
                        }}
                      />
                    </label>
                  )}
                </For>
              </div>
            </div>
            <Show when={!ro()}>
              <div class="mt-1.5 flex items-center gap-1">
                <span class="w-[72px] shrink-0 text-[11px] leading-3 text-zinc-400">Picture in picture</span>
                <For each={PIP_CORNERS}>
                  {(p) => (
                    <button
                      type="button"
                      class={BUTTON}
                      title={`Quarter-size inset, ${p.corner.replace("-", " ")}`}
                      onClick={() => frame(cornerFraming(0.28, p.corner))}
                    >
                      {p.glyph}
                    </button>
                  )}
                </For>
              </div>
              <div class="mt-1 flex items-center gap-1">
                <span class="w-[72px] text-[11px] text-zinc-400">Split screen</span>
                <For each={SPLIT_PRESETS}>
                  {(p) => (
                    <button type="button" class={BUTTON} title={p.title} onClick={() => frame(splitFraming(p.pane, p.of, p.orientation))}>
                      {p.glyph}
                    </button>
                  )}
                </For>
              </div>
            </Show>
          </section>
        );
      }}
    </Show>
  );
}
