import { describe, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";

const range = (name: string, inFrame: number, outFrame: number, trackIds: string[]) => ({
  name,
  args: { inFrame, outFrame, trackIds },
});

describe("lift", () => {
  const cases: OpCase[] = [
    {
      name: "clears the range on the given tracks, cutting at its edges",
      doc: "V1: A0-10 B10-20 C20-30; A1: a0-30",
      ops: range("lift", 5, 25, ["V1"]),
      after: "V1: A0-5 C25-30@5; A1: a0-30",
      changed: ["A", "B", "C"],
    },
    {
      name: "inside one clip: head and tail stay, the middle goes",
      doc: "V1: A0-30",
      ops: range("lift", 10, 20, ["V1"]),
      after: "V1: A0-10 nb20-30@20",
      changed: ["A", "na", "nb"],
    },
    {
      name: "drops overrides of removed clips and groups left with one clip",
      doc: "V1: A0-10~g B10-20; A1: a0-10~g",
      setup: (doc) => {
        doc.deliverables.push({
          id: "D",
          name: "Square",
          kind: "video",
          audio: null,
          width: 1080,
          height: 1080,
          fit: "crop",
          bitrate: null,
          overrides: {},
          opacityOverrides: { A: 0.5, B: 0.25 },
        });
      },
      ops: range("lift", 0, 10, ["V1"]),
      after: "V1: B10-20; A1: a0-10",
      changed: ["A", "D", "a"],
    },
    { name: "empty range", doc: "V1: A0-10", ops: range("lift", 10, 10, ["V1"]), fail: ["BAD_ARGS", "empty range [10,10)"] },
    { name: "locked track", doc: "V1!: A0-10", ops: range("lift", 0, 5, ["V1"]), fail: ["LOCKED_TRACK", "track V1 is locked"] },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});

describe("extract", () => {
  const cases: OpCase[] = [
    {
      name: "blocked by an unlocked track whose later clip would move onto earlier material",
      doc: "V1: A0-300; A1: a0-180 b200-300",
      ops: range("extract", 100, 200, ["V1"]),
      fail: ["RIPPLE_BLOCKED", "ripple by -100 would collide on track A1"],
    },
    {
      name: "succeeds when that track is locked",
      doc: "V1: A0-300; A1!: a0-180 b200-300",
      ops: range("extract", 100, 200, ["V1"]),
      after: "V1: A0-100 nb100-200@200; A1!: a0-180 b200-300",
      changed: ["A", "na", "nb", "nb"],
    },
    {
      name: "a clip that merely covers the range does not block",
      doc: "V1: A0-300; A1: a0-250",
      ops: range("extract", 100, 200, ["V1"]),
      after: "V1: A0-100 nb100-200@200; A1: a0-250",
    },
    {
      name: "closes the gap on tracks not named",
      doc: "V1: A0-10 B10-20 C20-30; A1: a0-10 b20-30",
      ops: range("extract", 10, 20, ["V1"]),
      after: "V1: A0-10 C10-20; A1: a0-10 b10-20",
      changed: ["B", "C", "b"],
    },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
