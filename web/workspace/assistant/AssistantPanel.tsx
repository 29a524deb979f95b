// The assistant chat: the service edits the bound project's sequences and the
// editor follows what it reports.
import { createEffect, For, on, Show } from "solid-js";
import Clock9 from "lucide-solid/icons/clock-9";
import Plus from "lucide-solid/icons/plus";
import { IconGlyph } from "../layout/PanelUi";
import { canSend } from "./assistantPanelModel";
import { createAssistantPanelState, type AssistantPanelProps } from "./assistantPanelState";
import { ActivityLines, ChatMessage } from "./ChatMessage";
import { ConversationList } from "./ConversationList";
import { startNewChat } from "./chatSession";

export const NO_PROJECT_NOTICE = "The assistant works on project sequences — open the editor from a project to chat.";

export function AssistantPanel(props: AssistantPanelProps) {
  const s = props.state;
  const panel = createAssistantPanelState(props);
  let list: HTMLDivElement | undefined;
  createEffect(
    on([() => s.messages(), () => s.liveActivity()], () => {
      if (list) list.scrollTop = list.scrollHeight;
    }),
  );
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
        <Show when={!s.showHistory()} fallback={<ConversationList panel={panel} />}>
          <div ref={list} class="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto p-2" data-testid="assistant-messages">
            <Show when={s.messages().length === 0 && !s.sending()}>
              <div class="text-zinc-500">
                Ask for edits in plain language — "cut the first clip at 2 seconds", "select everything on V2", "how long is this cut?". The
                assistant edits the open sequence live.
              </div>
            </Show>
            <For each={s.messages()}>{(m) => <ChatMessage message={m} />}</For>
            <Show when={s.sending()}>
              <ActivityLines steps={s.liveActivity()} />
              <div class="animate-pulse text-zinc-500">thinking…</div>
            </Show>
          </div>
          <div class="flex shrink-0 items-end gap-1 border-t border-zinc-800 p-2">
            <textarea
              ref={panel.boxRef}
              rows={1}
              class="min-h-0 flex-1 resize-none overflow-y-auto rounded border border-zinc-700 bg-zinc-900 px-2 py-1 text-[12px] outline-none focus:border-zinc-500"
              placeholder="Ask the assistant…"
              value={s.draft()}
              onInput={(e) => {
                s.setDraft(e.currentTarget.value);
                panel.grow();
              }}
              on:keydown={panel.onKeyDown}
              on:keyup={(e) => e.stopPropagation()}
            />
            <button
              type="button"
              class="rounded bg-zinc-700 px-2 py-1 text-zinc-100 disabled:opacity-40"
              aria-label="Send"
              disabled={!canSend(s.sending(), s.draft())}
              onClick={panel.send}
            >
              ↑
            </button>
          </div>
        </Show>
      </Show>
    </div>
  );
}
