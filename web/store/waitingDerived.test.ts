import { describe, expect, it } from "vitest";
import { MediaPool, type MediaInfo } from "../model";
import { parseTimeline } from "../ops/testing/notation";
import type { DerivedStore } from "./ports";
import { createWaitingDerived } from "./waitingDerived";

const INFO = {
  durationSec: 4,
  hasVideo: true,
  hasAudio: false,
  width: 64,
  height: 36,
  frameRate: { num: 24, den: 1 },
  isVfr: false,
  nbFrames: 96,
} as MediaInfo;

function waitingOver(timeline: string, ids: string[]) {
  const pool = new MediaPool();
  for (const id of ids) pool.add({ id, info: INFO, ptsTable: null });
  let doc = parseTimeline(timeline);
  const requested: string[] = [];
  const derived = { request: (id: string) => void requested.push(id) } as unknown as DerivedStore;
  const waiting = createWaitingDerived({ pool, derived, doc: () => doc });
  return { waiting, requested, setDoc: (t: string) => void (doc = parseTimeline(t)) };
}

describe("media waiting for derived media", () => {
  it("asks once for the waiting media a clip uses, and later for the ones cut in after", () => {
    const { waiting, requested, setDoc } = waitingOver("V1: A0-48#A", ["A", "B", "C"]);
    for (const id of ["A", "B", "C"]) waiting.add(id);
    waiting.requestUsed();
    waiting.requestUsed();
    expect(requested).toEqual(["A"]);
    setDoc("V1: A0-48#A B48-96#B");
    waiting.requestUsed();
    expect(requested).toEqual(["A", "B"]);
  });

  it("a medium asked for directly or left no longer waits; one the pool lacks is not asked for", () => {
    const { waiting, requested } = waitingOver("V1: A0-48#A B48-96#B Z96-120#Z", ["A", "B"]);
    for (const id of ["A", "B", "Z"]) waiting.add(id);
    waiting.request("A");
    waiting.leave("B");
    waiting.request("Z");
    waiting.requestUsed();
    expect(requested).toEqual(["A"]);
  });
});
