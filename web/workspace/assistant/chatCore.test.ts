import { describe, expect, it, vi } from "vitest";
import { createRoot } from "solid-js";
import type { ResolverEntry } from "../../store/ports";
import {
  applyChatMutation,
  assistantBinContext,
  buildChatRequest,
  createAssistantState,
  ndjsonLineSplitter,
  readAgentEvent,
  type AgentTurn,
  type ChatMessage,
  type ChatMutationContext,
} from "./chatCore";
import {
  deleteConversation,
  loadConversations,
  NO_ANSWER,
  openConversation,
  sendAssistantMessage,
  startNewChat,
  type ChatDeps,
} from "./chatSession";

function entry(
  id: string,
  over: { label?: string; durationSec?: number; isVfr?: boolean; pts?: number[] | null; kind?: string } = {},
): ResolverEntry {
  const media = {
    durationSec: over.durationSec ?? 2,
    hasVideo: true,
    hasAudio: false,
    width: 640,
    height: 360,
    frameRate: { num: 30000, den: 1001 },
    isVfr: over.isVfr ?? false,
    nbFrames: null,
  };
  const origin =
    over.kind === "take"
      ? { kind: "take", takeId: "t" }
      : over.kind === "pm"
        ? { kind: "project-media", mediaId: "m" }
        : { kind: "local-file", name: "f" };
  return {
    record: {
      assetId: id,
      origin,
      fingerprint: { v: 1, bytes: 1, headHash: "", tailHash: "" },
      asset: { media, ptsTable: over.pts ?? null, rotation: 0 },
      label: over.label ?? id,
    },
    availability: "ready",
    bytes: null,
  } as unknown as ResolverEntry;
}

describe("ndjsonLineSplitter", () => {
  it("joins lines and multi-byte characters split across chunks, and keeps going past bad lines", () => {
    const got: unknown[] = [];
    const s = ndjsonLineSplitter((v) => {
      if ((v as { boom?: boolean }).boom) throw new Error("x");
      got.push(v);
    });
    const bytes = new TextEncoder().encode('{"a":"é✓"}\r\nnot json\n{"boom":true}\n\n{"b":');
    const decoder = new TextDecoder();
    // split inside the two-byte é and inside the three-byte ✓
    for (const [from, to] of [
      [0, 7],
      [7, 10],
      [10, bytes.length],
    ])
      s.push(decoder.decode(bytes.slice(from, to), { stream: true }));
    s.push("2}");
    expect(got).toEqual([{ a: "é✓" }]);
    s.end();
    expect(got).toEqual([{ a: "é✓" }, { b: 2 }]);
  });
});

describe("readAgentEvent", () => {
  it("collects steps and the agent name, and reads a final", () => {
    const turn: AgentTurn = { activity: [] };
    expect(readAgentEvent(null, turn)).toEqual({});
    expect(readAgentEvent({ type: "tool" }, turn)).toEqual({});
    const mutation = { resource: "sequence", op: "add" };
    expect(readAgentEvent({ type: "tool", label: "a", mutation }, turn)).toEqual({ mutation });
    readAgentEvent({ type: "tool", label: "b", ok: false }, turn);
    readAgentEvent({ type: "agent", name: "Editor" }, turn);
    readAgentEvent({ type: "agent", name: 3 }, turn);
    expect(turn).toEqual({
      activity: [
        { label: "a", ok: true },
        { label: "b", ok: false },
      ],
      agentName: "Editor",
    });
    expect(readAgentEvent({ type: "final", reply: 5, conversationId: "c1", error: "yes" }, turn).final).toEqual({
      reply: "",
      conversationId: "c1",
      agentName: "Editor",
      errored: false,
    });
    expect(readAgentEvent({ type: "final", reply: "no", agentName: "Other", error: true }, turn).final).toEqual({
      reply: "no",
      agentName: "Other",
      errored: true,
    });
  });
});

