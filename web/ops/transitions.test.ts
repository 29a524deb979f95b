import { describe, expect, it } from "vitest";
import { expectOpCase, type OpCase } from "./testing/opCase";
import { parseTimeline } from "./testing/notation";
import { fadeCurve, transitionRoom } from "./transitions";

const add = (trackId: string, frame: number, durFrames: number, more: object = {}) => ({
  name: "add_transition",
  args: { trackId, frame, kind: trackId.startsWith("A") ? "audio-crossfade" : "cross-dissolve", durFrames, ...more },
});
const op = (name: string, args: object) => ({ name, args });

interface TransitionCase extends OpCase {
  /** [durFrames, alignment, fadeShape] of the one transition afterwards. */
  stored?: [number, string, string];
}

function check(c: TransitionCase) {
  const run = expectOpCase(c);
  if (c.stored) {
    expect(run.doc.transitions).toHaveLength(1);
    const t = run.doc.transitions[0];
    expect([t.durFrames, t.alignment, t.fadeShape]).toEqual(c.stored);
  }
}

describe("transitionRoom", () => {
  const doc = parseTimeline("V1: A0-10 B10-50 C60-61");
  it.each([
    [10, "center", 20],
    [10, "start", 40],
    [10, "end", 10],
    [0, "start", 10],
    [0, "end", 10],
    [50, "start", 40],
    [50, "center", 80],
    [61, "end", 1],
    [60, "center", 2],
    [30, "center", 0],
  ] as const)("at %i, %s: %i", (frame, alignment, room) => {
    expect(transitionRoom(doc, { trackId: "V1", frame }, alignment)).toBe(room);
  });
});

describe("fadeCurve", () => {
  it.each([
    ["equal-power", "in", 0.5, Math.SQRT1_2],
    ["linear", "out", 0.25, 0.75],
    ["exponential", "in", 2, 1],
    ["exponential", "in", 0.5, 0.25],
    ["linear", "in", NaN, 0],
    ["linear", "out", Infinity, 1],
    ["other", "in", 1 / 3, 0.5],
  ] as const)("%s %s at %f", (shape, direction, t, gain) => {
    expect(fadeCurve(shape, direction, t)).toBeCloseTo(gain, 12);
  });
});

describe("add_transition", () => {
  const cases: TransitionCase[] = [
    {
      name: "30 centred between 10 and 40 frames is clamped to 20",
      doc: "V1: A0-10 B10-50",
      ops: add("V1", 10, 30),
      changed: ["na"],
      stored: [20, "center", "equal-power"],
    },
    {
      name: "start-aligned at a head with nothing before takes up to the incoming clip",
      doc: "V1: A0-40",
      ops: add("V1", 0, 100, { alignment: "start" }),
      stored: [40, "start", "equal-power"],
    },
    {
      name: "a shorter request is kept, with its fade shape",
      doc: "A1: a0-40 b40-80",
      ops: add("A1", 40, 12, { fadeShape: "linear" }),
      stored: [12, "center", "linear"],
    },
    {
      name: "end-aligned at frame 1: the zone would begin before 0",
      doc: "V1: A0-1 B1-40",
      ops: add("V1", 1, 10, { alignment: "end" }),
      fail: ["ZERO_LENGTH", "no room for a end-aligned transition at frame 1"],
    },
    {
      name: "a 1-frame clip leaves 2 frames centred",
      doc: "V1: A0-20 B20-21",
      ops: add("V1", 20, 30),
      stored: [2, "center", "equal-power"],
    },
    {
      name: "audio crossfade on a video track",
      doc: "V1: A0-10 B10-20",
      ops: { name: "add_transition", args: { trackId: "V1", frame: 10, kind: "audio-crossfade", durFrames: 4 } },
      fail: ["TRACK_KIND_MISMATCH", "video edit points take cross-dissolve"],
    },
    {
      name: "cross-dissolve on an audio track",
      doc: "A1: a0-10 b10-20",
      ops: { name: "add_transition", args: { trackId: "A1", frame: 10, kind: "cross-dissolve", durFrames: 4 } },
      fail: ["TRACK_KIND_MISMATCH", "audio edit points take audio-crossfade"],
    },
    {
      name: "second transition at the same cut",
      doc: "V1: A0-10 B10-20 %X@10",
      ops: add("V1", 10, 4),
      fail: ["BAD_ARGS", "edit point at 10 already has a transition"],
    },
    {
      name: "inside a clip",
      doc: "V1: A0-20",
      ops: add("V1", 5, 4),
      fail: ["NOT_ADJACENT", "no edit point at frame 5 on track V1"],
    },
    { name: "locked track", doc: "V1!: A0-10 B10-20", ops: add("V1", 10, 4), fail: ["LOCKED_TRACK", "track V1 is locked"] },
    { name: "missing track", doc: "V1: A0-10", ops: add("V9", 10, 4), fail: ["NOT_FOUND", "track V9 does not exist"] },
  ];
  it.each(cases)("$name", check);
});

