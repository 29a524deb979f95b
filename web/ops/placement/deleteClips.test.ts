import { describe, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";

const del = (clipIds: string[], ripple?: boolean) => ({ name: "delete_clips", args: { clipIds, ripple } });

describe("delete_clips", () => {
  const cases: OpCase[] = [
    {
      name: "removes exactly the named clips, leaving a gap",
      doc: "V1: A0-10 B10-20 C20-30",
      ops: del(["B"]),
      after: "V1: A0-10 C20-30",
      changed: ["B"],
    },
    {
      name: "the audio half of a linked pair: the video clip loses its group",
      doc: "V1: A0-10~g; A1: a0-10~g",
      ops: del(["a"]),
      after: "V1: A0-10; A1:",
      changed: ["a", "A"],
    },
    {
      name: "ripple of both halves of a linked pair pulls everything after left",
      doc: "V1: A0-100~g B100-150; A1: a0-100~g b100-120",
      ops: del(["A", "a"], true),
      after: "V1: B0-50; A1: b0-20",
      changed: ["A", "a", "B", "b"],
    },
    {
      name: "ripple over contiguous clips prunes the transition between them",
      doc: "V1: A0-10 B10-20 C20-30 %X@20",
      ops: del(["C", "B"], true),
      after: "V1: A0-10",
      changed: ["B", "C", "X"],
    },
    {
      name: "ripple of a video clip and a shorter audio partner is not contiguous",
      doc: "V1: A0-100~g; A1: a0-80~g",
      ops: del(["A", "a"], true),
      fail: ["BAD_ARGS", "ripple delete needs a contiguous selection (use extract for ranges with gaps)"],
    },
    {
      name: "ripple over clips with a gap between them",
      doc: "V1: A0-10 B20-30",
      ops: del(["A", "B"], true),
      fail: ["BAD_ARGS", "ripple delete needs a contiguous selection (use extract for ranges with gaps)"],
    },
    {
      name: "ripple blocked by another track",
      doc: "V1: A0-10 B10-20; A1: a0-15 b15-20",
      ops: del(["A"], true),
      fail: ["RIPPLE_BLOCKED", "ripple by -10 would collide on track A1"],
    },
    { name: "unknown clip", doc: "V1: A0-10", ops: del(["A", "Q"]), fail: ["NOT_FOUND", "one or more clips do not exist"] },
    { name: "locked track", doc: "V1!: A0-10", ops: del(["A"]), fail: ["LOCKED_TRACK", "track V1 is locked"] },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
