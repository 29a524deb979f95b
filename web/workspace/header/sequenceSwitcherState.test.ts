import { createRoot, createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createSequenceSwitcherState, type SwitcherLink } from "./sequenceSwitcherState";

function fakeStore(dirty = false) {
  const [active, setActive] = createSignal<string | null>("s1");
  const calls: string[] = [];
  return {
    calls,
    setActive,
    sequences: () => [
      { id: "s1", name: "Cut 1" },
      { id: "s2", name: "Cut 2" },
    ],
    activeSequenceId: active,
    readOnly: () => false,
    session: { isDirty: () => dirty },
    refreshSequences: async () => void calls.push("refresh"),
    openSequence: async (id: string) => void calls.push(`open ${id}`),
    renameSequence: async (id: string, name: string) => void calls.push(`rename ${id} ${name}`),
    createSequence: async () => void calls.push("create"),
  };
}

function fakeLink(answer: unknown = { data: [{ id: "r1", revision: 2, createdAt: "" }] }) {
  const toasts: string[] = [];
  const link: SwitcherLink = {
    fetch: vi.fn(async () => new Response(JSON.stringify(answer))),
    request: vi.fn(async () => ({})) as never,
    toast: (message: string) => void toasts.push(message),
  };
  return { link, toasts };
}

const run = (body: (dispose: () => void) => Promise<void>) => createRoot((dispose) => body(dispose));

describe("the sequence menu's state", () => {
  it("opens another sequence and closes; choosing the open one only closes", async () => {
    await run(async (dispose) => {
      const store = fakeStore();
      const state = createSequenceSwitcherState(store as never, fakeLink().link);
      state.toggleMenu();
      state.choose("s1");
      expect([state.open(), store.calls]).toEqual([false, []]);
      state.toggleMenu();
      state.choose("s2");
      expect([state.open(), store.calls]).toEqual([false, ["open s2"]]);
      dispose();
    });
  });

  it("renames once on the first finish, and not after Escape or with the same name", async () => {
    await run(async (dispose) => {
      const store = fakeStore();
      const state = createSequenceSwitcherState(store as never, fakeLink().link);
      state.startRename();
      state.finishRename("Cut 1");
      state.startRename();
      state.cancelRename();
      state.finishRename("Ignored");
      state.startRename();
      state.finishRename("Final");
      state.finishRename("Twice");
      expect(store.calls).toEqual(["rename s1 Final"]);
      dispose();
    });
  });

  it("lists a sequence's checkpoints and restores one, reopening the active sequence", async () => {
    await run(async (dispose) => {
      const store = fakeStore();
      const { link, toasts } = fakeLink();
      const state = createSequenceSwitcherState(store as never, link);
      await state.showCheckpoints("s1");
      expect(state.checkpoints().map((c) => c.id)).toEqual(["r1"]);
      await state.restore(state.checkpoints()[0]);
      expect(link.request).toHaveBeenCalledWith(expect.objectContaining({ method: "PUT", body: { revisionId: "r1" } }));
      expect(store.calls).toEqual(["refresh", "open s1"]);
      expect([toasts, state.shownId()]).toEqual([["Checkpoint restored"], null]);
      dispose();
    });
  });

  it("keeps an unsaved active sequence from being restored over", async () => {
    await run(async (dispose) => {
      const store = fakeStore(true);
      const { link, toasts } = fakeLink();
      const state = createSequenceSwitcherState(store as never, link);
      await state.showCheckpoints("s1");
      await state.restore(state.checkpoints()[0]);
      expect(link.request).not.toHaveBeenCalled();
      expect(toasts).toEqual(["Save this sequence before restoring a checkpoint — it has unsaved changes"]);
      dispose();
    });
  });

  it("keeps the list of the sequence asked for last", async () => {
    await run(async (dispose) => {
      const { link } = fakeLink();
      const state = createSequenceSwitcherState(fakeStore() as never, link);
      const first = state.showCheckpoints("s1");
      const second = state.showCheckpoints("s2");
      await Promise.all([first, second]);
      expect(state.shownId()).toBe("s2");
      expect(state.checkpoints()).toHaveLength(1);
      dispose();
    });
  });
});