describe("assistantBinContext", () => {
  it("cuts long labels, rounds durations and maps origins", () => {
    const long = "x".repeat(121);
    const items = assistantBinContext([
      entry("a", { label: long, durationSec: 1.125, kind: "take" }),
      entry("b", { label: "y".repeat(120), durationSec: 1.124, kind: "pm" }),
    ]);
    expect(items[0].label).toBe(`${"x".repeat(119)}…`);
    expect(items[1].label).toBe("y".repeat(120));
    expect(items.map((i) => [i.durationSec, i.kind, i.frameRate])).toEqual([
      [1.13, "take", "30000/1001"],
      [1.12, "projectMedia", "30000/1001"],
    ]);
    expect(Object.keys(items[0])).toEqual([
      "id",
      "label",
      "durationSec",
      "frameRate",
      "hasVideo",
      "hasAudio",
      "width",
      "height",
      "ready",
      "kind",
      "info",
    ]);
  });

  it("spends the table budget greedily and never sends oversized or constant-rate tables", () => {
    const t = (n: number) => Array.from({ length: n }, (_, i) => i / 30);
    const items = assistantBinContext([
      entry("big", { isVfr: true, pts: t(4001) }),
      entry("cfr", { isVfr: false, pts: t(10) }),
      entry("v1", { isVfr: true, pts: t(4000) }),
      entry("v2", { isVfr: true, pts: t(4000) }),
      entry("v3", { isVfr: true, pts: t(4000) }),
      entry("v4", { isVfr: true, pts: t(4000) }),
      ...Array.from({ length: 200 }, (_, i) => entry(`n${i}`)),
    ]);
    expect(items).toHaveLength(100);
    expect(items.slice(0, 6).map((i) => i.ptsTable?.length ?? 0)).toEqual([0, 0, 4000, 4000, 4000, 0]);
  });
});

describe("buildChatRequest", () => {
  const msg = (i: number, role: ChatMessage["role"]): ChatMessage => ({ id: `m${i}`, role, content: `c${i}` });
  it("keeps member order and leaves out empty members", () => {
    const body = buildChatRequest({
      message: "hi",
      messages: [msg(0, "user")],
      projectId: "p1",
      conversationId: null,
      selectedClipIds: [],
      bin: [],
    });
    expect(JSON.stringify(body)).toBe('{"message":"hi","history":[{"role":"user","content":"c0"}],"path":"/project/p1","scope":"editor"}');
    const full = buildChatRequest({
      message: "hi",
      messages: [msg(0, "user")],
      projectId: "p1",
      conversationId: "c",
      selectedClipIds: ["k2", "k1"],
      bin: [entry("a")],
    });
    expect(Object.keys(full)).toEqual(["message", "history", "path", "conversationId", "selection", "scope", "editor"]);
    expect(full.selection).toEqual({ resource: "sequence_clip", ids: ["k2", "k1"] });
  });
  it("sends the last 20 non-system messages", () => {
    const messages = Array.from({ length: 51 }, (_, i) => msg(i, i % 5 === 0 ? "system" : i % 2 ? "assistant" : "user"));
    const history = buildChatRequest({ message: "x", messages, projectId: "p", conversationId: null, selectedClipIds: [], bin: [] })
      .history as { content: string }[];
    expect(history).toHaveLength(20);
    expect(history.at(-1)!.content).toBe("c49");
    expect(history.some((h) => h.content === "c45")).toBe(false);
  });
});

function fakeContext(over: Partial<ChatMutationContext> = {}) {
  let active: string | null = "s1";
  const calls: string[] = [];
  const ctx: ChatMutationContext = {
    projectId: "p1",
    activeSequenceId: () => active,
    isDirty: () => false,
    openSequence: async (id) => {
      calls.push(`open:${id}`);
      if (id !== "broken") active = id;
    },
    refreshSequences: async () => void calls.push("refresh"),
    applySelection: (ids) => void calls.push(`select:${ids.join(",")}`),
    scrubTo: (f) => void calls.push(`scrub:${f}`),
    applyMarks: (m) => void calls.push(`marks:${JSON.stringify(m)}`),
    ...over,
  };
  return { ctx, calls };
}

