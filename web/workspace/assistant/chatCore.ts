// The assistant chat's state, request, stream reading and the editor's
// following of what the service changed.
import { createSignal, type Accessor, type Setter } from "solid-js";
import type { ResolverEntry } from "../../store/ports";
import type { MediaInfo } from "../../model/media";

export interface AgentActivity {
  label: string;
  ok: boolean;
}

export interface ChatMessage {
  id: string;
  role: "user" | "assistant" | "system";
  content: string;
  activity?: AgentActivity[];
  agentName?: string;
}

export interface AgentTurn {
  activity: AgentActivity[];
  agentName?: string;
}

export interface ChatFinal {
  reply: string;
  conversationId?: string;
  agentName?: string;
  errored: boolean;
}

export interface ChatMutation {
  resource: string;
  projectId?: string;
  op: string;
  payload?: {
    sequenceId?: string;
    clipIds?: string[];
    playhead?: number;
    inFrame?: number | null;
    outFrame?: number | null;
  };
}

export interface AssistantState {
  messages: Accessor<ChatMessage[]>;
  setMessages: Setter<ChatMessage[]>;
  draft: Accessor<string>;
  setDraft: Setter<string>;
  sending: Accessor<boolean>;
  setSending: Setter<boolean>;
  liveActivity: Accessor<AgentActivity[]>;
  setLiveActivity: Setter<AgentActivity[]>;
  conversationId: Accessor<string | null>;
  setConversationId: Setter<string | null>;
  showHistory: Accessor<boolean>;
  setShowHistory: Setter<boolean>;
}

export function createAssistantState(): AssistantState {
  const [messages, setMessages] = createSignal<ChatMessage[]>([]);
  const [draft, setDraft] = createSignal("");
  const [sending, setSending] = createSignal(false);
  const [liveActivity, setLiveActivity] = createSignal<AgentActivity[]>([]);
  const [conversationId, setConversationId] = createSignal<string | null>(null);
  const [showHistory, setShowHistory] = createSignal(false);
  return {
    messages,
    setMessages,
    draft,
    setDraft,
    sending,
    setSending,
    liveActivity,
    setLiveActivity,
    conversationId,
    setConversationId,
    showHistory,
    setShowHistory,
  };
}

