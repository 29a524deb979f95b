import { describe, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";

const ins = (args: Record<string, unknown>) => ({
  name: "insert",
  args: { trackId: "V1", mediaId: "m", recStart: 0, recDur: 10, srcIn: 0, ...args },
});

describe("insert", () => {
  const cases: OpCase[] = [
    {
      name: "into the middle of a clip: splits and moves V1 and A1, leaves locked A2",
      doc: "V1: A0-100; A1: a0-100; A2!: b0-100",
      ops: ins({ recStart: 40 }),
      after: "V1: A0-40 nc40-50 na50-110@40; A1: a0-40 nb50-110@40; A2!: b0-100",
      changed: ["A", "na", "a", "nb", "na", "nb", "nc"],
    },
    {
      name: "at a cut: nothing is split and the transition moves with its clip",
      doc: "V1: A0-10 B10-20 %X@10",
      ops: ins({ recStart: 10, recDur: 5 }),
      after: "V1: A0-10 na10-15 B15-25 %X@15",
      changed: ["B", "na"],
    },
    {
      name: "with linked audio",
      doc: "V1: A0-10; A1: a0-10",
      ops: ins({ audio: { trackId: "A1" } }),
      after: "V1: nb0-10~na A10-20; A1: nc0-10~na a10-20",
      changed: ["A", "a", "nb", "nc"],
    },
    { name: "locked target", doc: "V1!: A0-10", ops: ins({}), fail: ["LOCKED_TRACK", "track V1 is locked"] },
    {
      name: "longer than the source",
      doc: "V1:",
      ops: ins({ mediaId: "s", recDur: 101 }),
      fail: ["OUT_OF_BOUNDS", "recDur 101 exceeds available source (100 frames from srcIn 0)"],
    },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