describe("applyChatMutation", () => {
  it.each([
    [
      "show on the open sequence",
      { resource: "sequence", op: "show", payload: { sequenceId: "s1", clipIds: ["c1"], playhead: 12, inFrame: 3 } },
      ["select:c1", "scrub:12", 'marks:{"inFrame":3}'],
    ],
    [
      "show opens another sequence first",
      { resource: "sequence", op: "show", payload: { sequenceId: "s2", outFrame: null } },
      ["open:s2", 'marks:{"outFrame":null}'],
    ],
    [
      "show of a sequence that cannot open",
      { resource: "sequence", op: "show", payload: { sequenceId: "broken", clipIds: ["c1"] } },
      ["open:broken"],
    ],
    ["show without a sequence", { resource: "sequence", op: "show", payload: {} }, []],
    ["another project", { resource: "sequence", projectId: "p2", op: "edit" }, []],
    ["another resource", { resource: "bin", op: "edit" }, []],
    ["an edit without project", { resource: "sequence", op: "edit" }, ["refresh", "open:s1"]],
  ])("%s", async (_name, mutation, expected) => {
    const { ctx, calls } = fakeContext();
    await applyChatMutation(mutation, ctx);
    expect(calls).toEqual(expected);
  });
  it("does not reload a sequence with unsaved edits", async () => {
    const { ctx, calls } = fakeContext({ isDirty: () => true });
    await applyChatMutation({ resource: "sequence", projectId: "p1", op: "update" }, ctx);
    expect(calls).toEqual(["refresh"]);
  });
});

function streamResponse(lines: string[], hold?: Promise<void>): Response {
  const enc = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    async start(c) {
      for (const [i, l] of lines.entries()) {
        if (i === lines.length - 1 && hold) await hold;
        c.enqueue(enc.encode(l));
      }
      c.close();
    },
  });
  return new Response(body, { status: 200, headers: { "Content-Type": "application/x-ndjson" } });
}

function deps(fetch: ChatDeps["fetch"], ctx = fakeContext()) {
  return {
    projectId: "p1",
    selectedClipIds: () => [],
    bin: () => [],
    mutationContext: ctx.ctx,
    fetch: vi.fn(fetch),
    reportError: vi.fn(),
    showToast: vi.fn(),
  };
}

describe("sendAssistantMessage", () => {
  it("reads a stream: live steps, mutations, final with activity", async () => {
    await createRoot(async (dispose) => {
      const s = createAssistantState();
      const ctx = fakeContext();
      const live: number[] = [];
      const d = deps(
        async () =>
          streamResponse([
            '{"type":"agent","name":"Ed"}\n{"type":"tool","label":"Add marker","mutation":{"resource":"sequence","op":"ops"}}\n',
            '{"type":"final","reply":"Done","conversationId":"cv1"}',
          ]),
        ctx,
      );
      s.setDraft("  add a marker  ");
      const p = sendAssistantMessage(s, d);
      expect(s.sending()).toBe(true);
      await p;
      live.push(s.liveActivity().length);
      expect(JSON.parse(d.fetch.mock.calls[0][1]!.body as string).message).toBe("add a marker");
      expect(s.messages().map(({ id: _id, ...m }) => m)).toEqual([
        { role: "user", content: "add a marker" },
        { role: "assistant", content: "Done", activity: [{ label: "Add marker", ok: true }], agentName: "Ed" },
      ]);
      expect(s.messages()[0].id).toMatch(/^am-\d+-\d+$/);
      expect(s.conversationId()).toBe("cv1");
      expect([s.sending(), s.draft(), live[0]]).toEqual([false, "", 0]);
      expect(ctx.calls).toEqual(["refresh", "open:s1"]);
      dispose();
    });
  });

  it("reports a failed status and keeps the user's message; ignores blank drafts", async () => {
    await createRoot(async (dispose) => {
      const s = createAssistantState();
      const d = deps(async () => new Response("nope", { status: 502 }));
      s.setDraft("   ");
      await sendAssistantMessage(s, d);
      expect(d.fetch).not.toHaveBeenCalled();
      s.setDraft("hi");
      await sendAssistantMessage(s, d);
      expect(s.messages().map((m) => [m.role, m.content])).toEqual([
        ["user", "hi"],
        ["system", NO_ANSWER],
      ]);
      expect((d.reportError.mock.calls[0][0] as Error).message).toBe("HTTP 502");
      expect(d.reportError.mock.calls[0][1]).toEqual({ operation: "AssistantPanel.send" });
      dispose();
    });
  });

  it("a plain JSON answer without reply shows an ellipsis", async () => {
    await createRoot(async (dispose) => {
      const s = createAssistantState();
      s.setDraft("hi");
      await sendAssistantMessage(
        s,
        deps(async () => Response.json({ data: { conversationId: "c9" } })),
      );
      expect(s.messages()[1]).toMatchObject({ role: "assistant", content: "…" });
      expect(s.conversationId()).toBe("c9");
      dispose();
    });
  });

  it("New chat while streaming keeps the old answer, its live steps and its waiting out of the new chat", async () => {
    await createRoot(async (dispose) => {
      const s = createAssistantState();
      const ctx = fakeContext();
      let releaseOld!: () => void;
      const holdOld = new Promise<void>((r) => (releaseOld = r));
      s.setDraft("hi");
      const old = sendAssistantMessage(
        s,
        deps(
          async () =>
            streamResponse(
              [
                '{"type":"tool","label":"early"}\n',
                '{"type":"tool","label":"late","mutation":{"resource":"sequence","op":"ops"}}\n{"type":"final","reply":"old","conversationId":"old"}\n',
              ],
              holdOld,
            ),
          ctx,
        ),
      );
      await vi.waitFor(() => expect(s.liveActivity()).toEqual([{ label: "early", ok: true }]));
      startNewChat(s);
      expect([s.sending(), s.liveActivity(), s.messages()]).toEqual([false, [], []]);

      // The new chat can ask at once; the old stream's end leaves its waiting alone.
      let releaseNew!: () => void;
      const holdNew = new Promise<void>((r) => (releaseNew = r));
      s.setDraft("again");
      const next = sendAssistantMessage(
        s,
        deps(async () => streamResponse(['{"type":"tool","label":"mine"}\n', '{"type":"final","reply":"new"}\n'], holdNew)),
      );
      await vi.waitFor(() => expect(s.liveActivity()).toEqual([{ label: "mine", ok: true }]));
      releaseOld();
      await old;
      expect([s.sending(), s.liveActivity(), s.conversationId()]).toEqual([true, [{ label: "mine", ok: true }], null]);
      expect(s.messages().map((m) => m.content)).toEqual(["again"]);
      // What the old answer changed on the service still reaches the editor.
      await vi.waitFor(() => expect(ctx.calls).toEqual(["refresh", "open:s1"]));
      releaseNew();
      await next;
      expect(s.messages().map((m) => m.content)).toEqual(["again", "new"]);
      expect([s.sending(), s.liveActivity()]).toEqual([false, []]);
      dispose();
    });
  });
});

