// Seeded random batches over every operation that has an argument
// generator: after each successful batch the invariants hold and undo
// restores the document; a failed batch changes nothing. A seed that once
// failed is pinned in REGRESSIONS.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { makeRng } from "../model/testing/prng";
import { batchEdit } from "./applyOps";
import { setFreezeSharedRecords } from "./docShare";
import { EditSession } from "./editSession";
import { editOpNames } from "./registry";
import { testPool } from "./testing/media";
import { docJson } from "./testing/opCase";
import { randomArgs, randomDoc, randomOp } from "./testing/randomOps";

// 105: a shorter linked partner grew over the clip after it (head reveal by ripple_trim).
const REGRESSIONS: number[] = [105];
const SEEDS = 150;
const BATCHES = 16;

const names = editOpNames.filter((n) => n in randomArgs);

function runSeed(seed: number): { ok: number; failed: number } {
  const rng = makeRng(seed);
  const pool = testPool();
  const session = new EditSession(randomDoc(rng, pool), pool);
  session.doc.assertInvariants();
  const tally = { ok: 0, failed: 0 };
  for (let b = 0; b < BATCHES; b++) {
    const ops = Array.from({ length: rng.int(1, 3) }, () => randomOp(rng, session.doc, pool, names));
    const before = docJson(session.doc);
    const context = () => `seed ${seed}, batch ${b}: ${JSON.stringify(ops)}`;
    const result = session.applyEdit(batchEdit(pool, ops));
    if (result.ok) {
      tally.ok++;
      try {
        session.doc.assertInvariants();
      } catch (e) {
        throw new Error(`${context()}\n${String(e)}`);
      }
      {
        const after = docJson(session.doc);
        session.undo();
        expect(docJson(session.doc), context()).toBe(before);
        session.redo();
        expect(docJson(session.doc), context()).toBe(after);
      }
    } else {
      tally.failed++;
      expect(docJson(session.doc), context()).toBe(before);
    }
  }
  return tally;
}

// With shared records frozen (development builds) and not (production).
describe.each([true, false])("seeded random batches, records frozen: %s", (freeze) => {
  beforeAll(() => setFreezeSharedRecords(freeze));
  afterAll(() => setFreezeSharedRecords(true));

  it("generate arguments for every operation built so far", () => {
    expect(names.length).toBeGreaterThanOrEqual(15);
  });

  it.each(REGRESSIONS)("pinned seed %i", (seed) => {
    runSeed(seed);
  });

  it(`${SEEDS} seeds of ${BATCHES} batches keep the invariants`, () => {
    const total = { ok: 0, failed: 0 };
    for (let seed = 1; seed <= SEEDS; seed++) {
      const t = runSeed(seed);
      total.ok += t.ok;
      total.failed += t.failed;
    }
    // Both paths are exercised in earnest.
    expect(total.ok).toBeGreaterThan(SEEDS * BATCHES * 0.2);
    expect(total.failed).toBeGreaterThan(SEEDS * BATCHES * 0.2);
  });
});
