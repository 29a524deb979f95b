// What the assistant panel computes: the chat box's height, which keys send,
// and the texts of its rows.
import type { ConversationSummary } from "./chatSession";

export const MAX_BOX_HEIGHT = 112;

/** The chat box grows with its text up to a few lines, then scrolls. */
export const boxHeight = (scrollHeight: number): number => Math.min(scrollHeight, MAX_BOX_HEIGHT);

/** Enter sends; Shift+Enter starts a new line. */
export const sendsOnKey = (key: string, shift: boolean): boolean => key === "Enter" && !shift;

export const canSend = (sending: boolean, draft: string): boolean => !sending && draft.trim() !== "";

export const conversationTitle = (row: Pick<ConversationSummary, "title">): string => row.title || "Untitled chat";
