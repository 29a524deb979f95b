// The contents of the settings dialog's own tabs.
import { For, Show, type Accessor, type JSX } from "solid-js";
import { listBehaviorProfiles } from "../../commands/behavior";
import { KeymapEditor } from "./KeymapEditor";
import type { KeyOverrides } from "../../commands/overrides";
import type { TimelinePrefs } from "../../store";
import { ACCENT_COLORS, DEFAULT_ACCENT, contrastInk, normalizeHex } from "../../model/accents";
import { LayoutsSection, type LayoutsProps } from "./LayoutsSection";
import { BUTTON, FIELD, button } from "../layout/PanelUi";
import { clampTrackHeight } from "../../timeline/geometry";
import {
  AUDIO_STYLE_OPTIONS,
  CLIP_NAME_OPTIONS,
  VIDEO_STYLE_OPTIONS,
  defaultTimelinePrefs,
  isDefaultTimelinePrefs,
  type PrefOption,
} from "../../timeline/prefs";
import { TOOLBAR_ITEMS, toggleToolbarItem, type ToolbarPrefs } from "./toolbarPrefs";

export function Section(props: { title: string; text?: string; children: JSX.Element }) {
  return (
    <section class="mb-4">
      <h3 class="mb-0.5 text-[12px] font-semibold text-zinc-200">{props.title}</h3>
      <Show when={props.text}>
        <p class="mb-1.5 text-[11px] text-zinc-500">{props.text}</p>
      </Show>
      {props.children}
    </section>
  );
}

const radioClass = (on: boolean) =>
  `rounded border px-2 py-0.5 text-[12px] ${on ? "border-accent-60 bg-accent-strong-20 text-zinc-50" : "border-white/10 bg-white/[0.03] text-zinc-300 hover:bg-white/10"}`;

export function EditorTab(props: {
  activePreset: Accessor<string>;
  onSelectPreset: (id: string) => void;
  accent: Accessor<string>;
  onSelectAccent: (hex: string) => void;
  keybindings: { keymap: Accessor<string>; overrides: Accessor<KeyOverrides>; setOverrides: (o: KeyOverrides) => void };
}) {
  const same = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();
  return (
    <>
      <Section title="Editor personality" text="Keys and timeline behavior. Roams with your account.">
        <div role="radiogroup" aria-label="Editor personality" class="flex gap-1">
          <For each={listBehaviorProfiles()}>
            {(p) => (
              <button
                type="button"
                role="radio"
                aria-checked={props.activePreset() === p.id}
                aria-label={p.label}
                title={p.label}
                class={radioClass(props.activePreset() === p.id)}
                onClick={() => props.onSelectPreset(p.id)}
              >
                {p.shortLabel}
              </button>
            )}
          </For>
        </div>
      </Section>
      <Section
        title="Accent color"
        text="Selection, the playhead, targeted tracks and primary buttons. Saved with the workspace layout — it travels in a saved layout file, and Reset Layout restores it."
      >
        <div role="radiogroup" aria-label="Accent color" class="flex flex-wrap gap-1">
          <For each={ACCENT_COLORS}>
            {(c) => (
              <button
                type="button"
                role="radio"
                aria-checked={same(props.accent(), c.hex)}
                aria-label={c.name}
                title={c.name}
                class="size-7 rounded border-2"
                classList={{ "border-white": same(props.accent(), c.hex), "border-transparent": !same(props.accent(), c.hex) }}
                style={{ "background-color": c.hex }}
                onClick={() => props.onSelectAccent(c.hex)}
              />
            )}
          </For>
        </div>
        <div class="mt-2 flex items-center gap-2">
          <label class="flex items-center gap-1.5 text-[11px] text-zinc-400">
            Custom
            <input
              type="text"
              spellcheck={false}
              class={`${FIELD} w-24 font-mono`}
              value={props.accent()}
              onKeyDown={(e) => {
                if (e.key === "Enter") e.currentTarget.blur();
              }}
              onChange={(e) => {
                const hex = normalizeHex(e.currentTarget.value);
                if (hex) props.onSelectAccent(hex);
                e.currentTarget.value = props.accent();
              }}
            />
          </label>
          <span class="rounded px-2 py-0.5 text-[12px]" style={{ "background-color": props.accent(), color: contrastInk(props.accent()) }}>
            Button
          </span>
          <Show when={!same(props.accent(), DEFAULT_ACCENT)}>
            <button type="button" class={BUTTON} onClick={() => props.onSelectAccent(DEFAULT_ACCENT)}>
              Reset
            </button>
          </Show>
        </div>
      </Section>
      <KeymapEditor
        keymap={props.keybindings.keymap}
        overrides={props.keybindings.overrides}
        setOverrides={props.keybindings.setOverrides}
      />
    </>
  );
}

