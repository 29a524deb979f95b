// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setApiFetch } from "../../server/apiFetch";
import { AssistantPanel, NO_PROJECT_NOTICE } from "./AssistantPanel";
import { createAssistantState } from "./chatCore";

const store = {
  activeSequenceId: () => "s1",
  session: { isDirty: () => false },
  openSequence: async () => {},
  refreshSequences: async () => {},
  applySelection: () => {},
  scrubTo: () => {},
  applyMarks: () => {},
  selection: () => ({ clipIds: [], editPoints: [] }),
  bin: () => [],
} as never;

afterEach(() => {
  cleanup();
  setApiFetch((i, init) => fetch(i, init));
});

describe("AssistantPanel", () => {
  it("shows only the notice without a project", () => {
    render(() => <AssistantPanel store={store} state={createAssistantState()} />);
    expect(screen.getByTestId("assistant-panel").textContent).toBe(NO_PROJECT_NOTICE);
    expect(screen.queryAllByRole("button")).toHaveLength(0);
  });

  it("Enter sends, Shift+Enter and blank drafts do not, and keys stay in the box", async () => {
    const calls: string[] = [];
    setApiFetch(async (_input, init) => {
      calls.push(JSON.parse(init!.body as string).message);
      return Response.json({ data: { reply: "**ok** <x>", agentName: "Ed" } });
    });
    const state = createAssistantState();
    const outside = vi.fn();
    document.addEventListener("keydown", outside);
    render(() => <AssistantPanel store={store} projectId="p1" state={state} />);
    const box = screen.getByPlaceholderText("Ask the assistant…") as HTMLTextAreaElement;
    const sendButton = screen.getByRole("button", { name: "Send" }) as HTMLButtonElement;
    fireEvent.input(box, { target: { value: "  \n " } });
    expect(sendButton.disabled).toBe(true);
    const blankEnter = fireEvent.keyDown(box, { key: "Enter" });
    expect(blankEnter).toBe(false);
    fireEvent.input(box, { target: { value: "list the clips" } });
    expect(fireEvent.keyDown(box, { key: "Enter", shiftKey: true })).toBe(true);
    expect(calls).toEqual([]);
    fireEvent.keyDown(box, { key: "Enter" });
    await vi.waitFor(() => expect(state.sending()).toBe(false));
    expect(calls).toEqual(["list the clips"]);
    expect(outside).not.toHaveBeenCalled();
    document.removeEventListener("keydown", outside);
    const answer = document.querySelector('[data-role="assistant"]')!;
    expect(answer.querySelector(".chat-md")!.innerHTML).toBe("<p><strong>ok</strong> &lt;x&gt;</p>");
    expect(answer.textContent).toContain("via Ed");
    expect(box.value).toBe("");
  });
});
