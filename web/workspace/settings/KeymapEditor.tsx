// Every timeline command with its keys in the current personality: record a
// new key, restore the built-in ones, unbind, or discard every change.
import { For, Show, createEffect, createSignal, type Accessor } from "solid-js";
import { formatBinding, type PlatformStyle } from "../../commands/display";
import { usePlatform } from "../../commands/keyHooks";
import { conflictLabels, filterCommandGroups, recordBinding } from "../../commands/keymapEditorModel";
import {
  bindingsForCommand,
  clearProfileOverrides,
  hasKeyOverride,
  removeKeyOverride,
  setKeyOverride,
  type KeyOverrides,
} from "../../commands/overrides";
import { resolveProfileId } from "../../commands/behavior";
import type { TimelineCommand } from "../../commands/registry";

export interface KeymapEditorProps {
  keymap: Accessor<string>;
  overrides: Accessor<KeyOverrides>;
  setOverrides: (next: KeyOverrides) => void;
  keyStyle?: Accessor<PlatformStyle>;
}

const ICON_BUTTON = "w-5 shrink-0 rounded text-[12px] text-zinc-400 hover:bg-white/10 hover:text-zinc-100 disabled:opacity-0";

export function KeymapEditor(props: KeymapEditorProps) {
  const platform = usePlatform();
  const style = () => props.keyStyle?.() ?? platform();
  const [recording, setRecording] = createSignal<string | null>(null);
  const [filter, setFilter] = createSignal("");
  const groups = () => filterCommandGroups(filter());
  const profileHasOverrides = () => Object.keys(props.overrides()[resolveProfileId(props.keymap())] ?? {}).length > 0;

  return (
    <section class="text-[12px] text-zinc-300" data-keymap-editor>
      <div class="mb-1 flex items-center gap-2">
        <h3 class="text-[12px] font-semibold text-zinc-200">Keyboard</h3>
        <input
          type="text"
          class="ml-auto w-44 rounded border border-white/10 bg-[#0f0f13] px-1.5 py-0.5 text-[12px] text-zinc-200 outline-none focus:border-accent-60"
          placeholder="Filter commands…"
          value={filter()}
          onInput={(e) => setFilter(e.currentTarget.value)}
          onKeyDown={(e) => e.stopPropagation()}
        />
        <button
          type="button"
          class="rounded border border-white/10 bg-white/[0.04] px-1.5 py-0.5 text-[11px] hover:bg-white/10 disabled:opacity-40"
          title="Discard every key change for this personality"
          disabled={!profileHasOverrides()}
          onClick={() => props.setOverrides(clearProfileOverrides(props.overrides(), props.keymap()))}
        >
          Reset all
        </button>
      </div>
      <p class="mb-2 text-[11px] text-zinc-500">
        Every command on the timeline. Click a key to record a new one; your changes are kept per personality and follow your account.
      </p>
      <Show when={groups().length > 0} fallback={<p class="text-[11px] text-zinc-500">{`No commands match “${filter()}”.`}</p>}>
        <For each={groups()}>
          {(g) => (
            <div class="mb-2">
              <h4 class="mb-0.5 text-[10px] font-semibold tracking-wider text-zinc-500 uppercase">{g.category}</h4>
              <For each={g.commands}>
                {(command) => (
                  <CommandRow
                    command={command}
                    props={props}
                    style={style}
                    recording={recording() === command.id}
                    setRecording={(on) => setRecording(on ? command.id : null)}
                  />
                )}
              </For>
            </div>
          )}
        </For>
      </Show>
    </section>
  );
}

function CommandRow(p: {
  command: TimelineCommand;
  props: KeymapEditorProps;
  style: () => PlatformStyle;
  recording: boolean;
  setRecording: (on: boolean) => void;
}) {
  const id = p.command.id;
  const keymap = () => p.props.keymap();
  const overrides = () => p.props.overrides();
  const bindings = () => bindingsForCommand(keymap(), overrides(), id);
  const changed = () => hasKeyOverride(keymap(), overrides(), id);
  const conflicts = () => conflictLabels(keymap(), overrides(), id);
  let recorder: HTMLButtonElement | undefined;
  createEffect(() => {
    if (p.recording) queueMicrotask(() => recorder?.focus());
  });

  const onRecordKey = (e: KeyboardEvent) => {
    e.preventDefault();
    e.stopPropagation();
    if (e.key === "Escape") {
      p.setRecording(false);
      return;
    }
    const binding = recordBinding(e);
    if (!binding) return;
    p.props.setOverrides(setKeyOverride(overrides(), keymap(), id, [binding]));
    p.setRecording(false);
  };

  return (
    <div class="flex items-center gap-1.5 rounded px-1 py-0.5 hover:bg-white/[0.03]" data-command={id}>
      <div class="min-w-0 flex-1">
        <div class="flex items-center gap-1.5">
          <span class="text-zinc-200">{p.command.label}</span>
          <Show when={changed()}>
            <span class="rounded bg-accent-15 px-1 text-[10px] text-accent-soft" title="Changed from this personality's default">
              changed
            </span>
          </Show>
        </div>
        <div class="truncate text-[11px] text-zinc-500" title={p.command.description}>
          {p.command.description}
        </div>
        <Show when={conflicts().length > 0}>
          <div class="text-[11px] text-amber-400">{`Also runs ${conflicts().join(", ")}`}</div>
        </Show>
      </div>
      <Show
        when={p.recording}
        fallback={
          <button
            type="button"
            class="min-w-20 shrink-0 rounded border border-white/10 bg-[#0f0f13] px-1.5 py-0.5 text-center font-mono text-[11px] hover:border-white/25"
            classList={{ "text-zinc-200": bindings().length > 0, "text-zinc-500 italic": bindings().length === 0 }}
            title={bindings().length > 0 ? "Click to record a new key" : "Unbound — click to give it a key"}
            data-key-button
            onClick={() => p.setRecording(true)}
          >
            {bindings().length > 0
              ? bindings()
                  .map((b) => formatBinding(b, p.style()))
                  .join("  ")
              : "unbound"}
          </button>
        }
      >
        <button
          ref={recorder}
          type="button"
          class="min-w-20 shrink-0 animate-pulse rounded border border-accent bg-accent-25 px-1.5 py-0.5 text-center text-[11px] text-zinc-50"
          data-key-button
          onKeyDown={onRecordKey}
          onBlur={() => p.setRecording(false)}
        >
          press a key…
        </button>
      </Show>
      <button
        type="button"
        class={ICON_BUTTON}
        title="Back to this personality's default"
        disabled={!changed()}
        onClick={() => p.props.setOverrides(removeKeyOverride(overrides(), keymap(), id))}
      >
        ↺
      </button>
      <button
        type="button"
        class={ICON_BUTTON}
        title="Unbind — leave this command with no key"
        disabled={bindings().length === 0}
        onClick={() => p.props.setOverrides(setKeyOverride(overrides(), keymap(), id, []))}
      >
        ✕
      </button>
    </div>
  );
}
