import { describe, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";

const move = (clipIds: string[], deltaFrames: number, mode: string, targetTrackId?: string) => ({
  name: "move_clips",
  args: { clipIds, deltaFrames, mode, targetTrackId },
});

describe("move_clips", () => {
  const cases: OpCase[] = [
    {
      name: "overwrite +1000 of one clip of a pair moves both; what they land on is cut or removed",
      doc: "V1: A0-10~g B1000-1020~h; A1: a0-10~g b1002-1008~h",
      ops: move(["A"], 1000, "overwrite"),
      after: "V1: A1000-1010~g B1010-1020@10; A1: a1000-1010~g",
      changed: ["A", "a", "B", "b", "B"],
    },
    {
      name: "splice of a 50-frame clip by +200 lands 150 frames on",
      doc: "V1: A0-50 B50-300",
      ops: move(["A"], 200, "splice"),
      after: "V1: B0-150 A150-200 na200-300@150",
      changed: ["A", "B", "B", "na", "na"],
    },
    {
      name: "splice by +20 lands 20 frames into what followed, which is cut there",
      doc: "V1: A0-50 B50-300; A1: a0-300",
      ops: move(["A"], 20, "splice"),
      after: "V1: B0-20 A20-70 na70-300@20; A1: a0-20 nb70-350@20",
    },
    {
      name: "splice refused when closing the hole collides on another track",
      doc: "V1: A0-50 B50-300; A1: a0-60 b60-90",
      ops: move(["A"], 20, "splice"),
      fail: ["RIPPLE_BLOCKED", "ripple by -50 would collide on track A1"],
    },
    {
      name: "insert pushes what follows the landing point; the place left stays empty",
      doc: "V1: A0-10 B10-20 C20-30",
      ops: move(["A"], 15, "insert"),
      after: "V1: B10-15 A15-25 na25-30@5 C30-40",
    },
    {
      name: "to another track: partners stay on theirs",
      doc: "V1: A0-10~g; V2:; A1: a0-10~g",
      ops: move(["A"], 0, "overwrite", "V2"),
      after: "V1:; V2: A0-10~g; A1: a0-10~g",
    },
    { name: "by 0 in insert mode without a target", doc: "V1: A0-10", ops: move(["A"], 0, "insert"), after: "V1: A0-10", changed: [] },
    {
      name: "two named clips with a target track",
      doc: "V1: A0-10 B10-20; V2:",
      ops: move(["A", "B"], 0, "overwrite", "V2"),
      fail: ["BAD_ARGS", "vertical moves are limited to a single clip"],
    },
    {
      name: "a video clip to an audio track",
      doc: "V1: A0-10; A1:",
      ops: move(["A"], 0, "overwrite", "A1"),
      fail: ["TRACK_KIND_MISMATCH", "cannot move video clip to audio track A1"],
    },
    {
      name: "moving clips that would land on each other",
      doc: "V1: A0-10~g; V2: B0-10~g",
      ops: move(["A"], 0, "overwrite", "V2"),
      fail: ["OVERLAP", "clips A and B would land overlapping"],
    },
    {
      name: "across frame 0",
      doc: "V1: A3-10",
      ops: move(["A"], -5, "overwrite"),
      fail: ["OUT_OF_BOUNDS", "move of -5 would cross frame 0"],
    },
    {
      name: "unknown clip",
      doc: "V1: A0-10",
      ops: move(["A", "Q"], 1, "overwrite"),
      fail: ["NOT_FOUND", "one or more clips do not exist"],
    },
    {
      name: "locked partner",
      doc: "V1: A0-10~g; A1!: a0-10~g",
      ops: move(["A"], 5, "overwrite"),
      fail: ["LOCKED_TRACK", "track A1 is locked"],
    },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
