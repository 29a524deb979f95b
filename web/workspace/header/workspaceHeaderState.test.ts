import { createRoot, createSignal } from "solid-js";
import { describe, expect, it } from "vitest";
import { createWorkspaceHeaderState } from "./workspaceHeaderState";

function fakeStore() {
  const [docVersion, setDocVersion] = createSignal(0);
  const session = { canUndo: false, canRedo: false, doc: { durationFrames: () => 0 } };
  const [exporting, setExporting] = createSignal<{ phase: "video"; frame: number; totalFrames: number; label: string } | null>(null);
  return { docVersion, setDocVersion, session, exporting, setExporting };
}

describe("the header's state", () => {
  it("reads undo, redo and frames again when the document changes", () => {
    createRoot((dispose) => {
      const store = fakeStore();
      const prefs = () => ({ showIcons: true, showLabels: true, showKeys: true, hidden: [] });
      const state = createWorkspaceHeaderState(store as never, prefs, () => undefined);
      expect([state.canUndo(), state.canRedo(), state.hasFrames()]).toEqual([false, false, false]);
      store.session.canUndo = true;
      store.session.doc = { durationFrames: () => 24 };
      store.setDocVersion(1);
      expect([state.canUndo(), state.canRedo(), state.hasFrames()]).toEqual([true, false, true]);
      expect(state.toolPrefs()).toEqual(prefs());
      expect(state.compact()).toBe(0);
      dispose();
    });
  });

  it("follows the running export and the host's render", () => {
    createRoot((dispose) => {
      const store = fakeStore();
      const [busy, setBusy] = createSignal(false);
      const [host, setHost] = createSignal<{ busy: () => boolean } | undefined>(undefined);
      const state = createWorkspaceHeaderState(
        store as never,
        () => ({ showIcons: true, showLabels: true, showKeys: true, hidden: [] }),
        host as never,
      );
      expect(state.hostBusy()).toBe(false);
      setHost({ busy });
      setBusy(true);
      expect(state.hostBusy()).toBe(true);
      store.setExporting({ phase: "video", frame: 1, totalFrames: 2, label: "Master" });
      expect(state.exporting()?.frame).toBe(1);
      dispose();
    });
  });
});
