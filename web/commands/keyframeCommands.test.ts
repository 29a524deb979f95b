// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runCommandCase, type CommandCase } from "./testing/commandCase";
import { storeHarness } from "./testing/storeHarness";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("keyframes", () => {
  const KEYED = "V1: A0-48 B48-96; A1: a0-48";
  it("adds a keyframe at the playhead with the channel's value, then removes it", () => {
    const h = storeHarness(KEYED);
    h.store.applySelection(["B", "a"]);
    h.store.scrubTo(10);
    h.store.dispatch("timeline:toggle-keyframe");
    expect(h.store.session.doc.clipById("a")!.keyframes?.gainDb).toMatchObject([{ offset: 10, value: 0 }]);
    expect(h.store.session.doc.clipById("B")!.keyframes).toBeNull();
    h.store.dispatch("timeline:toggle-keyframe");
    expect(h.store.session.doc.clipById("a")!.keyframes).toBeNull();
    h.store.applySelection(["B"]);
    h.store.scrubTo(60);
    h.store.dispatch("timeline:toggle-keyframe");
    expect(h.store.session.doc.clipById("B")!.keyframes?.opacity).toMatchObject([{ offset: 12, value: 1 }]);
    expect(h.undoDepth()).toBe(3);
    expect(h.toasts()).toEqual([]);
  });

  it("steps between keyframes of the selected clips and clears them", () => {
    const h = storeHarness(KEYED);
    h.store.applySelection(["A", "B"]);
    for (const f of [5, 30, 50]) {
      h.store.scrubTo(f);
      h.store.dispatch("timeline:toggle-keyframe");
    }
    const frames: number[] = [];
    h.store.scrubTo(0);
    for (const id of ["next-keyframe", "next-keyframe", "next-keyframe", "next-keyframe", "prev-keyframe"]) {
      h.store.dispatch(`timeline:${id}`);
      frames.push(h.store.playhead());
    }
    expect(frames).toEqual([5, 30, 50, 50, 30]);
    h.store.scrubTo(5);
    h.store.dispatch("timeline:prev-keyframe");
    expect(h.toasts()).toEqual(["info: No keyframe after the playhead", "info: No keyframe before the playhead"]);
    h.store.dispatch("timeline:clear-keyframes");
    expect(h.store.session.doc.clips.every((c) => c.keyframes === null)).toBe(true);
    expect(h.undoDepth()).toBe(4);
    h.store.dispatch("timeline:clear-keyframes");
    expect(h.toasts()).toEqual(["info: Nothing animated in the selection"]);
  });

  const cases: CommandCase[] = [
    {
      name: "the playhead on a clip's exclusive end is not over it",
      timeline: KEYED,
      setup: (h) => {
        h.store.applySelection(["A"]);
        h.store.scrubTo(48);
      },
      commands: ["toggle-keyframe"],
      toasts: ["info: Park the playhead over the selected clip first"],
    },
    {
      name: "keyframes need a selected clip",
      timeline: KEYED,
      commands: ["toggle-keyframe", "clear-keyframes", "next-keyframe", "prev-keyframe"],
      toasts: Array(4).fill("info: Select a clip first — keyframes belong to a clip, not to the timeline"),
    },
  ];
  it.each(cases)("$name", (c) => void runCommandCase(c));
});
