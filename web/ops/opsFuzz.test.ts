// Seeded random batches over all 53 operations of the registry, each batch
// through the shared op-test helper: after a success the invariants hold,
// the JSON round trip is exact and undo/redo restore exactly; after a
// failure nothing changed. Every operation must succeed somewhere, so a
// generator that only ever produces refusals is caught too.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { makeRng } from "../model/testing/prng";
import type { SequenceDoc } from "../model";
import { setFreezeSharedRecords } from "./docShare";
import { editOpNames } from "./registry";
import type { EditOp } from "./editOpSpec";
import { testPool } from "./testing/media";
import { parseTimeline } from "./testing/notation";
import { runOps } from "./testing/opCase";
import { moreRandomArgs } from "./testing/randomEditArgs";
import { randomArgs, randomDoc } from "./testing/randomOps";

const allArgs = { ...randomArgs, ...moreRandomArgs };
const SEEDS = 40;
const BATCHES = 30;

function runSeed(seed: number, successes: Map<string, number>): void {
  const rng = makeRng(seed);
  const pool = testPool();
  // Every fourth seed starts empty, where the timebase may still change.
  let doc: SequenceDoc = seed % 4 === 0 ? parseTimeline("V1:; A1:; A2:") : randomDoc(rng, pool);
  // A few markers from the start, so that the marker operations meet some.
  for (let i = rng.int(0, 3); i > 0; i--) doc.markers.push({ id: `mk${i}`, frame: rng.int(0, 200), label: "", color: "#FFC53D" });
  for (let b = 0; b < BATCHES; b++) {
    const ops: EditOp[] = Array.from({ length: rng.int(1, 3) }, () => {
      const name = rng.pick(editOpNames);
      return { name, args: allArgs[name](rng, doc, pool) };
    });
    let run;
    try {
      run = runOps({ doc, ops, pool });
    } catch (e) {
      throw new Error(`seed ${seed}, batch ${b}: ${JSON.stringify(ops)}\n${String(e)}`);
    }
    const done = run.batch.ok ? run.batch.results.length : run.batch.failedIndex;
    for (let i = 0; i < done; i++) successes.set(ops[i].name, (successes.get(ops[i].name) ?? 0) + 1);
    if (run.result.ok) doc = run.doc;
  }
}

describe("seeded random batches over all operations", () => {
  it("have an argument generator for each of the 53 operations", () => {
    expect(Object.keys(allArgs).sort()).toEqual([...editOpNames].sort());
    expect(editOpNames).toHaveLength(53);
  });

  // Unfrozen (production), a write into a shared record would go unnoticed
  // but for the undo check of the helper, which then sees the history changed.
  describe.each([true, false])("records frozen: %s", (freeze) => {
    beforeAll(() => setFreezeSharedRecords(freeze));
    afterAll(() => setFreezeSharedRecords(true));

    it(`${SEEDS} seeds of ${BATCHES} batches keep the invariants, and every operation succeeds somewhere`, () => {
      const successes = new Map<string, number>();
      for (let seed = 1; seed <= SEEDS; seed++) runSeed(seed, successes);
      expect(editOpNames.filter((n) => !successes.has(n))).toEqual([]);
    });
  });
});
