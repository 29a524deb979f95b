import { describe, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";

const rs = (clipId: string, edge: string, deltaFrames: number) => ({ name: "resize_trim", args: { clipId, edge, deltaFrames } });
const roll = (frame: number, deltaFrames: number) => ({ name: "roll_trim", args: { trackId: "V1", frame, deltaFrames } });

describe("resize_trim", () => {
  const cases: OpCase[] = [
    { name: "out +3 up to the next clip", doc: "V1: A0-10 B13-20", ops: rs("A", "out", 3), after: "V1: A0-13 B13-20", changed: ["A"] },
    {
      name: "out +5 into the next clip",
      doc: "V1: A0-10 B13-20",
      ops: rs("A", "out", 5),
      fail: ["OVERLAP", "tail extend of +5 would overlap clip B"],
    },
    { name: "out -10 leaves a gap", doc: "V1: A0-20 B20-30", ops: rs("A", "out", -10), after: "V1: A0-10 B20-30" },
    { name: "in +5 moves the start and the source", doc: "V1: A0-20", ops: rs("A", "in", 5), after: "V1: A5-20@5" },
    {
      name: "linked members on the same edge trim along",
      doc: "V1: A0-20~g; A1: a0-20~g",
      ops: rs("a", "out", -5),
      after: "V1: A0-15~g; A1: a0-15~g",
      changed: ["A", "a"],
    },
    {
      name: "in -5 across frame 0 with enough head",
      doc: "V1: A3-10@5",
      ops: rs("A", "in", -5),
      fail: ["OUT_OF_BOUNDS", "head extend of -5 would cross frame 0"],
    },
    {
      name: "in -5 across frame 0 with too little head: handles first",
      doc: "V1: A3-10@4",
      ops: rs("A", "in", -5),
      fail: ["NO_HANDLES", "clip A has only 4 frames of head handle"],
    },
    {
      name: "in -5 into the previous clip",
      doc: "V1: A0-10 B12-20@10",
      ops: rs("B", "in", -5),
      fail: ["OVERLAP", "head extend of -5 would overlap clip A"],
    },
    {
      name: "tail past the source",
      doc: "V1: A0-10@985",
      ops: rs("A", "out", 6),
      fail: ["NO_HANDLES", "clip A has only 5 frames of tail handle"],
    },
    {
      name: "head trimmed away",
      doc: "V1: A0-10",
      ops: rs("A", "in", 12),
      fail: ["ZERO_LENGTH", "head trim of 12 would leave clip A empty"],
    },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});

describe("roll_trim", () => {
  const cases: OpCase[] = [
    {
      name: "+3 moves the cut and the transition on it",
      doc: "V1: A0-10 B10-20@50 %X@10",
      ops: roll(10, 3),
      after: "V1: A0-13 B13-20@53 %X@13",
      changed: ["A", "B", "X"],
    },
    { name: "-3", doc: "V1: A0-10 B10-20@50", ops: roll(10, -3), after: "V1: A0-7 B7-20@47", changed: ["A", "B"] },
    {
      name: "linked partners do not roll",
      doc: "V1: A0-10~g B10-20@50; A1: a0-10~g",
      ops: roll(10, 2),
      after: "V1: A0-12~g B12-20@52; A1: a0-10~g",
    },
    {
      name: "clips that do not touch",
      doc: "V1: A0-10 B12-20",
      ops: roll(10, 1),
      fail: ["NOT_ADJACENT", "no edit point at frame 10 on track V1"],
    },
    {
      name: "no edit point even with zero delta",
      doc: "V1: A0-10",
      ops: roll(10, 0),
      fail: ["NOT_ADJACENT", "no edit point at frame 10 on track V1"],
    },
    {
      name: "outgoing tail",
      doc: "V1: A0-10@990 B10-20",
      ops: roll(10, 1),
      fail: ["NO_HANDLES", "outgoing clip A has insufficient tail handle for +1"],
    },
    {
      name: "incoming head",
      doc: "V1: A0-10 B10-20@2",
      ops: roll(10, -3),
      fail: ["NO_HANDLES", "incoming clip B has insufficient head handle for -3"],
    },
    {
      name: "consumes the incoming clip",
      doc: "V1: A0-10 B10-20",
      ops: roll(10, 10),
      fail: ["ZERO_LENGTH", "roll of +10 would consume incoming clip B"],
    },
    {
      name: "consumes the outgoing clip",
      doc: "V1: A0-10 B10-20@50",
      ops: roll(10, -10),
      fail: ["ZERO_LENGTH", "roll of -10 would consume outgoing clip A"],
    },
    { name: "locked track", doc: "V1!: A0-10 B10-20", ops: roll(10, 1), fail: ["LOCKED_TRACK", "track V1 is locked"] },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
