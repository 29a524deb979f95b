import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createAssistantPanelState } from "./assistantPanelState";
import { createAssistantState } from "./chatCore";

const ROWS = [
  { id: "c1", title: "Trims", updatedAt: "2026-01-01T00:00:00Z" },
  { id: "c2", title: "", updatedAt: "2026-01-02T00:00:00Z" },
];

function fakeLink(deleteStatus = 200) {
  const fetch = vi.fn(async (_url: string, init?: RequestInit) =>
    init?.method === "DELETE" ? new Response("{}", { status: deleteStatus }) : new Response(JSON.stringify({ data: ROWS })),
  );
  return { fetch, reportError: vi.fn(), showToast: vi.fn() };
}

const settled = () => new Promise((r) => setTimeout(r, 0));

describe("the assistant panel's state", () => {
  it("lists the project's conversations when the history opens and drops a deleted one", async () => {
    const link = fakeLink();
    const state = createAssistantState();
    const { panel, dispose } = createRoot((dispose) => ({
      panel: createAssistantPanelState({ store: {} as never, projectId: "p1", state }, link as never),
      dispose,
    }));
    await settled();
    expect(link.fetch).not.toHaveBeenCalled();
    state.setShowHistory(true);
    await vi.waitFor(() => expect(panel.conversations()).toHaveLength(2));
    expect(link.fetch.mock.calls[0][0]).toBe("/api/chat-conversation?projectId=p1");
    await panel.remove("c1");
    expect(panel.conversations().map((r) => r.id)).toEqual(["c2"]);
    dispose();
  });

  it("keeps a conversation the service would not delete, and says so", async () => {
    const link = fakeLink(500);
    const state = createAssistantState();
    const { panel, dispose } = createRoot((dispose) => ({
      panel: createAssistantPanelState({ store: {} as never, projectId: "p1", state }, link as never),
      dispose,
    }));
    state.setShowHistory(true);
    await vi.waitFor(() => expect(panel.conversations()).toHaveLength(2));
    await panel.remove("c1");
    expect(panel.conversations()).toHaveLength(2);
    expect(link.showToast).toHaveBeenCalledWith("Could not delete the conversation");
    dispose();
  });

  it("sends on Enter and keeps Shift+Enter for a new line, the keys never reaching the editor", () => {
    const state = createAssistantState();
    const { panel, dispose } = createRoot((dispose) => ({
      panel: createAssistantPanelState({ store: {} as never, state }, fakeLink() as never),
      dispose,
    }));
    const key = (init: { key: string; shiftKey: boolean }) => ({ ...init, stopPropagation: vi.fn(), preventDefault: vi.fn() });
    const newline = key({ key: "Enter", shiftKey: true });
    panel.onKeyDown(newline as never);
    expect([newline.stopPropagation.mock.calls.length, newline.preventDefault.mock.calls.length]).toEqual([1, 0]);
    const enter = key({ key: "Enter", shiftKey: false });
    panel.onKeyDown(enter as never);
    expect(enter.preventDefault).toHaveBeenCalledTimes(1);
    dispose();
  });
});
