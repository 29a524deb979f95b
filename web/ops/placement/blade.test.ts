import { describe, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";

const blade = (frame: number, trackIds: string[]) => ({ name: "blade", args: { frame, trackIds } });

describe("blade", () => {
  const cases: OpCase[] = [
    {
      name: "cuts a clip in two, the right piece showing the source from the cut",
      doc: "V1: A0-100@10",
      ops: blade(40, ["V1"]),
      after: "V1: A0-40@10 na40-100@50",
      changed: ["A", "na"],
    },
    {
      name: "linked pair on both tracks: right pieces share a new group",
      doc: "V1: A0-100~g; A1: a0-100~g",
      ops: blade(30, ["V1", "A1"]),
      after: "V1: A0-30~g na30-100@30~nc; A1: a0-30~g nb30-100@30~nc",
    },
    {
      name: "only the video of a linked pair: the right piece has no group",
      doc: "V1: A0-100~g; A1: a0-100~g",
      ops: blade(30, ["V1"]),
      after: "V1: A0-30~g na30-100@30; A1: a0-100~g",
    },
    {
      name: "media at twice the sequence rate: the right piece starts two source frames per sequence frame on",
      doc: "V1: A0-10@6#h",
      ops: blade(4, ["V1"]),
      after: "V1: A0-4@6#h na4-10@14#h",
    },
    { name: "at a clip start", doc: "V1: A0-10 B10-20", ops: blade(10, ["V1"]), fail: ["NOT_FOUND", "nothing to blade at frame 10"] },
    { name: "where no clip lies", doc: "V1: A0-10", ops: blade(50, ["V1"]), fail: ["NOT_FOUND", "nothing to blade at frame 50"] },
    { name: "locked track", doc: "V1!: A0-10", ops: blade(5, ["V1"]), fail: ["LOCKED_TRACK", "track V1 is locked"] },
    { name: "missing track", doc: "V1: A0-10", ops: blade(5, ["V9"]), fail: ["NOT_FOUND", "track V9 does not exist"] },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
