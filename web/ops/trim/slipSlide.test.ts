import { describe, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";

const slip = (clipId: string, deltaFrames: number) => ({ name: "slip", args: { clipId, deltaFrames } });
const slide = (clipId: string, deltaFrames: number) => ({ name: "slide", args: { clipId, deltaFrames } });

describe("slip", () => {
  const cases: OpCase[] = [
    { name: "+10 shows later source", doc: "V1: A0-10@20", ops: slip("A", 10), after: "V1: A0-10@30", changed: ["A"] },
    { name: "linked partners stay", doc: "V1: A0-10@20~g; A1: a0-10@20~g", ops: slip("A", -5), after: "V1: A0-10@15~g; A1: a0-10@20~g" },
    { name: "past the tail", doc: "V1: A0-10@985", ops: slip("A", 6), fail: ["NO_HANDLES", "clip A has only 5 frames of tail handle"] },
    { name: "past the head", doc: "V1: A0-10@3", ops: slip("A", -4), fail: ["NO_HANDLES", "clip A has only 3 frames of head handle"] },
    { name: "locked", doc: "V1!: A0-10", ops: slip("A", 1), fail: ["LOCKED_TRACK", "track V1 is locked"] },
    { name: "unknown clip", doc: "V1: A0-10", ops: slip("Q", 1), fail: ["NOT_FOUND", "clip Q does not exist"] },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});

describe("slide", () => {
  const cases: OpCase[] = [
    {
      name: "-3 with a touching previous clip of 4 frames leaves it 1 frame long",
      doc: "V1: P0-4 A4-10 N10-20@10",
      ops: slide("A", -3),
      after: "V1: P0-1 A1-7 N7-20@7",
      changed: ["A", "P", "N"],
    },
    {
      name: "transitions on both cuts move along",
      doc: "V1: P0-10 A10-20 N20-30@20 %X@10 %Y@20",
      ops: slide("A", 2),
      after: "V1: P0-12 A12-22 N22-30@22 %X@12 %Y@22",
      changed: ["A", "P", "X", "N", "Y"],
    },
    { name: "into a gap", doc: "V1: A0-10", ops: slide("A", 5), after: "V1: A5-15" },
    {
      name: "-4 consumes the previous clip",
      doc: "V1: P0-4 A4-10 N10-20@10",
      ops: slide("A", -4),
      fail: ["ZERO_LENGTH", "slide of -4 would consume previous clip P"],
    },
    { name: "across frame 0", doc: "V1: A2-10", ops: slide("A", -3), fail: ["OUT_OF_BOUNDS", "slide of -3 would cross frame 0"] },
    {
      name: "onto a previous clip that does not touch",
      doc: "V1: P0-4 A6-10",
      ops: slide("A", -3),
      fail: ["OVERLAP", "slide of -3 would overlap clip P"],
    },
    {
      name: "onto a next clip that does not touch",
      doc: "V1: A0-10 N12-20",
      ops: slide("A", 3),
      fail: ["OVERLAP", "slide of 3 would overlap clip N"],
    },
    {
      name: "previous clip's tail",
      doc: "V1: P0-4@996 A4-10",
      ops: slide("A", 1),
      fail: ["NO_HANDLES", "previous clip P has insufficient tail handle for +1"],
    },
    {
      name: "consumes the next clip",
      doc: "V1: A0-10 N10-15",
      ops: slide("A", 5),
      fail: ["ZERO_LENGTH", "slide of +5 would consume next clip N"],
    },
    {
      name: "next clip's head",
      doc: "V1: A5-10 N10-15@2",
      ops: slide("A", -3),
      fail: ["NO_HANDLES", "next clip N has insufficient head handle for -3"],
    },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
