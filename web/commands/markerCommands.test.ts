// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { storeHarness } from "./testing/storeHarness";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("markers", () => {
  it("adds, steps to, edits and deletes markers at the playhead", () => {
    const h = storeHarness("V1: A0-96; A1:");
    const d = (id: string) => h.store.dispatch(`timeline:${id}`);
    for (const f of [40, 10, 70]) {
      h.store.scrubTo(f);
      d("add-marker");
    }
    h.store.scrubTo(0);
    const frames: number[] = [];
    for (const id of ["next-marker", "next-marker", "next-marker", "next-marker", "prev-marker", "prev-marker"]) {
      d(id);
      frames.push(h.store.playhead());
    }
    expect(frames).toEqual([10, 40, 70, 70, 40, 10]);
    d("edit-marker");
    const m10 = h.store.session.doc.markers.find((m) => m.frame === 10)!;
    expect(h.store.editingMarkerId()).toBe(m10.id);
    d("delete-marker");
    expect(h.store.session.doc.markers.map((m) => m.frame).sort()).toEqual([40, 70]);
    d("delete-marker");
    d("edit-marker");
    expect(h.toasts()).toEqual(["info: No marker at the playhead", "info: No marker at the playhead"]);
    d("clear-markers");
    expect(h.store.session.doc.markers).toEqual([]);
    d("clear-markers");
    expect(h.toasts()).toEqual(["info: the sequence has no markers"]);
    expect(h.undoDepth()).toBe(5);
  });
});
