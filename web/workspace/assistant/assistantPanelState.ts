// The assistant panel's state: the saved conversations it lists, the service
// calls its buttons make, and its chat box's keys and height.
import { createEffect, createSignal, on } from "solid-js";
import { apiFetch } from "../../server/apiFetch";
import type { NleStore } from "../../store/types";
import { reportError } from "../../telemetry/reportError";
import { showToast } from "../../telemetry/toasts";
import { boxHeight, sendsOnKey } from "./assistantPanelModel";
import type { AssistantState, ChatMutationContext } from "./chatCore";
import {
  deleteConversation,
  loadConversations,
  openConversation,
  sendAssistantMessage,
  type ChatDeps,
  type ConversationSummary,
} from "./chatSession";

export type AssistantStore = Pick<
  NleStore,
  "activeSequenceId" | "session" | "openSequence" | "refreshSequences" | "applySelection" | "scrubTo" | "applyMarks" | "selection" | "bin"
>;

export interface AssistantPanelProps {
  store: AssistantStore;
  projectId?: string;
  state: AssistantState;
}

type Link = Pick<ChatDeps, "fetch" | "reportError" | "showToast">;

const LINK: Link = {
  fetch: (input, init) => apiFetch(input, init),
  reportError: (error, options) => void reportError(error, options),
  showToast: (message) => showToast(message, "error"),
};

export function createAssistantPanelState(props: AssistantPanelProps, link: Link = LINK) {
  const s = props.state;
  const [conversations, setConversations] = createSignal<ConversationSummary[]>([]);
  let box: HTMLTextAreaElement | undefined;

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
    ...link,
    focusBox: () => box?.focus(),
  });
  const send = () => void sendAssistantMessage(s, deps());

  // The list is read again each time the history opens.
  createEffect(
    on([() => s.showHistory(), () => props.projectId], ([shown, projectId]) => {
      if (!shown || !projectId) return;
      void loadConversations(projectId, deps()).then((rows) => {
        if (rows) setConversations(rows);
      });
    }),
  );

  return {
    conversations,
    send,
    open: (id: string) => void openConversation(id, s, deps()),
    async remove(id: string) {
      if (await deleteConversation(id, s, deps())) setConversations((rows) => rows.filter((r) => r.id !== id));
    },
    boxRef: (el: HTMLTextAreaElement) => void (box = el),
    /** The box follows its text's height. */
    grow() {
      if (!box) return;
      box.style.height = "auto";
      box.style.height = `${boxHeight(box.scrollHeight)}px`;
    },
    onKeyDown(e: KeyboardEvent) {
      e.stopPropagation();
      if (sendsOnKey(e.key, e.shiftKey)) {
        e.preventDefault();
        send();
      }
    },
  };
}
