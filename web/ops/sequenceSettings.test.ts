import { describe, expect, it } from "vitest";
import type { SequenceSettings } from "../model";
import { expectOpCase, type OpCase } from "./testing/opCase";
import { TEST_SETTINGS } from "./testing/media";

const op = (name: string, args: object) => ({ name, args });
const rate = (num: number, den: number, dropFrame?: boolean) => op("set_sequence_rate", { frameRate: { num, den }, dropFrame });

interface SettingsCase extends OpCase {
  settings?: Partial<SequenceSettings>;
}

function check(c: SettingsCase) {
  const run = expectOpCase(c);
  if (c.settings) expect(run.doc.settings).toEqual({ ...TEST_SETTINGS, ...c.settings });
  return run;
}

describe("sequence settings", () => {
  const cases: SettingsCase[] = [
    {
      name: "size 15 x 1080",
      doc: "V1:",
      ops: op("set_sequence_size", { width: 15, height: 1080 }),
      fail: ["BAD_ARGS", "bad sequence size 15x1080"],
    },
    {
      name: "size 1920 x 8",
      doc: "V1:",
      ops: op("set_sequence_size", { width: 1920, height: 8 }),
      fail: ["BAD_ARGS", "bad sequence size 1920x8"],
    },
    {
      name: "size 1081 x 1080: no evenness rule",
      doc: "V1: A0-10",
      ops: op("set_sequence_size", { width: 1081, height: 1080 }),
      changed: [],
      settings: { width: 1081, height: 1080 },
    },
    {
      name: "size with no upper limit",
      doc: "V1:",
      ops: op("set_sequence_size", { width: 20000, height: 16 }),
      settings: { width: 20000, height: 16 },
    },
    {
      name: "rate 30000/1001 drop-frame on an empty sequence",
      doc: "V1:",
      ops: rate(30000, 1001, true),
      changed: [],
      settings: { frameRate: { num: 30000, den: 1001 }, dropFrame: true },
    },
    { name: "rate 60/1 drop-frame", doc: "V1:", ops: rate(60, 1, true), settings: { frameRate: { num: 60, den: 1 }, dropFrame: true } },
    { name: "the rate is stored as given, not reduced", doc: "V1:", ops: rate(50, 2), settings: { frameRate: { num: 50, den: 2 } } },
    {
      name: "rate 25/1 drop-frame",
      doc: "V1:",
      ops: rate(25, 1, true),
      fail: ["BAD_ARGS", "drop-frame is only valid at nominal 30/60 fps, not 25"],
    },
    {
      name: "drop-frame omitted keeps the current one, checked at the new rate",
      doc: "V1:",
      ops: [rate(30, 1, true), rate(24, 1)],
      fail: ["BAD_ARGS", "drop-frame is only valid at nominal 30/60 fps, not 24"],
    },
    {
      name: "any rate on a sequence with one clip",
      doc: "V1: A0-10",
      ops: rate(24, 1),
      fail: ["SEQUENCE_NOT_EMPTY", "cannot change the timebase of a sequence that already has clips"],
    },
    {
      name: "start timecode",
      doc: "V1:",
      ops: op("set_start_timecode", { startTcFrames: 86400 }),
      changed: [],
      settings: { startTcFrames: 86400 },
    },
  ];
  it.each(cases)("$name", (c) => {
    check(c);
  });
});

describe("register_media", () => {
  it("stores a copy of the reference under the media id, replacing an earlier one", () => {
    const ref = { kind: "projectMedia" as const, id: "pm-7" };
    const run = check({ name: "", doc: "V1: A0-10", ops: op("register_media", { mediaId: "m", ref }), changed: ["m"] });
    expect(run.doc.mediaRefs.get("m")).toEqual(ref);
    expect(run.doc.mediaRefs.get("m")).not.toBe(ref);
  });

  it("refuses media the pool does not hold", () => {
    check({
      name: "",
      doc: "V1:",
      ops: op("register_media", { mediaId: "nope", ref: { kind: "local", id: "x" } }),
      fail: [
        "MISSING_MEDIA",
        "media nope has no probe snapshot in the pool — it is not in this document and no bin entry for it was supplied",
      ],
    });
  });
});