let messageCounter = 0;
export function newMessageId(now: number = Date.now()): string {
  return `am-${now}-${messageCounter++}`;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function readAgentEvent(value: unknown, turn: AgentTurn): { mutation?: ChatMutation; selection?: unknown; final?: ChatFinal } {
  if (!isRecord(value)) return {};
  if (value.type === "tool" && typeof value.label === "string") {
    turn.activity.push({ label: value.label, ok: value.ok !== false });
    const out: { mutation?: ChatMutation; selection?: unknown } = {};
    if (isRecord(value.mutation)) out.mutation = value.mutation as unknown as ChatMutation;
    if (value.selection !== undefined) out.selection = value.selection;
    return out;
  }
  if (value.type === "agent" && typeof value.name === "string") {
    turn.agentName = value.name;
    return {};
  }
  if (value.type === "final") {
    const final: ChatFinal = { reply: typeof value.reply === "string" ? value.reply : "", errored: value.error === true };
    if (typeof value.conversationId === "string") final.conversationId = value.conversationId;
    const agentName = value.agentName !== undefined && value.agentName !== null ? value.agentName : turn.agentName;
    if (typeof agentName === "string") final.agentName = agentName;
    return { final };
  }
  return {};
}

export function ndjsonLineSplitter(onRecord: (value: unknown) => void): { push(text: string): void; end(): void } {
  let buffer = "";
  const handle = (raw: string) => {
    const line = raw.trim();
    if (line === "") return;
    let value: unknown;
    try {
      value = JSON.parse(line);
    } catch {
      return;
    }
    try {
      onRecord(value);
    } catch {
      // one bad record must not stop the stream
    }
  };
  return {
    push(text) {
      buffer += text;
      let at: number;
      while ((at = buffer.indexOf("\n")) >= 0) {
        const line = buffer.slice(0, at);
        buffer = buffer.slice(at + 1);
        handle(line);
      }
    },
    end() {
      const rest = buffer;
      buffer = "";
      handle(rest);
    },
  };
}

export interface AssistantBinItem {
  id: string;
  label: string;
  durationSec: number;
  frameRate: string;
  hasVideo: boolean;
  hasAudio: boolean;
  width: number;
  height: number;
  ready: boolean;
  kind: "take" | "projectMedia" | "local";
  info: MediaInfo;
  ptsTable?: number[];
}

export const BIN_CONTEXT_LIMITS = { assets: 100, ptsPerAsset: 4_000, ptsTotal: 12_000, label: 120 };

export function assistantBinContext(entries: readonly ResolverEntry[]): AssistantBinItem[] {
  let budget = BIN_CONTEXT_LIMITS.ptsTotal;
  return entries.slice(0, BIN_CONTEXT_LIMITS.assets).map((entry) => {
    const { record } = entry;
    const info = record.asset.media;
    const label = record.label.length > BIN_CONTEXT_LIMITS.label ? `${record.label.slice(0, BIN_CONTEXT_LIMITS.label - 1)}…` : record.label;
    const kind = record.origin.kind === "take" ? "take" : record.origin.kind === "project-media" ? "projectMedia" : "local";
    const item: AssistantBinItem = {
      id: record.assetId,
      label,
      durationSec: Math.floor(info.durationSec * 100 + 0.5) / 100,
      frameRate: `${info.frameRate.num}/${info.frameRate.den}`,
      hasVideo: info.hasVideo,
      hasAudio: info.hasAudio,
      width: info.width,
      height: info.height,
      ready: entry.availability === "ready",
      kind,
      info,
    };
    const pts = record.asset.ptsTable;
    if (info.isVfr && pts && pts.length > 0 && pts.length <= BIN_CONTEXT_LIMITS.ptsPerAsset && pts.length <= budget) {
      item.ptsTable = pts;
      budget -= pts.length;
    }
    return item;
  });
}

export interface ChatRequestInput {
  message: string;
  messages: readonly ChatMessage[];
  projectId: string;
  conversationId: string | null;
  selectedClipIds: readonly string[];
  bin: readonly ResolverEntry[];
}

export const HISTORY_LIMIT = 20;

/** The request body, members in the order the service reads them. */
export function buildChatRequest(input: ChatRequestInput): Record<string, unknown> {
  const body: Record<string, unknown> = {
    message: input.message,
    history: input.messages
      .filter((m) => m.role !== "system")
      .slice(-HISTORY_LIMIT)
      .map((m) => ({ role: m.role, content: m.content })),
    path: `/project/${input.projectId}`,
  };
  if (input.conversationId !== null) body.conversationId = input.conversationId;
  if (input.selectedClipIds.length > 0) body.selection = { resource: "sequence_clip", ids: [...input.selectedClipIds] };
  body.scope = "editor";
  const bin = assistantBinContext(input.bin);
  if (bin.length > 0) body.editor = { bin };
  return body;
}

export interface ChatMutationContext {
  projectId: string | undefined;
  activeSequenceId(): string | null;
  isDirty(): boolean;
  openSequence(id: string): Promise<void>;
  refreshSequences(): Promise<void>;
  applySelection(clipIds: string[]): void;
  scrubTo(frame: number): void;
  applyMarks(change: { inFrame?: number | null; outFrame?: number | null }): void;
}

export async function applyChatMutation(mutation: ChatMutation, context: ChatMutationContext): Promise<void> {
  if (mutation.resource !== "sequence") return;
  if (mutation.projectId && context.projectId && mutation.projectId !== context.projectId) return;
  if (mutation.op === "show") {
    const payload = isRecord(mutation.payload) ? mutation.payload : {};
    const sequenceId = payload.sequenceId;
    if (typeof sequenceId !== "string" || sequenceId === "") return;
    if (context.activeSequenceId() !== sequenceId) {
      await context.openSequence(sequenceId);
      if (context.activeSequenceId() !== sequenceId) return;
    }
    if (Array.isArray(payload.clipIds)) context.applySelection(payload.clipIds.filter((id) => typeof id === "string"));
    if (typeof payload.playhead === "number") context.scrubTo(payload.playhead);
    const marks: { inFrame?: number | null; outFrame?: number | null } = {};
    if ("inFrame" in payload && payload.inFrame !== undefined) marks.inFrame = payload.inFrame;
    if ("outFrame" in payload && payload.outFrame !== undefined) marks.outFrame = payload.outFrame;
    if ("inFrame" in marks || "outFrame" in marks) context.applyMarks(marks);
    return;
  }
  await context.refreshSequences();
  const active = context.activeSequenceId();
  if (active !== null && !context.isDirty()) await context.openSequence(active);
}