describe("changing a transition", () => {
  const cases: TransitionCase[] = [
    {
      name: "duration above the room is clamped to it",
      doc: "V1: A0-10 B10-50 %X@10",
      ops: op("set_transition_duration", { transitionId: "X", durFrames: 100 }),
      changed: ["X"],
      stored: [20, "center", "linear"],
    },
    {
      name: "duration within the room is kept",
      doc: "V1: A0-10 B10-50 %X@10",
      ops: op("set_transition_duration", { transitionId: "X", durFrames: 7 }),
      stored: [7, "center", "linear"],
    },
    {
      name: "alignment start takes the incoming clip's room; the duration stays",
      doc: "V1: A0-10 B10-50 %X@10",
      ops: [
        op("set_transition_duration", { transitionId: "X", durFrames: 20 }),
        op("set_transition_alignment", { transitionId: "X", alignment: "start" }),
      ],
      stored: [20, "start", "linear"],
    },
    {
      name: "alignment end clamps the duration to the outgoing clip",
      doc: "V1: A0-10 B10-50 %X@10",
      ops: [
        op("set_transition_alignment", { transitionId: "X", alignment: "start" }),
        op("set_transition_duration", { transitionId: "X", durFrames: 30 }),
        op("set_transition_alignment", { transitionId: "X", alignment: "end" }),
      ],
      stored: [10, "end", "linear"],
    },
    {
      name: "alignment end with a 1-frame outgoing clip",
      doc: "V1: A0-1 B1-50 %X@1",
      ops: op("set_transition_alignment", { transitionId: "X", alignment: "end" }),
      fail: ["ZERO_LENGTH", "no room for a end-aligned transition at frame 1"],
    },
    {
      name: "fade shape of an audio crossfade",
      doc: "A1: a0-10 b10-20 %X@10",
      ops: op("set_transition_fade_shape", { transitionId: "X", fadeShape: "exponential" }),
      stored: [4, "center", "exponential"],
    },
    {
      name: "fade shape of a cross-dissolve",
      doc: "V1: A0-10 B10-20 %X@10",
      ops: op("set_transition_fade_shape", { transitionId: "X", fadeShape: "linear" }),
      fail: ["TRACK_KIND_MISMATCH", "a fade curve applies to audio crossfades"],
    },
    {
      name: "remove",
      doc: "V1: A0-10 B10-20 %X@10",
      ops: op("remove_transition", { transitionId: "X" }),
      after: "V1: A0-10 B10-20",
      changed: ["X"],
    },
    ...["set_transition_duration", "set_transition_alignment", "set_transition_fade_shape", "remove_transition"].flatMap(
      (name): TransitionCase[] => {
        const args = { transitionId: "Y", durFrames: 4, alignment: "start", fadeShape: "linear" };
        return [
          {
            name: `${name}: missing`,
            doc: "V1: A0-10 B10-20 %X@10",
            ops: op(name, args),
            fail: ["NOT_FOUND", "transition Y does not exist"],
          },
          {
            name: `${name}: locked track`,
            doc: "A1!: a0-10 b10-20 %Y@10",
            ops: op(name, args),
            fail: ["LOCKED_TRACK", "track A1 is locked"],
          },
        ];
      },
    ),
  ];
  it.each(cases)("$name", check);
});
