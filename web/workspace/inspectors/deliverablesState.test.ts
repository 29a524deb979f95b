import { createRoot, createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import type { Deliverable } from "../../model";
import { createDeliverablesState } from "./deliverablesState";

function fakeStore() {
  const [preview, setPreview] = createSignal<string | null>(null);
  const [exporting, setExporting] = createSignal<object | null>(null);
  const calls: string[] = [];
  const store = {
    docVersion: () => 0,
    session: { doc: { deliverables: [], settings: { width: 1920, height: 1080 } } },
    readOnly: () => false,
    exporting,
    runOps: vi.fn(),
    previewDeliverableId: preview,
    setPreviewDeliverableId: (id: string | null) => (calls.push(`preview ${id}`), setPreview(id)),
    exportMovie: vi.fn(async (id?: string | null) => void calls.push(`store export ${id}`)),
  };
  return { store, calls, setExporting };
}

const D1 = { id: "d1", name: "Vertical" } as Deliverable;

describe("the deliverables panel's state", () => {
  it("adds a chosen format and closes the list; the blank entry keeps it open", () => {
    createRoot((dispose) => {
      const { store } = fakeStore();
      const state = createDeliverablesState(store as never, () => undefined);
      state.toggleAdding();
      state.choosePreset("");
      expect([state.adding(), store.runOps.mock.calls.length]).toEqual([true, 0]);
      state.choosePreset("frame:hd-720");
      expect(state.adding()).toBe(false);
      expect(store.runOps.mock.calls[0][0][0]).toMatchObject({ name: "add_deliverable", args: { width: 1280 } });
      dispose();
    });
  });

  it.each([
    ["a new name", "Reel", [[{ name: "rename_deliverable", args: { deliverableId: "d1", name: "Reel" } }]]],
    ["a blank answer", "", []],
    ["a cancelled prompt", null, []],
  ])("renames on %s only when there is one", (_name, answer, runs) => {
    createRoot((dispose) => {
      const { store } = fakeStore();
      const prompt = vi.fn(() => answer);
      createDeliverablesState(store as never, () => undefined, prompt).rename(D1);
      expect(prompt).toHaveBeenCalledWith("Deliverable name", "Vertical");
      expect(store.runOps.mock.calls.map((c) => c[0])).toEqual(runs);
      dispose();
    });
  });

  it("leaves a removed format's preview for the master first", () => {
    createRoot((dispose) => {
      const { store, calls } = fakeStore();
      store.setPreviewDeliverableId("d1");
      store.runOps.mockImplementation(() => calls.push("remove"));
      createDeliverablesState(store as never, () => undefined).remove(D1);
      expect(calls).toEqual(["preview d1", "preview null", "remove"]);
      dispose();
    });
  });

  it("exports the master through the host and a deliverable in the page, and is busy while either runs", () => {
    createRoot((dispose) => {
      const { store, calls, setExporting } = fakeStore();
      const [hostBusy, setHostBusy] = createSignal(false);
      const host = { run: () => calls.push("host export"), busy: hostBusy };
      const state = createDeliverablesState(store as never, () => host);
      state.exportOne();
      state.exportOne("d1");
      expect(calls).toEqual(["host export", "store export d1"]);
      expect(state.busy()).toBe(false);
      setHostBusy(true);
      expect(state.busy()).toBe(true);
      setHostBusy(false);
      setExporting({ phase: "video" });
      expect(state.busy()).toBe(true);
      dispose();
    });
  });
});
