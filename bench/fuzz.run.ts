// A longer mutation fuzzer over the page's parsers, beside the seeded test
// (web/media/mutation.test.ts): the same seed files and guard, but random
// seeds, stacked damage and minutes per parser, all parsers at once (each in
// its own child process). A fault is tried again with four times the bound
// before it counts; each is kept, made as small as it stays failing, in
// bench/fuzz-faults/ with a line saying what it is.
// Printed: per parser, the minutes, inputs tried, faults found and files kept.
// Run: npx vitest run --config bench/vitest.fuzz.config.ts
//   (FUZZ_MINUTES per parser, default 5; FUZZ_SEED, default 1; FUZZ_GROUPS, a comma list of group names)
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import { ParseGuard, type ParseTarget, type Verdict } from "../web/media/testing/guard";
import { mutate, mutateStructure, original, prng, type Mutant, type Original } from "../web/media/testing/mutation";
import { SEED_GROUPS } from "../web/media/testing/seeds";

const MINUTES = Number(process.env.FUZZ_MINUTES ?? 5);
const BASE_SEED = Number(process.env.FUZZ_SEED ?? 1);
const GROUPS = process.env.FUZZ_GROUPS?.split(",") ?? SEED_GROUPS.map(([g]) => g);
const OUT = join(__dirname, "fuzz-faults");

interface Loaded {
  name: string;
  target: ParseTarget;
  original: Original;
  boundMs: number;
}

/** One to three damages on top of each other. */
function damage(o: Original, rand: () => number): Mutant {
  let current: Original = o;
  const what: string[] = [];
  const layers = 1 + Math.floor(rand() * 3);
  let m: Mutant = { bytes: o.bytes, what: "" };
  for (let i = 0; i < layers; i++) {
    const seed = Math.floor(rand() * 2 ** 32);
    try {
      m = rand() < 0.5 ? mutate(current, seed) : mutateStructure(current, seed);
    } catch {
      // A field of the original that an earlier cut took away.
      continue;
    }
    what.push(m.what);
    // Structured damage on top of damage aims at the original's fields, where they still are.
    current = { ...o, bytes: m.bytes };
  }
  return { bytes: m.bytes, what: what.join("; ") };
}

async function fails(guard: ParseGuard, l: Loaded, bytes: Uint8Array, scale = 1): Promise<Verdict | null> {
  const v = await guard.run(l.target, bytes, l.boundMs * scale);
  return v.ok ? null : v;
}

/** The smallest input, by undoing changed bytes and cutting the end, that still fails. */
async function minimise(guard: ParseGuard, l: Loaded, bytes: Uint8Array): Promise<Uint8Array> {
  let best = bytes;
  // Cut from the end while it still fails.
  for (let step = best.length >> 1; step >= 1; step >>= 1) {
    while (best.length > step && (await fails(guard, l, best.subarray(0, best.length - step)))) best = best.slice(0, best.length - step);
  }
  // Put back the original's bytes, run by run, where the fault does not need them.
  const o = l.original.bytes;
  for (let i = 0; i < Math.min(best.length, o.length); i++) {
    if (best[i] === o[i]) continue;
    const trial = best.slice();
    trial[i] = o[i];
    if (await fails(guard, l, trial)) best = trial;
  }
  return best;
}

test(
  `fuzz each parser for ${MINUTES} min`,
  async () => {
    mkdirSync(OUT, { recursive: true });
    const rows: string[] = [];
    await Promise.all(
      SEED_GROUPS.filter(([group]) => GROUPS.includes(group)).map(async ([group, seeds], g) => {
        const guard = new ParseGuard();
        const loaded: Loaded[] = [];
        for (const seed of seeds) {
          const o = await original(await seed.load(), seed.target === "sniff" ? "head" : undefined);
          const started = performance.now();
          const v = await guard.run(seed.target, o.bytes, 120_000);
          expect(v, seed.name).toMatchObject({ ok: true });
          loaded.push({ name: seed.name, target: seed.target, original: o, boundMs: 2000 + 20 * (performance.now() - started) });
        }
        const rand = prng(BASE_SEED * 7919 + g);
        const end = Date.now() + MINUTES * 60_000;
        let tried = 0;
        let faults = 0;
        while (Date.now() < end) {
          const l = loaded[Math.floor(rand() * loaded.length)];
          const m = damage(l.original, rand);
          tried++;
          if (!(await fails(guard, l, m.bytes))) continue;
          // A loaded machine can be slow once: the fault must hold with four times the bound.
          const again = await fails(guard, l, m.bytes, 4);
          if (!again) continue;
          faults++;
          const small = await minimise(guard, l, m.bytes);
          const file = join(OUT, `${l.name}-${BASE_SEED}-${tried}`);
          writeFileSync(`${file}.bin`, small);
          writeFileSync(`${file}.txt`, `${l.name} (${l.target}): ${m.what}\n${again.ok ? "" : again.fault}\n`);
        }
        guard.close();
        rows.push(`${group}: ${MINUTES} min, ${tried} inputs, ${faults} faults${faults ? ` (kept in ${OUT})` : ""}`);
      }),
    );
    console.info(`fuzz (seed ${BASE_SEED}):\n${rows.join("\n")}`);
  },
  MINUTES * 60_000 * 4 + 600_000,
);
