// The assistant's saved conversations of the project: open one, or delete it.
import { For, Show } from "solid-js";
import { conversationTitle } from "./assistantPanelModel";
import type { createAssistantPanelState } from "./assistantPanelState";

export function ConversationList(props: { panel: ReturnType<typeof createAssistantPanelState> }) {
  return (
    <div class="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto p-2" data-testid="assistant-history">
      <Show
        when={props.panel.conversations().length > 0}
        fallback={<div class="text-zinc-500">No saved conversations for this project yet.</div>}
      >
        <For each={props.panel.conversations()}>
          {(row) => (
            <div class="group flex items-center gap-1 rounded hover:bg-zinc-800" data-conversation={row.id}>
              <button type="button" class="min-w-0 flex-1 truncate px-1.5 py-1 text-left" onClick={() => props.panel.open(row.id)}>
                {conversationTitle(row)} <span class="text-[11px] text-zinc-500">{new Date(row.updatedAt).toLocaleDateString()}</span>
              </button>
              <button
                type="button"
                class="invisible px-1.5 text-zinc-500 hover:text-red-400 group-hover:visible"
                title="Delete conversation"
                onClick={() => void props.panel.remove(row.id)}
              >
                ✕
              </button>
            </div>
          )}
        </For>
      </Show>
    </div>
  );
}
