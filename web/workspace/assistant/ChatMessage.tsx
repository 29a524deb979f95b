// One message of the assistant chat: the user's, the assistant's with the
// steps it took, or the system's.
import { For, Show } from "solid-js";
import type { AgentActivity, ChatMessage as Message } from "./chatCore";
import { renderChatMarkdown } from "./chatMarkdown";

export function ActivityLines(props: { steps: AgentActivity[] }) {
  return (
    <For each={props.steps}>
      {(step) => (
        <div class="text-[11px] text-zinc-400" data-testid="assistant-step">
          <span class={step.ok ? "text-green-500" : "text-red-500"}>{step.ok ? "✓" : "✕"}</span> {step.label}
        </div>
      )}
    </For>
  );
}

export function ChatMessage(props: { message: Message }) {
  const m = props.message;
  return (
    <Show
      when={m.role === "assistant"}
      fallback={
        m.role === "user" ? (
          <div class="max-w-[85%] self-end whitespace-pre-wrap rounded-lg bg-accent-strong-20 px-2 py-1" data-role="user">
            {m.content}
          </div>
        ) : (
          <div class="rounded border border-red-800 bg-red-950/40 px-2 py-1 text-red-300" data-role="system">
            {m.content}
          </div>
        )
      }
    >
      <div class="max-w-[95%] self-start" data-role="assistant">
        <ActivityLines steps={m.activity ?? []} />
        <div class="chat-md" innerHTML={renderChatMarkdown(m.content)} />
        <Show when={m.agentName}>
          <div class="text-[11px] text-zinc-500">via {m.agentName}</div>
        </Show>
      </div>
    </Show>
  );
}
