import { describe, expect, it } from "vitest";
import { expectOpCase, type OpCase } from "./testing/opCase";

const op = (name: string, args: object) => ({ name, args });

interface TrackCase extends OpCase {
  /** Every track afterwards as "name:kind:index" plus the flags set. */
  tracks?: string[];
}

function check(c: TrackCase) {
  const run = expectOpCase(c);
  if (c.tracks) {
    expect(
      run.doc.tracks.map(
        (t) => `${t.name}:${t.kind}:${t.index}${t.muted ? " muted" : ""}${t.solo ? " solo" : ""}${t.locked ? " locked" : ""}`,
      ),
    ).toEqual(c.tracks);
  }
}

describe("track operations", () => {
  const cases: TrackCase[] = [
    {
      name: "add video after V1 and V2",
      doc: "V1: A0-10; V2:; A1:",
      ops: op("add_track", { kind: "video" }),
      changed: ["na"],
      tracks: ["V1:video:0", "V2:video:1", "A1:audio:0", "V3:video:2"],
    },
    {
      name: "add audio with a name",
      doc: "V1:; A1:",
      ops: op("add_track", { kind: "audio", name: "Music" }),
      tracks: ["V1:video:0", "A1:audio:0", "Music:audio:1"],
    },
    { name: "add the first video track", doc: "A1:", ops: op("add_track", { kind: "video" }), tracks: ["A1:audio:0", "V1:video:0"] },
    {
      name: "remove index 0: the others become 0 and 1 and keep their names",
      doc: "V1:; V2: A0-10; V3:; A1:",
      ops: op("remove_track", { trackId: "V1" }),
      changed: ["V1"],
      tracks: ["V2:video:0", "V3:video:1", "A1:audio:0"],
    },
    {
      name: "remove the only audio track",
      doc: "V1:; A1:",
      ops: op("remove_track", { trackId: "A1" }),
      fail: ["BAD_ARGS", "cannot remove the last audio track"],
    },
    {
      name: "remove a locked empty track",
      doc: "V1:; V2!:",
      ops: op("remove_track", { trackId: "V2" }),
      fail: ["LOCKED_TRACK", "track V2 is locked"],
    },
    {
      name: "remove a track with clips",
      doc: "V1:; V2: A0-10",
      ops: op("remove_track", { trackId: "V2" }),
      fail: ["BAD_ARGS", "track V2 still has clips — delete them first"],
    },
    {
      name: "remove a missing track",
      doc: "V1:",
      ops: op("remove_track", { trackId: "V7" }),
      fail: ["NOT_FOUND", "track V7 does not exist"],
    },
    {
      name: "flags given are set, others kept",
      doc: "V1:; A1:",
      ops: op("set_track_state", { trackId: "A1", muted: true, solo: true }),
      changed: ["A1"],
      tracks: ["V1:video:0", "A1:audio:0 muted solo"],
    },
    {
      name: "a locked track can be unlocked",
      doc: "V1!: A0-10",
      ops: op("set_track_state", { trackId: "V1", locked: false }),
      after: "V1: A0-10",
    },
    {
      name: "state of a missing track",
      doc: "V1:",
      ops: op("set_track_state", { trackId: "V7", muted: true }),
      fail: ["NOT_FOUND", "track V7 does not exist"],
    },
    {
      name: "rename keeps blanks, on a locked track too",
      doc: "V1!:",
      ops: op("rename_track", { trackId: "V1", name: " Titles " }),
      changed: ["V1"],
      tracks: [" Titles :video:0 locked"],
    },
    {
      name: "rename a missing track",
      doc: "V1:",
      ops: op("rename_track", { trackId: "V7", name: "x" }),
      fail: ["NOT_FOUND", "track V7 does not exist"],
    },
    {
      name: "rename to an empty name",
      doc: "V1:",
      ops: op("rename_track", { trackId: "V1", name: "" }),
      fail: ["BAD_ARGS", 'op "rename_track": name: String must contain at least 1 character(s)'],
    },
  ];
  it.each(cases)("$name", check);
});
