// The header's project menu: lists the pairing's projects and binds one.
import { For, Show, createSignal, onCleanup, onMount } from "solid-js";
import { projectLabel, type ProjectEntry } from "./switcherModel";

export interface ProjectBindingProps {
  projects: () => ProjectEntry[];
  current: () => string | null;
  select: (id: string) => void;
  locked?: () => boolean;
}

export const MENU =
  "absolute top-full left-0 z-[800] mt-1 min-w-56 rounded-md border border-white/10 bg-[#1b1b21] p-1 text-[12px] shadow-xl";
export const HEADER_BUTTON =
  "flex max-w-64 items-center gap-1.5 rounded px-2 py-0.5 text-[12px] text-zinc-200 hover:bg-white/10 disabled:hover:bg-transparent disabled:cursor-default";

/** Closes a menu when a pointer press lands outside the element carrying `attribute`. */
export function usePressOutside(attribute: string, onOutside: () => void): void {
  const onDown = (e: PointerEvent) => {
    const target = e.target as Element | null;
    if (!target?.closest?.(`[${attribute}]`)) onOutside();
  };
  onMount(() => document.addEventListener("pointerdown", onDown, true));
  onCleanup(() => document.removeEventListener("pointerdown", onDown, true));
}

export function ProjectSwitcher(props: { binding: ProjectBindingProps }) {
  const [open, setOpen] = createSignal(false);
  usePressOutside("data-project-switcher", () => setOpen(false));
  const b = props.binding;
  const locked = () => b.locked?.() === true;
  const label = () => {
    const id = b.current();
    if (id === null) return "No project";
    const found = b.projects().find((p) => p.id === id);
    return found ? projectLabel(found) : "Project";
  };
  return (
    <div class="relative" data-project-switcher>
      <button
        type="button"
        class={HEADER_BUTTON}
        disabled={locked()}
        title={locked() ? "This pairing is pinned to one project" : "Switch production"}
        onClick={() => setOpen(!open())}
      >
        <span class="text-[10px] font-semibold tracking-wider text-zinc-500 uppercase">Proj</span>
        <span class="truncate">{label()}</span>
        <Show when={!locked()}>
          <span class="text-zinc-500">▾</span>
        </Show>
      </button>
      <Show when={open() && !locked()}>
        <div class={MENU} role="menu">
          <For each={b.projects()} fallback={<p class="px-2 py-1 text-zinc-400">No projects — sign in or pair from Settings → Account.</p>}>
            {(p) => (
              <button
                type="button"
                role="menuitem"
                class="block w-full truncate rounded px-2 py-1 text-left hover:bg-white/5"
                classList={{ "text-accent-soft": p.id === b.current(), "text-zinc-300": p.id !== b.current() }}
                onClick={() => {
                  setOpen(false);
                  b.select(p.id);
                }}
              >
                {projectLabel(p)}
              </button>
            )}
          </For>
        </div>
      </Show>
    </div>
  );
}
