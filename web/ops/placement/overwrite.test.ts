import { describe, expect, it } from "vitest";
import { expectOpCase, type OpCase } from "../testing/opCase";
import { testRef } from "../testing/media";

const ow = (args: Record<string, unknown>) => ({
  name: "overwrite",
  args: { trackId: "V1", mediaId: "m", recStart: 0, recDur: 10, srcIn: 0, ...args },
});

describe("overwrite", () => {
  const cases: OpCase[] = [
    {
      name: "over the middle of a longer clip: head, new clip, tail with its source advanced",
      doc: "V1: A0-100@10",
      ops: ow({ recStart: 40, recDur: 20, srcIn: 500 }),
      after: "V1: A0-40@10 nc40-60@500 nb60-100@70",
      changed: ["A", "na", "nb", "nc"],
    },
    {
      name: "with audio: two clips sharing one new group",
      doc: "V1:; A1:",
      ops: ow({ audio: { trackId: "A1" } }),
      after: "V1: nb0-10~na; A1: nc0-10~na",
      changed: ["nb", "nc"],
    },
    {
      name: "audio with its own source in-point",
      doc: "V1:; A1:",
      ops: ow({ srcIn: 5, audio: { trackId: "A1", srcIn: 7 } }),
      after: "V1: nb0-10@5~na; A1: nc0-10@7~na",
    },
    {
      name: "without audio onto a video track: one clip, no group",
      doc: "V1: A20-30",
      ops: ow({}),
      after: "V1: na0-10 A20-30",
      changed: ["na"],
    },
    {
      name: "over exactly one clip of a linked pair: the partner loses its group",
      doc: "V1: A0-10~g B10-20; A1: a0-10~g",
      ops: ow({}),
      after: "V1: na0-10 B10-20; A1: a0-10",
      changed: ["A", "na", "a"],
    },
    {
      name: "removing a cut prunes its transition",
      doc: "V1: A0-10 B10-20 %X@10",
      ops: ow({ recStart: 5 }),
      after: "V1: A0-5 na5-15 B15-20@5",
      changed: ["A", "B", "na", "X"],
    },
    {
      name: "audio-only media onto an audio track",
      doc: "V1:; A1:",
      ops: ow({ trackId: "A1", mediaId: "a" }),
      after: "V1:; A1: na0-10#a",
    },
    {
      name: "audio-only media onto a video track",
      doc: "V1:",
      ops: ow({ mediaId: "a" }),
      fail: ["TRACK_KIND_MISMATCH", "cannot place audio clip on video track V1"],
    },
    {
      name: "video-only media onto an audio track",
      doc: "V1:; A1:",
      ops: ow({ trackId: "A1", mediaId: "v" }),
      fail: ["BAD_ARGS", "media v has no audio stream"],
    },
    {
      name: "linked audio of video-only media",
      doc: "V1:; A1:",
      ops: ow({ mediaId: "v", audio: { trackId: "A1" } }),
      fail: ["BAD_ARGS", "media v has no audio stream"],
    },
    {
      name: "an audio placement with linked audio",
      doc: "V1:; A1:; A2:",
      ops: ow({ trackId: "A1", audio: { trackId: "A2" } }),
      fail: ["BAD_ARGS", "an audio placement cannot carry a second linked audio placement"],
    },
    {
      name: "media missing from the pool",
      doc: "V1:",
      ops: ow({ mediaId: "zz" }),
      fail: [
        "MISSING_MEDIA",
        "media zz has no probe snapshot in the pool — it is not in this document and no bin entry for it was supplied",
      ],
    },
    {
      name: "media the document does not register, without ref",
      doc: "V1:",
      setup: (doc) => doc.mediaRefs.delete("v"),
      ops: ow({ mediaId: "v" }),
      fail: ["MISSING_MEDIA", "media v is not registered in the doc (pass ref)"],
    },
    {
      name: "longer than the source",
      doc: "V1:",
      ops: ow({ srcIn: 990, recDur: 20 }),
      fail: ["OUT_OF_BOUNDS", "recDur 20 exceeds available source (10 frames from srcIn 990)"],
    },
    { name: "locked track", doc: "V1!:", ops: ow({}), fail: ["LOCKED_TRACK", "track V1 is locked"] },
    {
      name: "locked audio track of the linked placement",
      doc: "V1:; A1!:",
      ops: ow({ audio: { trackId: "A1" } }),
      fail: ["LOCKED_TRACK", "track A1 is locked"],
    },
    { name: "missing track", doc: "V1:", ops: ow({ trackId: "V7" }), fail: ["NOT_FOUND", "track V7 does not exist"] },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });

  it("registers a passed ref, which stays only when the whole batch succeeds", () => {
    const setup = (doc: import("../../model").SequenceDoc) => void doc.mediaRefs.delete("v");
    const ref = testRef("v");
    const ok = expectOpCase({ name: "", doc: "V1:", setup, ops: ow({ mediaId: "v", ref }), after: "V1: na0-10#v" });
    expect(ok.doc.mediaRefs.get("v")).toEqual(ref);
    const failed = expectOpCase({
      name: "",
      doc: "V1:",
      setup,
      ops: [ow({ mediaId: "v", ref }), ow({ trackId: "V9" })],
      fail: ["NOT_FOUND", "track V9 does not exist"],
    });
    expect(failed.doc.mediaRefs.has("v")).toBe(false);
  });
});
