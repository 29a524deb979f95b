import { describe, expect, it } from "vitest";
import { captureClips } from "../clipboard";
import { parseTimeline } from "../testing/notation";
import { testPool, testRef } from "../testing/media";
import { expectOpCase, type OpCase } from "../testing/opCase";
import type { ClipboardPayload } from "../schemas";

const pc = (extra: Record<string, unknown>) => ({
  trackId: "V1",
  mediaId: "m",
  role: "video",
  offset: 0,
  recDur: 10,
  srcIn: 0,
  linkedGroupId: null,
  gainDb: 0,
  opacity: 1,
  color: null,
  transform: null,
  label: "",
  ...extra,
});
const payload = (clips: unknown[], lengthFrames = 10, refs = {}) => ({ lengthFrames, clips, refs });
const paste = (atFrame: number, p: unknown) => ({ name: "paste", args: { atFrame, payload: p } });

function captured(text: string, ids: string[]): ClipboardPayload {
  const p = captureClips(parseTimeline(text), testPool(), { clipIds: ids });
  if ("ok" in p) throw new Error(p.message);
  return p;
}

describe("paste", () => {
  const pair = "V1: A0-10~g; A1: a0-10~g";
  const cases: OpCase[] = [
    {
      name: "a linked pair gets one new group",
      doc: pair,
      ops: paste(10, captured(pair, ["A", "a"])),
      after: "V1: A0-10~g nb10-20~na; A1: a0-10~g nc10-20~na",
      changed: ["nb", "nc"],
    },
    {
      name: "only the video clip of a linked pair: pasted without a group",
      doc: pair,
      ops: paste(10, captured(pair, ["A"])),
      after: "V1: A0-10~g na10-20; A1: a0-10~g",
    },
    {
      name: "into a clip: cuts and pushes every unlocked track",
      doc: "V1: A0-20; A1: a0-20; A2!: b0-20",
      ops: paste(5, payload([pc({ srcIn: 300 })], 10)),
      after: "V1: A0-5 nc5-15@300 na15-30@5; A1: a0-5 nb15-30@5; A2!: b0-20",
      changed: ["A", "na", "a", "nb", "na", "nb", "nc"],
    },
    {
      name: "keeps attributes and normalises the speed",
      doc: "V1:",
      ops: paste(0, payload([pc({ gainDb: -6, opacity: 0.5, label: "x", speed: { num: 2, den: 2 } })])),
      after: "V1: na0-10",
    },
    {
      name: "locked track",
      doc: "V1!:",
      ops: paste(0, payload([pc({})])),
      fail: ["LOCKED_TRACK", "track V1 is locked"],
    },
    {
      name: "role that does not fit the track",
      doc: "V1:",
      ops: paste(0, payload([pc({ role: "audio" })])),
      fail: ["TRACK_KIND_MISMATCH", "cannot place audio clip on video track V1"],
    },
    {
      name: "clip outside the payload",
      doc: "V1:",
      ops: paste(0, payload([pc({ offset: 5 })])),
      fail: ["OUT_OF_BOUNDS", "clipboard clip [5,15) exceeds the payload range"],
    },
    {
      name: "media missing from the pool",
      doc: "V1:",
      ops: paste(0, payload([pc({ mediaId: "zz" })])),
      fail: ["MISSING_MEDIA", "media zz is not in the pool"],
    },
    {
      name: "media neither registered nor carried",
      doc: "V1:",
      setup: (doc) => doc.mediaRefs.delete("v"),
      ops: paste(0, payload([pc({ mediaId: "v" })])),
      fail: ["MISSING_MEDIA", "media v is not registered in the doc (payload carries no ref)"],
    },
    {
      name: "source shorter than the clip",
      doc: "V1:",
      ops: paste(0, payload([pc({ srcIn: 995 })])),
      fail: ["OUT_OF_BOUNDS", "clipboard clip needs 10 frames from srcIn 995 but the source is shorter"],
    },
    {
      name: "payload clips overlapping on one track",
      doc: "V1:",
      ops: paste(0, payload([pc({}), pc({ offset: 5 })], 20)),
      fail: ["OVERLAP", "clipboard clips overlap on one track"],
    },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });

  it("registers the references the payload carries", () => {
    const run = expectOpCase({
      name: "",
      doc: "V1:",
      setup: (doc) => doc.mediaRefs.delete("v"),
      ops: paste(0, payload([pc({ mediaId: "v" })], 10, { v: testRef("v"), zz: testRef("zz") })),
      after: "V1: na0-10#v",
    });
    expect(run.doc.mediaRefs.get("v")).toEqual(testRef("v"));
    expect(run.doc.mediaRefs.has("zz")).toBe(false);
  });
});
