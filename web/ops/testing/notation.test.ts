import { describe, expect, it } from "vitest";
import { letterIds, parseTimeline, printTimeline } from "./notation";

describe("timeline notation", () => {
  it.each(["V1: A0-48 B48-96@10 %X@48; A1!: a0-48~g b50-60*-1/2#a; A2:", "V1: A0-10*3/2~gg#v", "V1:"])(
    "prints what it parsed: %s",
    (text) => {
      expect(printTimeline(parseTimeline(text))).toBe(text);
    },
  );

  it("reads tracks, kinds, locks, clips and transitions", () => {
    const doc = parseTimeline("V1: A0-48 B48-96@10 %X@48\nA1!: a0-48~g");
    expect(doc.tracks.map((t) => [t.id, t.kind, t.index, t.locked])).toEqual([
      ["V1", "video", 0, false],
      ["A1", "audio", 0, true],
    ]);
    expect(doc.clipById("B")).toMatchObject({ recStart: 48, recDur: 48, srcIn: 10, role: "video", mediaId: "m" });
    expect(doc.clipById("a")).toMatchObject({ role: "audio", linkedGroupId: "g" });
    expect(doc.transitions[0]).toMatchObject({ id: "X", trackId: "V1", editFrame: 48, kind: "cross-dissolve" });
  });

  it("refuses tokens it cannot read", () => {
    expect(() => parseTimeline("V1: A1")).toThrow("bad timeline token: A1");
    expect(() => parseTimeline("V1 A0-1")).toThrow('timeline line without ":"');
  });

  it("makes letter-only ids", () => {
    const next = letterIds();
    const ids = Array.from({ length: 28 }, next);
    expect(ids.slice(0, 2)).toEqual(["na", "nb"]);
    expect(ids.slice(25)).toEqual(["nz", "nba", "nbb"]);
  });
});
