// Sending a message and handling the conversation list, apart from the view
// so the flows can be driven with a fake service.
import type { ResolverEntry } from "../../store/ports";
import {
  applyChatMutation,
  buildChatRequest,
  ndjsonLineSplitter,
  newMessageId,
  readAgentEvent,
  type AgentTurn,
  type AssistantState,
  type ChatMessage,
  type ChatMutationContext,
} from "./chatCore";

export const NO_ANSWER = "The assistant didn't answer — check the connection and try again.";

export interface ConversationSummary {
  id: string;
  title: string;
  updatedAt: string;
}

export interface ChatDeps {
  projectId: string | undefined;
  selectedClipIds(): readonly string[];
  bin(): readonly ResolverEntry[];
  mutationContext: ChatMutationContext;
  fetch(input: string, init?: RequestInit): Promise<Response>;
  reportError(error: unknown, options: { operation: string }): void;
  showToast(message: string): void;
  focusBox?(): void;
}

const isOk = (status: number) => status >= 200 && status < 300;

export async function sendAssistantMessage(state: AssistantState, deps: ChatDeps): Promise<void> {
  const text = state.draft().trim();
  const projectId = deps.projectId;
  if (text === "" || state.sending() || !projectId) return;
  // Messages, live steps and the waiting state show only while this chat is still the one shown.
  const generation = chatGeneration(state);
  const current = () => chatGeneration(state) === generation;
  const append = (msg: Omit<ChatMessage, "id">) => {
    if (!current()) return;
    state.setMessages((list) => [...list, { id: newMessageId(), ...msg }]);
  };
  state.setDraft("");
  append({ role: "user", content: text });
  state.setSending(true);
  state.setLiveActivity([]);
  const turn: AgentTurn = { activity: [] };
  try {
    const body = buildChatRequest({
      message: text,
      messages: state.messages(),
      projectId,
      conversationId: state.conversationId(),
      selectedClipIds: deps.selectedClipIds(),
      bin: deps.bin(),
    });
    const res = await deps.fetch("/api/dashboard-chat?stream=1", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
    const type = res.headers.get("Content-Type") ?? "";
    if (type.includes("ndjson") && res.body) {
      const splitter = ndjsonLineSplitter((record) => {
        const event = readAgentEvent(record, turn);
        if (current()) state.setLiveActivity([...turn.activity]);
        if (event.mutation) void applyChatMutation(event.mutation, deps.mutationContext);
        const final = event.final;
        if (!final || !current()) return;
        if (final.conversationId) state.setConversationId(final.conversationId);
        if (final.errored) {
          append({ role: "system", content: final.reply });
          return;
        }
        const msg: Omit<ChatMessage, "id"> = { role: "assistant", content: final.reply };
        if (turn.activity.length > 0) msg.activity = [...turn.activity];
        if (final.agentName !== undefined) msg.agentName = final.agentName;
        append(msg);
      });
      const reader = res.body.getReader();
      const decoder = new TextDecoder("utf-8");
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        splitter.push(decoder.decode(value, { stream: true }));
      }
      splitter.push(decoder.decode());
      splitter.end();
    } else {
      const json = (await res.json()) as { data?: { reply?: unknown; conversationId?: unknown; agentName?: unknown } };
      const data = json?.data ?? {};
      if (current() && typeof data.conversationId === "string" && data.conversationId !== "") {
        state.setConversationId(data.conversationId);
      }
      const msg: Omit<ChatMessage, "id"> = { role: "assistant", content: typeof data.reply === "string" ? data.reply : "…" };
      if (typeof data.agentName === "string") msg.agentName = data.agentName;
      append(msg);
    }
  } catch (error) {
    deps.reportError(error, { operation: "AssistantPanel.send" });
    append({ role: "system", content: NO_ANSWER });
  } finally {
    // A chat shown since then has its own waiting state (maybe its own answer under way).
    if (current()) {
      state.setSending(false);
      state.setLiveActivity([]);
      deps.focusBox?.();
    }
  }
}

const generations = new WeakMap<AssistantState, number>();
function chatGeneration(state: AssistantState): number {
  return generations.get(state) ?? 0;
}

/** Another chat is shown: an answer still arriving no longer shows in it, and the box is free again. */
function leaveChat(state: AssistantState): void {
  generations.set(state, chatGeneration(state) + 1);
  state.setSending(false);
  state.setLiveActivity([]);
}

/** A new chat: an answer still arriving no longer lands in it. */
export function startNewChat(state: AssistantState): void {
  leaveChat(state);
  state.setConversationId(null);
  state.setMessages([]);
  state.setShowHistory(false);
}

export async function loadConversations(projectId: string, deps: Pick<ChatDeps, "fetch">): Promise<ConversationSummary[] | null> {
  try {
    const res = await deps.fetch(`/api/chat-conversation?projectId=${encodeURIComponent(projectId)}`);
    if (!isOk(res.status)) return null;
    const json = (await res.json()) as { data?: ConversationSummary[] };
    return Array.isArray(json?.data) ? json.data : [];
  } catch {
    return null;
  }
}

export async function openConversation(
  id: string,
  state: AssistantState,
  deps: Pick<ChatDeps, "fetch" | "reportError" | "showToast">,
): Promise<void> {
  try {
    const res = await deps.fetch(`/api/chat-conversation?id=${encodeURIComponent(id)}`);
    if (!isOk(res.status)) return;
    const json = (await res.json()) as { data?: { id: string; messages?: ChatMessage[] } };
    const data = json?.data;
    if (!data) return;
    leaveChat(state);
    state.setConversationId(data.id);
    state.setMessages((data.messages ?? []).map((m) => ({ id: m.id, role: m.role, content: m.content })));
    state.setShowHistory(false);
  } catch (error) {
    deps.reportError(error, { operation: "AssistantPanel.openConvo" });
    deps.showToast("Could not open that conversation");
  }
}

/** True when the row may leave the list: only once the service confirmed the delete. */
export async function deleteConversation(
  id: string,
  state: AssistantState,
  deps: Pick<ChatDeps, "fetch" | "reportError" | "showToast">,
): Promise<boolean> {
  try {
    const res = await deps.fetch(`/api/chat-conversation?id=${encodeURIComponent(id)}`, { method: "DELETE" });
    if (!isOk(res.status)) {
      deps.showToast("Could not delete the conversation");
      return false;
    }
    if (state.conversationId() === id) startNewChat(state);
    return true;
  } catch (error) {
    deps.reportError(error, { operation: "AssistantPanel.deleteConvo" });
    deps.showToast("Could not delete the conversation");
    return false;
  }
}
