import { describe, expect, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";

const rt = (clipId: string, edge: string, deltaFrames: number) => ({ name: "ripple_trim", args: { clipId, edge, deltaFrames } });

describe("ripple_trim", () => {
  const cases: OpCase[] = [
    {
      name: "in edge +10: start stays, source 10 later, everything after pulled left on every track",
      doc: "V1: A0-100 B100-150; A1: a100-120",
      ops: rt("A", "in", 10),
      after: "V1: A0-90@10 B90-140; A1: a90-110",
      changed: ["A", "B", "a"],
    },
    {
      name: "out edge of a video clip whose linked audio ends elsewhere trims only the video",
      doc: "V1: A0-100~g B100-110; A1: a0-80~g",
      ops: rt("A", "out", -10),
      after: "V1: A0-90~g B90-100; A1: a0-80~g",
      changed: ["A", "B"],
    },
    {
      name: "out edge +10 pushes what follows",
      doc: "V1: A0-10 B10-20 %X@10",
      ops: rt("A", "out", 10),
      after: "V1: A0-20 B20-30 %X@20",
      changed: ["A", "B"],
    },
    {
      name: "out edge -10 blocked by a clip covering the edge frame with one right after it",
      doc: "V1: A0-100 B100-120; A1: a90-110 b110-130",
      ops: rt("A", "out", -10),
      fail: ["RIPPLE_BLOCKED", "ripple by -10 would collide on track A1"],
    },
    {
      name: "the same trim with that track locked",
      doc: "V1: A0-100 B100-120; A1!: a90-110 b110-130",
      ops: rt("A", "out", -10),
      after: "V1: A0-90 B90-110; A1!: a90-110 b110-130",
    },
    {
      name: "in edge -10 on linked clips of different lengths: each track moves from its own member's end",
      doc: "V1: A20-120@50~g; A1: a20-100@50~g b100-130; V2: C120-150",
      ops: rt("A", "in", -10),
      after: "V1: A20-130@40~g; A1: a20-110@40~g b110-140; V2: C130-160",
      changed: ["A", "a", "b", "C"],
    },
    {
      name: "clips listed out of start order: the moved ones are reported track by track in start order",
      doc: "V1: C80-90 A0-50 B50-80 %X@80; A1: c70-90 b50-70",
      ops: rt("A", "out", 10),
      after: "V1: A0-60 B60-90 C90-100 %X@90; A1: b60-80 c80-100",
      changed: ["A", "B", "C", "b", "c"],
    },
    { name: "zero delta", doc: "V1: A0-10", ops: rt("Q", "in", 0), after: "V1: A0-10", changed: [] },
    {
      name: "head trimmed away",
      doc: "V1: A0-10",
      ops: rt("A", "in", 10),
      fail: ["ZERO_LENGTH", "head trim of 10 would leave clip A empty"],
    },
    {
      name: "tail trimmed away",
      doc: "V1: A0-10",
      ops: rt("A", "out", -10),
      fail: ["ZERO_LENGTH", "tail trim of -10 would leave clip A empty"],
    },
    {
      name: "too little head",
      doc: "V1: A0-10@3",
      ops: rt("A", "in", -5),
      fail: ["NO_HANDLES", "clip A has only 3 frames of head handle"],
    },
    {
      name: "too little tail",
      doc: "V1: A0-10@980",
      ops: rt("A", "out", 20),
      fail: ["NO_HANDLES", "clip A has only 10 frames of tail handle"],
    },
    { name: "unknown clip", doc: "V1: A0-10", ops: rt("Q", "in", 1), fail: ["NOT_FOUND", "clip Q does not exist"] },
    { name: "locked partner", doc: "V1: A0-10~g; A1!: a0-10~g", ops: rt("A", "in", 1), fail: ["LOCKED_TRACK", "track A1 is locked"] },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });

  it("a head trim moves keyframe offsets so they stay on their pictures", () => {
    const run = expectOpCase({
      name: "",
      doc: "V1: A0-100",
      setup: (doc) => {
        doc.clips[0].keyframes = { opacity: [{ id: "k", offset: 20, value: 0.5, interp: "linear", bezier: null }] };
      },
      ops: rt("A", "in", 10),
      after: "V1: A0-90@10",
    });
    expect(run.doc.clips[0].keyframes?.opacity?.[0].offset).toBe(10);
  });
});
