import { describe, it } from "vitest";
import { expectOpCase, type OpCase } from "./testing/opCase";

const link = (...clipIds: string[]) => ({ name: "link_clips", args: { clipIds } });
const unlink = (clipId: string) => ({ name: "unlink_clips", args: { clipId } });
const DOC = "V1: A0-10 B10-20; A1!: a0-10 b30-40~g; A2: c0-10 d30-40~g";

describe("link_clips and unlink_clips", () => {
  const cases: OpCase[] = [
    {
      name: "one video and two audio clips, a locked track and different positions included",
      doc: "V1: A0-10; A1!: a0-10; A2: c50-60",
      ops: link("A", "a", "c"),
      after: "V1: A0-10~na; A1!: a0-10~na; A2: c50-60~na",
      changed: ["A", "a", "c"],
    },
    {
      name: "the same clip twice counts once",
      doc: "V1: A0-10; A1: a0-10",
      ops: link("A", "a", "A"),
      after: "V1: A0-10~na; A1: a0-10~na",
      changed: ["A", "a"],
    },
    { name: "two video clips", doc: DOC, ops: link("A", "B"), fail: ["BAD_ARGS", "a linked group can hold at most one video clip"] },
    {
      name: "a clip already linked",
      doc: DOC,
      ops: link("A", "b"),
      fail: ["BAD_ARGS", "unlink first — one or more clips are already linked"],
    },
    { name: "a missing clip", doc: DOC, ops: link("A", "Z", "a"), fail: ["NOT_FOUND", "clip Z does not exist"] },
    {
      name: "one clip named twice makes no group",
      doc: DOC,
      ops: link("a", "a"),
      fail: ["BAD_ARGS", "a linked group needs at least two different clips"],
    },
    {
      name: "unlink dissolves the whole group, on a locked track too",
      doc: DOC,
      ops: unlink("d"),
      after: "V1: A0-10 B10-20; A1!: a0-10 b30-40; A2: c0-10 d30-40",
      changed: ["b", "d"],
    },
    { name: "unlink an unlinked clip", doc: DOC, ops: unlink("A"), fail: ["BAD_ARGS", "clip A is not linked"] },
    { name: "unlink a missing clip", doc: DOC, ops: unlink("Z"), fail: ["NOT_FOUND", "clip Z does not exist"] },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
