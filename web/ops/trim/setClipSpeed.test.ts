import { describe, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";

const speed = (clipId: string, s: { num: number; den: number } | null, ripple?: boolean) => ({
  name: "set_clip_speed",
  args: { clipId, speed: s, ripple },
});

describe("set_clip_speed", () => {
  const cases: OpCase[] = [
    { name: "2/1 halves a 100-frame clip", doc: "V1: A0-100", ops: speed("A", { num: 2, den: 1 }), after: "V1: A0-50*2/1", changed: ["A"] },
    {
      name: "1/2 without ripple into a neighbour 10 frames after",
      doc: "V1: A0-100 B110-120",
      ops: speed("A", { num: 1, den: 2 }),
      fail: ["OVERLAP", "retiming clip A to 200 frames would overlap clip B"],
    },
    {
      name: "1/2 with ripple pushes everything from the old end by 100",
      doc: "V1: A0-100 B110-120; A1: a150-160",
      ops: speed("A", { num: 1, den: 2 }, true),
      after: "V1: A0-200*1/2 B210-220; A1: a250-260",
      changed: ["A", "B", "a"],
    },
    {
      name: "-1/1 keeps the length and starts on the last frame played",
      doc: "V1: A0-100@20",
      ops: speed("A", { num: -1, den: 1 }),
      after: "V1: A0-100@119*-1/1",
    },
    {
      name: "null after 2/1 restores the 100 frames",
      doc: "V1: A0-100",
      ops: [speed("A", { num: 2, den: 1 }), speed("A", null)],
      after: "V1: A0-100",
    },
    { name: "1/1 is normal speed", doc: "V1: A0-50*2/1", ops: speed("A", { num: 3, den: 3 }), after: "V1: A0-100" },
    {
      name: "linked partners retime together",
      doc: "V1: A0-100~g; A1: a0-100~g",
      ops: speed("a", { num: 2, den: 1 }),
      after: "V1: A0-50*2/1~g; A1: a0-50*2/1~g",
      changed: ["A", "a"],
    },
    {
      name: "ripple with a shorter partner: each member's track moves from that member's end",
      doc: "V1: A0-100~g B100-120; A1: a0-80~g b80-100",
      ops: speed("A", { num: 1, den: 2 }, true),
      after: "V1: A0-200*1/2~g B200-220; A1: a0-160*1/2~g b180-200",
      changed: ["A", "a", "B", "b"],
    },
    {
      name: "speeding up with ripple pulls what follows left",
      doc: "V1: A0-100 B100-120",
      ops: speed("A", { num: 2, den: 1 }, true),
      after: "V1: A0-50*2/1 B50-70",
    },
    {
      name: "media missing from the pool",
      doc: "V1: A0-10#zz",
      ops: speed("A", { num: 2, den: 1 }),
      fail: ["MISSING_MEDIA", "media zz is not in the pool"],
    },
    { name: "unknown clip", doc: "V1:", ops: speed("Q", null), fail: ["NOT_FOUND", "clip Q does not exist"] },
    {
      name: "a zero numerator is refused by the schema",
      doc: "V1: A0-10",
      ops: speed("A", { num: 0, den: 1 }),
      fail: ["BAD_ARGS", 'op "set_clip_speed": speed.num: speed numerator cannot be zero'],
    },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
