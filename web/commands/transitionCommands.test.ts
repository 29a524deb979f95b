// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SequenceDoc } from "../model";
import { parseTimeline } from "../ops/testing/notation";
import { storeInternals } from "../store/store";
import { runCommandCase, type CommandCase } from "./testing/commandCase";
import { storeHarness } from "./testing/storeHarness";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const transitionsOf = (h: { store: { session: { doc: SequenceDoc } } }) =>
  h.store.session.doc.transitions.map((t) => `${t.trackId}@${t.editFrame}:${t.kind}:${t.durFrames}`);

describe("adding transitions", () => {
  const AV = "V1: A0-48 B48-96@100; A1: a0-48 b48-96@100";
  const cases: (CommandCase & { transitions: string[] })[] = [
    {
      name: "Add Transition at the nearest cut puts a dissolve and a crossfade of one second",
      timeline: AV,
      setup: (h) => h.store.scrubTo(52),
      commands: ["add-transition"],
      after: "V1: A0-48 B48-96@100 %na@48; A1: a0-48 b48-96@100 %nb@48",
      transitions: ["V1@48:cross-dissolve:24", "A1@48:audio-crossfade:24"],
      selection: { clipIds: [], editPoints: [{ trackId: "V1", frame: 48 }] },
    },
    {
      name: "Add Video Transition picks the nearer cut, the earlier on a tie",
      timeline: "V1: A0-40 B40-80@100 C80-120@100; A1: a0-120",
      setup: (h) => h.store.scrubTo(60),
      commands: ["add-video-transition"],
      after: "V1: A0-40 B40-80@100 C80-120@100 %na@40; A1: a0-120",
      transitions: ["V1@40:cross-dissolve:24"],
    },
    {
      name: "Add Audio Transition anchors on the selected clip's track",
      timeline: AV,
      setup: (h) => {
        h.store.applySelection(["b"]);
        h.store.scrubTo(40);
      },
      commands: ["add-audio-transition"],
      after: "V1: A0-48 B48-96@100; A1: a0-48 b48-96@100 %na@48",
      transitions: ["A1@48:audio-crossfade:24"],
      selection: { clipIds: [], editPoints: [{ trackId: "A1", frame: 48 }] },
    },
    {
      name: "a selected edit point gives the cut",
      timeline: "V1: A0-20 B20-48@100 C48-96@100; A1:",
      setup: (h) => {
        h.store.applySelection([], [{ trackId: "V1", frame: 48 }]);
        h.store.scrubTo(20);
      },
      commands: ["add-transition"],
      after: "V1: A0-20 B20-48@100 C48-96@100 %na@48; A1:",
      transitions: ["V1@48:cross-dissolve:24"],
    },
    {
      name: "short material clamps the length and says so",
      timeline: "V1: A0-48 B48-51@100; A1:",
      setup: (h) => h.store.scrubTo(48),
      commands: ["add-video-transition"],
      after: "V1: A0-48 B48-51@100 %na@48; A1:",
      transitions: ["V1@48:cross-dissolve:6"],
      toasts: ["info: Transition added at 6 frames — the clips aren't long enough for more"],
    },
    {
      name: "no cut of that kind to anchor on",
      timeline: "V1!: A0-48 B48-96; A1: a0-96",
      setup: (h) => h.store.scrubTo(48),
      commands: ["add-video-transition", "add-audio-transition", "add-transition"],
      transitions: [],
      toasts: ["info: No video cut at the playhead", "info: No audio cut at the playhead", "info: No cut at the playhead"],
    },
    {
      name: "no clip on the anchor track does nothing",
      timeline: "V1:; A1: a0-48 b48-96",
      commands: ["add-transition"],
      transitions: [],
    },
    {
      name: "a refused transition shows the operation's message",
      timeline: "V1: A0-48 B48-96 %x@48; A1:",
      setup: (h) => h.store.scrubTo(50),
      commands: ["add-transition"],
      transitions: ["V1@48:cross-dissolve:4"],
      toasts: ["error: edit point at 48 already has a transition"],
    },
  ];
  it.each(cases)("$name", (c) => {
    const h = runCommandCase(c);
    expect(transitionsOf(h)).toEqual(c.transitions);
  });

  it.each([
    [{ num: 24000, den: 1001 }, 24],
    [{ num: 30, den: 1 }, 30],
    [{ num: 1, den: 1 }, 2],
  ])("asks for max(2, round(rate × 1 s)) frames at %o", (frameRate, frames) => {
    const h = storeHarness("V1:; A1:");
    const doc = parseTimeline("V1: A0-48 B48-96@100; A1:");
    h.store.session.loadDoc(new SequenceDoc({ ...doc, settings: { ...doc.settings, frameRate }, idFactory: doc.newId }));
    storeInternals(h.store).documentChanged();
    const ops: unknown[] = [];
    const runOps = h.store.runOps;
    h.store.runOps = (batch) => {
      ops.push(...batch);
      return runOps(batch);
    };
    h.store.scrubTo(48);
    h.store.dispatch("timeline:add-video-transition");
    expect(ops).toEqual([{ name: "add_transition", args: { trackId: "V1", frame: 48, kind: "cross-dissolve", durFrames: frames } }]);
  });
});
