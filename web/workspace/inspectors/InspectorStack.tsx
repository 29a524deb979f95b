// The inspector panel: the transition card, the clip inspectors and markers.
import { Show } from "solid-js";
import { ColorInspector } from "./ColorInspector";
import { KeyframeEditor } from "./KeyframeEditor";
import { MarkersPanel } from "../markers/MarkersPanel";
import { TransformInspector } from "./TransformInspector";
import type { NleStore } from "../../store";
import { TransitionCard, useSelectedTransition } from "./TransitionCard";

export function InspectorStack(props: { store: NleStore; hintFor: (commandId: string) => string }) {
  const transition = useSelectedTransition(props.store);
  const hasClip = () => props.store.selection().clipIds.length > 0;
  return (
    <div class="flex flex-col gap-2 p-2 text-[12px] text-zinc-300">
      <Show when={transition()}>{(t) => <TransitionCard store={props.store} transition={t()} />}</Show>
      <Show when={!hasClip() && !transition()}>
        <p class="px-1 text-zinc-500">No clip selected.</p>
      </Show>
      <ColorInspector store={props.store} />
      <TransformInspector store={props.store} />
      <KeyframeEditor store={props.store} />
      <MarkersPanel store={props.store} hintFor={props.hintFor} />
    </div>
  );
}