function OptionGroup(props: { title: string; options: readonly PrefOption<string>[]; value: string; onChoose: (id: string) => void }) {
  const hint = () => props.options.find((o) => o.id === props.value)?.hint ?? "";
  return (
    <div class="mb-3">
      <h4 class="mb-1 text-[11px] font-semibold text-zinc-300">{props.title}</h4>
      <div role="radiogroup" aria-label={props.title} class="flex flex-wrap gap-1">
        <For each={props.options}>
          {(o) => (
            <button
              type="button"
              role="radio"
              aria-checked={props.value === o.id}
              title={o.hint}
              class={radioClass(props.value === o.id)}
              onClick={() => props.onChoose(o.id)}
            >
              {o.label}
            </button>
          )}
        </For>
      </div>
      <p class="mt-1 text-[11px] text-zinc-500">{hint()}</p>
    </div>
  );
}

export function TimelineTab(props: { prefs: Accessor<TimelinePrefs>; onSet: (prefs: TimelinePrefs) => void }) {
  const change = (patch: Partial<TimelinePrefs>) =>
    props.onSet({ ...props.prefs(), trackHeights: { ...props.prefs().trackHeights }, ...patch });
  const height = (title: string, key: "video" | "audio", hint: string) => (
    <div class="mb-3">
      <div class="flex items-center">
        <h4 class="text-[11px] font-semibold text-zinc-300">{title}</h4>
        <span class="ml-auto font-mono text-[11px] text-zinc-400">{`${props.prefs().trackHeights[key]}px`}</span>
      </div>
      <input
        type="range"
        aria-label={title}
        class="controls-accent w-full"
        min={22}
        max={160}
        step={1}
        value={props.prefs().trackHeights[key]}
        onInput={(e) => change({ trackHeights: { ...props.prefs().trackHeights, [key]: clampTrackHeight(Number(e.currentTarget.value)) } })}
      />
      <p class="text-[11px] text-zinc-500">{hint}</p>
    </div>
  );
  return (
    <>
      <p class="mb-3 text-[11px] text-zinc-500">
        What the timeline draws inside its clips. Video and audio are chosen separately — a picture answers what a shot is, a waveform
        answers where the sync point is, and you rarely want the same amount of each. Saved with the workspace layout.
      </p>
      <OptionGroup
        title="Video clips"
        options={VIDEO_STYLE_OPTIONS}
        value={props.prefs().videoStyle}
        onChoose={(videoStyle) => change({ videoStyle: videoStyle as TimelinePrefs["videoStyle"] })}
      />
      <OptionGroup
        title="Audio clips"
        options={AUDIO_STYLE_OPTIONS}
        value={props.prefs().audioStyle}
        onChoose={(audioStyle) => change({ audioStyle: audioStyle as TimelinePrefs["audioStyle"] })}
      />
      <OptionGroup
        title="Clip names"
        options={CLIP_NAME_OPTIONS}
        value={props.prefs().clipNames}
        onChoose={(clipNames) => change({ clipNames: clipNames as TimelinePrefs["clipNames"] })}
      />
      {height(
        "Video track height",
        "video",
        "Taller video lanes give the pictures somewhere to live; the filmstrip drops its perforated edges below about 26px.",
      )}
      {height(
        "Audio track height",
        "audio",
        "A waveform stays readable squashed, so audio is usually the one to give up height when you are stacking tracks.",
      )}
      <label class="mb-3 flex items-start gap-2">
        <input
          type="checkbox"
          class="controls-accent mt-0.5"
          checked={props.prefs().scrubAudio}
          onChange={(e) => change({ scrubAudio: e.currentTarget.checked })}
        />
        <span>
          <span class="block text-[12px] text-zinc-200">Scrub audio</span>
          <span class="block text-[11px] text-zinc-500">
            Dragging the playhead plays a short grain of whatever is under it. Finding a word by ear is faster than reading for it — but it
            is the first thing to turn off in a shared room.
          </span>
        </span>
      </label>
      <Show when={!isDefaultTimelinePrefs(props.prefs())}>
        <button type="button" class={BUTTON} onClick={() => props.onSet(defaultTimelinePrefs())}>
          Reset to defaults
        </button>
      </Show>
    </>
  );
}