describe("deleteConversation", () => {
  it("keeps the row unless the service confirmed, and clears the chat shown", async () => {
    await createRoot(async (dispose) => {
      const s = createAssistantState();
      s.setConversationId("c1");
      s.setMessages([{ id: "1", role: "user", content: "x" }]);
      const refused = deps(async () => new Response("", { status: 500 }));
      expect(await deleteConversation("c1", s, refused)).toBe(false);
      expect(refused.showToast).toHaveBeenCalledWith("Could not delete the conversation");
      expect(
        await deleteConversation(
          "c2",
          s,
          deps(async () => new Response(null, { status: 204 })),
        ),
      ).toBe(true);
      expect(s.messages()).toHaveLength(1);
      expect(
        await deleteConversation(
          "c1",
          s,
          deps(async () => new Response(null, { status: 204 })),
        ),
      ).toBe(true);
      expect([s.messages(), s.conversationId()]).toEqual([[], null]);
      const offline = deps(async () => Promise.reject(new Error("down")));
      expect(await deleteConversation("c3", s, offline)).toBe(false);
      expect(offline.reportError.mock.calls[0][1]).toEqual({ operation: "AssistantPanel.deleteConvo" });
      dispose();
    });
  });
});

describe("conversation requests", () => {
  it("percent-encode the ids they put in the query", async () => {
    await createRoot(async (dispose) => {
      const s = createAssistantState();
      const d = deps(async () => new Response(JSON.stringify({ data: [] }), { status: 200 }));
      await loadConversations("p/1&x=2", d);
      await openConversation("c#1?", s, d);
      await deleteConversation("c 1", s, d);
      expect(d.fetch.mock.calls.map((c) => c[0])).toEqual([
        "/api/chat-conversation?projectId=p%2F1%26x%3D2",
        "/api/chat-conversation?id=c%231%3F",
        "/api/chat-conversation?id=c%201",
      ]);
      dispose();
    });
  });
});
