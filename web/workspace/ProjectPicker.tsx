// The signed-in account's projects in the header, with the bound one chosen.
import { For } from "solid-js";
import type { HostProject } from "./WrenlyWorkspace";

const label = (p: { id: string; title?: string | null; name?: string | null }) => p.title || p.name || p.id;

export function ProjectPicker(props: { binding: HostProject }) {
  return (
    <select
      data-testid="project-list"
      class="h-7 max-w-[200px] rounded border border-white/10 bg-[#17171c] px-1.5 text-[12px] text-zinc-300"
      title="Projects of this account"
      disabled={props.binding.locked()}
      value={props.binding.current() ?? ""}
      onChange={(e) => e.currentTarget.value && props.binding.select(e.currentTarget.value)}
    >
      <option value="">No project</option>
      <For each={props.binding.projects()}>{(p) => <option value={p.id}>{label(p)}</option>}</For>
    </select>
  );
}
