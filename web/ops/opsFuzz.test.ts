// Seeded random batches over every operation of the registry. Each batch
// goes through the shared op-test helper: after a success the invariants
// hold, the JSON round trip is exact and undo/redo restore exactly; after a
// failure nothing changed. Failing seeds found on the way are pinned below.
import { describe, expect, it } from "vitest";
import type { SequenceDoc } from "../model";
import { editOpNames } from "./registry";
import type { EditOp } from "./spec";
import { testPool } from "./testing/media";
import { parseTimeline } from "./testing/notation";
import { runOps } from "./testing/opCase";
import { Dice, randomArgs, randomOp, seededRandom } from "./testing/randomOps";

const START = "V1: A0-48 B48-96@10 C120-200~g; V2: D20-80#v E80-90#s; A1: a0-48 c120-200~g; A2: e10-70#a";
const EMPTY = "V1:; A1:; A2:";
const STEPS = 40;

function runSeed(seed: number, successes: Map<string, number>): void {
  const d = new Dice(seededRandom(seed));
  const pool = testPool();
  // Every fourth seed starts empty, where the timebase may still change.
  let doc: SequenceDoc = parseTimeline(seed % 4 === 0 ? EMPTY : START);
  for (let step = 0; step < STEPS; step++) {
    const ops: EditOp[] = [];
    let scratch = doc;
    const size = d.int(1, 3);
    for (let i = 0; i < size; i++) ops.push(randomOp(d.pick(editOpNames), scratch, d, pool));
    let run;
    try {
      run = runOps({ doc, ops, pool });
    } catch (e) {
      throw new Error(`seed ${seed} step ${step}: ${JSON.stringify(ops)}\n${(e as Error).stack}`);
    }
    const done = run.batch.ok ? run.batch.results.length : run.batch.failedIndex;
    for (let i = 0; i < done; i++) successes.set(ops[i].name, (successes.get(ops[i].name) ?? 0) + 1);
    if (run.result.ok) doc = run.doc;
    scratch = doc;
  }
}

describe("seeded random batches", () => {
  it("have arguments for every operation of the registry", () => {
    expect(Object.keys(randomArgs).sort()).toEqual([...editOpNames].sort());
  });

  it("keep the invariants over 32 seeds, and every one of the 53 operations succeeds", () => {
    const successes = new Map<string, number>();
    for (let seed = 1; seed <= 32; seed++) runSeed(seed, successes);
    const missing = editOpNames.filter((n) => !successes.has(n));
    expect(missing).toEqual([]);
    expect(editOpNames).toHaveLength(53);
  });
});
