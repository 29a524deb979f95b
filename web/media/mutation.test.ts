// Damaged input: every seeded mutation of every seed file must end, within a
// bound sized to the intact file's work, in a sane result or a typed error,
// never another exception, a hang, an abort or a swamp of memory. Each input
// runs in a child process (testing/guard.ts), so a fault fails its test and
// not the suite.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { ParseGuard } from "./testing/guard";
import { SEED_GROUPS as GROUPS, type Seed } from "./testing/seeds";
import { mutate, mutateStructure, original, type Original } from "./testing/mutation";

const RUNS = Number(process.env.MUTATION_RUNS ?? 64);
// mp4box lists every PCM frame as a sample, which makes these probes slow.
const SLOW = new Set(["h264-pcm.mov"]);
const boundMs = (intactMs: number) => 2000 + 20 * intactMs;

/** Inputs that once broke a parser: [seed file, place in a structured run or null for blind, seed, what it must give]. */
const PINNED: Array<[string, number | null, number, string]> = [
  // Broken stts: mp4box filled the times with NaN.
  ["r5994.mp4", null, 72118237, "malformed"],
  ["timecode-df.mov", null, 2825499396, "malformed"],
  ["h264-pcm.mov", null, 1772807992, "malformed"],
  // A zeroed esds made mp4box's codec string throw.
  ["audio-only.m4a", null, 804888658, "malformed"],
  // The timecode track's constant-size stsz with 16,777,215 samples: an array that large aborted V8.
  ["timecode-df.mov", 28, 2825499402, "malformed"],
  // A sample-group box whose default length asked for 4 GB; the probe never reads sample groups.
  ["h264-aac-front.mp4", 32, 3969780700, "result"],
  // DefaultDuration of unknown size: read as Infinity, then gcd looped for ever.
  ["hevc.mkv", 27, 4097783288, "malformed"],
  // PixelWidth of unknown size: a width of 45 quadrillion.
  ["vp9-opus.webm", 27, 165327908, "malformed"],
];

const guard = new ParseGuard();
const seeds = new Map<string, { seed: Seed; original: Original; boundMs: number }>();

beforeAll(async () => {
  // Made in parallel by ffmpeg, then each intact file timed alone.
  const all = GROUPS.flatMap(([, s]) => s);
  const loaded = await Promise.all(all.map(async (s) => original(await s.load(), s.target === "sniff" ? "head" : undefined)));
  for (const [i, seed] of all.entries()) {
    const started = performance.now();
    const verdict = await guard.run(seed.target, loaded[i].bytes, 120_000);
    expect(verdict, `${seed.name} intact: ${JSON.stringify(verdict)}`).toMatchObject({ ok: true });
    seeds.set(seed.name, { seed, original: loaded[i], boundMs: boundMs(performance.now() - started) });
  }
}, 0);

afterAll(() => guard.close());

function fnv(name: string): number {
  return [...name].reduce((h, c) => Math.imul(h ^ c.charCodeAt(0), 16777619) >>> 0, 2166136261);
}

test.each(PINNED)("pinned: %s (structured input %s) seed %i", async (name, index, seed, expected) => {
  const { seed: s, original: o, boundMs } = seeds.get(name)!;
  const m = index === null ? mutate(o, seed) : mutateStructure(o, seed, index);
  expect(await guard.run(s.target, m.bytes, boundMs), m.what).toEqual({ ok: true, outcome: expected });
});

describe.each(GROUPS)("%s", (_group, list) => {
  // Each input has its bound; how many fit in a minute depends on the machine.
  test.each(list.map((s) => s.name))("%s: seeded damage ends in a result or a typed error", { timeout: 0 }, async (name) => {
    const { seed, original: o, boundMs } = seeds.get(name)!;
    const runs = SLOW.has(name) ? Math.ceil(RUNS / 4) : RUNS;
    const base = fnv(name);
    const faults: string[] = [];
    const outcomes = new Set<string>();
    for (let i = 0; i < 2 * runs; i++) {
      const n = (base + (i >> 1)) >>> 0;
      const structured = (i & 1) === 1;
      const m = structured ? mutateStructure(o, n, i >> 1) : mutate(o, n);
      const verdict = await guard.run(seed.target, m.bytes, boundMs);
      if (verdict.ok) outcomes.add(verdict.outcome);
      else faults.push(`input ${i + 1}: seed ${n}${structured ? " structured" : ""} (${m.what}): ${verdict.fault}`);
    }
    expect(faults).toEqual([]);
    // The damage reaches the parser: not every input ends the same way.
    expect(outcomes.size, [...outcomes].join()).toBeGreaterThan(1);
  });
});
