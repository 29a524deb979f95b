// The assistant chat: the service edits the bound project's sequences and the
// editor follows what it reports.
import { createEffect, createSignal, For, on, Show } from "solid-js";
import Clock9 from "lucide-solid/icons/clock-9";
import Plus from "lucide-solid/icons/plus";
import type { NleStore } from "../../store/types";
import { apiFetch } from "../../server/apiFetch";
import { reportError } from "../../telemetry/reportError";
import { showToast } from "../../telemetry/toasts";
import { IconGlyph } from "../layout/PanelUi";
import { renderChatMarkdown } from "./chatMarkdown";
import type { AgentActivity, AssistantState, ChatMutationContext } from "./chatCore";
import {
  deleteConversation,
  loadConversations,
  openConversation,
  sendAssistantMessage,
  startNewChat,
  type ChatDeps,
  type ConversationSummary,
} from "./chatSession";

export const NO_PROJECT_NOTICE = "The assistant works on project sequences — open the editor from a project to chat.";
const MAX_BOX_HEIGHT = 112;

type AssistantStore = Pick<
  NleStore,
  "activeSequenceId" | "session" | "openSequence" | "refreshSequences" | "applySelection" | "scrubTo" | "applyMarks" | "selection" | "bin"
>;

function ActivityLines(props: { steps: AgentActivity[] }) {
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

export function AssistantPanel(props: { store: AssistantStore; projectId?: string; state: AssistantState }) {
  const s = props.state;
  const [conversations, setConversations] = createSignal<ConversationSummary[]>([]);
  let box: HTMLTextAreaElement | undefined;
  let list: HTMLDivElement | undefined;

  const mutationContext = (): ChatMutationContext => ({
    projectId: props.projectId,
    activeSequenceId: () => props.store.activeSequenceId(),
    isDirty: () => props.store.session.isDirty(),
    openSequence: (id) => props.store.openSequence(id),
    refreshSequences: () => props.store.refreshSequences(),
    applySelection: (ids) => props.store.applySelection(ids),
    scrubTo: (f) => props.store.scrubTo(f),
    applyMarks: (m) => props.store.applyMarks(m),
  });
  const deps = (): ChatDeps => ({
    projectId: props.projectId,
    selectedClipIds: () => props.store.selection().clipIds,
    bin: () => props.store.bin(),
    mutationContext: mutationContext(),
    fetch: (input, init) => apiFetch(input, init),
    reportError: (error, options) => void reportError(error, options),
    showToast: (message) => showToast(message, "error"),
    focusBox: () => box?.focus(),
  });

  const send = () => void sendAssistantMessage(s, deps());

  createEffect(
    on([() => s.showHistory(), () => props.projectId], ([shown, projectId]) => {
      if (!shown || !projectId) return;
      void loadConversations(projectId, deps()).then((rows) => {
        if (rows) setConversations(rows);
      });
    }),
  );
  createEffect(
    on([() => s.messages(), () => s.liveActivity()], () => {
      if (list) list.scrollTop = list.scrollHeight;
    }),
  );

  const grow = () => {
    if (!box) return;
    box.style.height = "auto";
    box.style.height = `${Math.min(box.scrollHeight, MAX_BOX_HEIGHT)}px`;
  };
  const onKeyDown = (e: KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      send();
    }
  };
  const remove = async (id: string) => {
    if (await deleteConversation(id, s, deps())) setConversations((rows) => rows.filter((r) => r.id !== id));
  };
  const headerButton = "rounded px-1.5 py-0.5 text-[12px] text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100";

  return (
    <div class="flex h-full min-h-0 w-full flex-col text-[12px] text-zinc-200" data-testid="assistant-panel">
      <Show
        when={props.projectId}
        fallback={<div class="flex flex-1 items-center justify-center p-4 text-center text-zinc-500">{NO_PROJECT_NOTICE}</div>}
      >
        <div class="flex shrink-0 justify-end gap-1 border-b border-zinc-800 px-2 py-1">
          <button type="button" class={headerButton} title="New chat" onClick={() => startNewChat(s)}>
            <IconGlyph text="＋" icon={Plus} size={13} />
          </button>
          <button
            type="button"
            class={headerButton}
            classList={{ "bg-zinc-700 text-zinc-100": s.showHistory() }}
            title="Conversation history"
            onClick={() => s.setShowHistory(!s.showHistory())}
          >
            <IconGlyph text="🕘" icon={Clock9} size={13} />
          </button>
        </div>
        <Show
          when={!s.showHistory()}
          fallback={
            <div class="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto p-2" data-testid="assistant-history">
              <Show
                when={conversations().length > 0}
                fallback={<div class="text-zinc-500">No saved conversations for this project yet.</div>}
              >
                <For each={conversations()}>
                  {(row) => (
                    <div class="group flex items-center gap-1 rounded hover:bg-zinc-800" data-conversation={row.id}>
                      <button
                        type="button"
                        class="min-w-0 flex-1 truncate px-1.5 py-1 text-left"
                        onClick={() => void openConversation(row.id, s, deps())}
                      >
                        {row.title || "Untitled chat"}{" "}
                        <span class="text-[11px] text-zinc-500">{new Date(row.updatedAt).toLocaleDateString()}</span>
                      </button>
                      <button
                        type="button"
                        class="invisible px-1.5 text-zinc-500 hover:text-red-400 group-hover:visible"
                        title="Delete conversation"
                        onClick={() => void remove(row.id)}
                      >
                        ✕
                      </button>
                    </div>
                  )}
                </For>
              </Show>
            </div>
          }
        >
          <div ref={list} class="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto p-2" data-testid="assistant-messages">
            <Show when={s.messages().length === 0 && !s.sending()}>
              <div class="text-zinc-500">
                Ask for edits in plain language — "cut the first clip at 2 seconds", "select everything on V2", "how long is this cut?". The
                assistant edits the open sequence live.
              </div>
            </Show>
            <For each={s.messages()}>
              {(m) => (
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
              )}
            </For>
            <Show when={s.sending()}>
              <ActivityLines steps={s.liveActivity()} />
              <div class="animate-pulse text-zinc-500">thinking…</div>
            </Show>
          </div>
          <div class="flex shrink-0 items-end gap-1 border-t border-zinc-800 p-2">
            <textarea
              ref={box}
              rows={1}
              class="min-h-0 flex-1 resize-none overflow-y-auto rounded border border-zinc-700 bg-zinc-900 px-2 py-1 text-[12px] outline-none focus:border-zinc-500"
              placeholder="Ask the assistant…"
              value={s.draft()}
              onInput={(e) => {
                s.setDraft(e.currentTarget.value);
                grow();
              }}
              on:keydown={onKeyDown}
              on:keyup={(e) => e.stopPropagation()}
            />
            <button
              type="button"
              class="rounded bg-zinc-700 px-2 py-1 text-zinc-100 disabled:opacity-40"
              aria-label="Send"
              disabled={s.sending() || s.draft().trim() === ""}
              onClick={send}
            >
              ↑
            </button>
          </div>
        </Show>
      </Show>
    </div>
  );
}
