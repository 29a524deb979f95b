import { createRoot, createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import type { Clip, Deliverable } from "../../model";
import { createTransformInspectorState, type FramingEdits } from "./transformInspectorState";

function fakeEdits() {
  return { frame: vi.fn(), opacity: vi.fn(), reset: vi.fn() } as unknown as FramingEdits &
    Record<keyof FramingEdits, ReturnType<typeof vi.fn>>;
}

describe("the transform card's state", () => {
  it("sends a slider's moves coalesced and its release as a step, scaling both axes while locked", () => {
    createRoot((dispose) => {
      const edits = fakeEdits();
      const state = createTransformInspectorState({} as never, edits);
      const clip = { id: "c1", transform: null } as unknown as Clip;
      const f = state.forClip(
        () => clip,
        () => null,
      );
      const scale = f.drag(f.scale);
      scale.onMove(2);
      state.setLockAspect(false);
      scale.onCommit(3);
      expect(edits.frame.mock.calls.map((c) => c.slice(1))).toEqual([
        [clip, { scaleX: 2, scaleY: 2 }, true],
        [clip, { scaleX: 3 }, false],
      ]);
      f.setOpacity(0.5, true);
      f.reset();
      expect(edits.opacity.mock.calls.map((c) => c.slice(1))).toEqual([["c1", 0.5, true]]);
      expect(edits.reset.mock.calls.map((c) => c.slice(1))).toEqual([["c1"]]);
      dispose();
    });
  });

  it("shows the previewed format's framing, else the clip's own", () => {
    createRoot((dispose) => {
      const state = createTransformInspectorState({} as never, fakeEdits());
      const clip = { id: "c1", transform: { scaleX: 0.5, scaleY: 0.5 } } as unknown as Clip;
      const [deliverable, setDeliverable] = createSignal<Deliverable | null>(null);
      const f = state.forClip(() => clip, deliverable);
      expect(f.transform().scaleX).toBe(0.5);
      setDeliverable({
        id: "d1",
        fit: "crop",
        overrides: { c1: { scaleX: 2, scaleY: 2 } },
        opacityOverrides: { c1: 0.25 },
      } as unknown as Deliverable);
      expect([f.transform().scaleX, f.opacity()]).toEqual([2, 0.25]);
      dispose();
    });
  });
});
