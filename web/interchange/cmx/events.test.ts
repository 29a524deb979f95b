import { describe, expect, it } from "vitest";
import { blackTakesSilentAudio, EventRecord, inRecordOrder, mergeChannels, type EdlEvent } from "./events";

/** An event on `channel` over record [recIn, recOut), showing the reel from source `srcIn`. */
const ev = (channel: string, reel: string, recIn: number, recOut: number, srcIn = 0): EdlEvent =>
  new EventRecord(channel, reel === "BL" ? null : `m-${reel}`, reel, reel, "", recIn, recOut, srcIn, srcIn + recOut - recIn, null);
const lines = (list: readonly EdlEvent[]) => list.map((e) => `${e.channel} ${e.reel} ${e.recIn}-${e.recOut}`);

describe("mergeChannels", () => {
  it.each<[string, EdlEvent[], string[]]>([
    ["video and audio of one source share a line", [ev("V", "R1", 0, 10), ev("A1", "R1", 0, 10)], ["A1,V R1 0-10"]],
    ["two audio channels and video", [ev("V", "R1", 0, 10), ev("A1", "R1", 0, 10), ev("A2", "R1", 0, 10)], ["A1,A2,V R1 0-10"]],
    ["another source range stays its own line", [ev("V", "R1", 0, 10), ev("A1", "R1", 0, 10, 5)], ["V R1 0-10", "A1 R1 0-10"]],
    ["a set of channels without a code stays apart", [ev("A3", "R1", 0, 10), ev("A4", "R1", 0, 10)], ["A3 R1 0-10", "A4 R1 0-10"]],
    [
      "lines at one record in are matched past a different one",
      [ev("V", "R1", 0, 10), ev("A1", "R2", 0, 10), ev("A1", "R1", 0, 10)],
      ["A1,V R1 0-10", "A1 R2 0-10"],
    ],
  ])("%s", (_name, events, want) => {
    expect(lines(mergeChannels(events))).toEqual(want);
  });

  it("keeps the dissolve of the merged line", () => {
    const v = ev("V", "R1", 10, 20);
    v.transition = "D";
    v.operand = 6;
    v.outgoing = { reel: "R0", name: "R0", srcFrame: 40 };
    const a = ev("A1", "R1", 10, 20);
    a.transition = "D";
    a.operand = 6;
    const [m] = mergeChannels([v, a]);
    expect([m.channel, m.transition, m.operand, m.outgoing]).toEqual(["A1,V", "D", 6, v.outgoing]);
  });
});

describe("blackTakesSilentAudio", () => {
  it("gives a black event the audio of the line after it that is silent through the gap too", () => {
    const events = [ev("V", "BL", 0, 10), ev("V", "R1", 10, 20), ev("A1", "R1", 10, 20), ev("A2", "R2", 5, 20)];
    const merged = [events[0], ...mergeChannels(events.slice(1))];
    blackTakesSilentAudio(merged, events);
    // A2 plays under the black, so only A1 joins it.
    expect(lines(merged)).toEqual(["A1,V BL 0-10", "A1,V R1 10-20", "A2 R2 5-20"]);
  });

  it("leaves a black event alone where the next line has no audio or the audio plays", () => {
    const events = [ev("V", "BL", 0, 10), ev("V", "R1", 10, 20), ev("A1", "R3", 0, 12), ev("V", "BL", 20, 30), ev("V", "R2", 30, 40)];
    const merged = [...events];
    blackTakesSilentAudio(merged, events);
    expect(merged.map((e) => e.channel)).toEqual(["V", "V", "A1", "V", "V"]);
  });
});

describe("inRecordOrder", () => {
  it("orders by record in, video first, then by reel, then as given", () => {
    const list = [ev("A1", "R2", 0, 5), ev("A2", "R1", 0, 5), ev("V", "R3", 0, 5), ev("A1", "R1", 5, 9), ev("A2", "R1", 0, 9)];
    expect(lines(inRecordOrder(list))).toEqual(["V R3 0-5", "A2 R1 0-5", "A2 R1 0-9", "A1 R2 0-5", "A1 R1 5-9"]);
  });
});