export function ToolbarTab(props: { prefs: Accessor<ToolbarPrefs>; set: (prefs: ToolbarPrefs) => void }) {
  const flags: { key: "showIcons" | "showLabels" | "showKeys"; label: string }[] = [
    { key: "showIcons", label: "Icons" },
    { key: "showLabels", label: "Labels" },
    { key: "showKeys", label: "Shortcuts" },
  ];
  return (
    <>
      <Section title="Button labels" text="Mix any combination — icon + shortcut, shortcut only…">
        <div class="flex gap-1">
          <For each={flags}>
            {(f) => (
              <button
                type="button"
                aria-pressed={props.prefs()[f.key]}
                class={button(props.prefs()[f.key])}
                onClick={() => props.set({ ...props.prefs(), [f.key]: !props.prefs()[f.key] })}
              >
                {f.label}
              </button>
            )}
          </For>
        </div>
      </Section>
      <Section title="Buttons" text="Unticked buttons leave the toolbar; their shortcuts keep working.">
        <div class="grid grid-cols-2 gap-x-3 gap-y-1">
          <For each={TOOLBAR_ITEMS}>
            {(item) => (
              <label class="flex items-center gap-1.5 text-[12px]" title={item.note}>
                <input
                  type="checkbox"
                  class="controls-accent"
                  checked={!props.prefs().hidden.includes(item.id)}
                  onChange={() => props.set(toggleToolbarItem(props.prefs(), item.id))}
                />
                {item.label}
              </label>
            )}
          </For>
        </div>
      </Section>
    </>
  );
}

export function WorkspaceTab(props: {
  layouts: LayoutsProps;
  onSaveLayout: () => void;
  onLoadLayout: () => void;
  onResetLayout: () => void;
}) {
  return (
    <>
      <LayoutsSection layouts={props.layouts} />
      <Section
        title="Layout files"
        text="Save the layout you're on to a file to share it or keep a copy. Loading a file adds it as a new layout. Reset puts the layout you're on back to the factory arrangement."
      >
        <p class="mb-1.5 text-[11px] text-zinc-500">
          Reopening the editor also picks up where you left off on this machine: the frame the playhead was on, the tool in your hand,
          snapping, both zooms and the timeline's scroll. A layout file carries that too.
        </p>
        <div class="flex flex-wrap gap-1">
          <button type="button" class={BUTTON} onClick={() => props.onSaveLayout()}>
            Save layout to file…
          </button>
          <button type="button" class={BUTTON} onClick={() => props.onLoadLayout()}>
            Load layout from file…
          </button>
          <button type="button" class={BUTTON} onClick={() => props.onResetLayout()}>
            Reset this layout
          </button>
        </div>
      </Section>
    </>
  );
}

export function AssistantTab(props: {
  models: Accessor<{ id: string; name: string }[]>;
  selected: Accessor<string>;
  onChoose: (id: string) => void;
}) {
  return (
    <Section
      title="Assistant model"
      text="Your preferred text model for the AI assistant. A project's active production design can pin its own; this is the fallback."
    >
      <Show
        when={props.models().length > 0}
        fallback={<p class="text-[11px] text-zinc-400">No text models available — sign in to choose one.</p>}
      >
        <select
          class={`${FIELD} w-full`}
          aria-label="Assistant model"
          value={props.selected()}
          onChange={(e) => props.onChoose(e.currentTarget.value)}
        >
          <option value="" disabled>
            Choose a model…
          </option>
          <For each={props.models()}>{(m) => <option value={m.id}>{m.name}</option>}</For>
        </select>
      </Show>
    </Section>
  );
}
