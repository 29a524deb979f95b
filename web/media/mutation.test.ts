// Damaged files: every seeded mutation of every fixture must end, within a
// time bound, in a probe result or a MediaImportError, never a crash or a hang.
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { mediaInfoSchema } from "../model";
import { MediaImportError } from "./mediaImportError";
import { probeMedia } from "./probeMedia";
import { FIXTURES, fileSource, fixturePath, lacedFixture, MemorySource, type FixtureName } from "./testing/fixtures";
import { hotRanges, mutate, type Original } from "./testing/mutation";

const RUNS_PER_FILE = Number(process.env.MUTATION_RUNS ?? 16);
// mp4box lists every PCM frame as a sample, which makes these probes slow.
const SLOW = new Set(["h264-pcm.mov"]);
// A damaged file may take longer than the intact one, but not without bound:
// the bound grows with what probing the intact file took on this machine now.
const timeBoundMs = (intactMs: number) => 2000 + 20 * intactMs;

/** Seeds that once broke the probe, by fixture. */
const PINNED: Array<[string, number, string]> = [
  // Broken stts: mp4box filled the times with NaN.
  ["r5994.mp4", 72118237, "malformed"],
  ["timecode-df.mov", 2825499396, "malformed"],
  ["h264-pcm.mov", 1772807992, "malformed"],
  // A zeroed esds made mp4box's codec string throw.
  ["audio-only.m4a", 804888658, "malformed"],
];

async function outcome(bytes: Uint8Array, boundMs: number): Promise<string> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    if (Number.isFinite(boundMs)) timer = setTimeout(() => reject(new Error(`no answer within ${boundMs.toFixed(0)} ms`)), boundMs);
  });
  try {
    const probed = await Promise.race([probeMedia(new MemorySource(bytes), { now: () => new Date(0) }), timeout]);
    mediaInfoSchema.parse(probed.media);
    expect(Number.isFinite(probed.media.durationSec)).toBe(true);
    return "result";
  } catch (err) {
    if (err instanceof MediaImportError) return err.code;
    throw err;
  } finally {
    clearTimeout(timer);
  }
}

const names = [...(Object.keys(FIXTURES) as FixtureName[]), "laced-xiph.mkv", "laced-ebml.mkv", "laced-fixed.mkv"];
const originals = new Map<string, Original>();
const bounds = new Map<string, number>();

// Silenced for the setup and again for each test, as the runner restores
// spies before every test; given back to the files after this one.
const quiet = () => {
  for (const level of ["error", "warn", "info", "log"] as const) vi.spyOn(console, level).mockImplementation(() => {});
};
beforeEach(quiet);
afterAll(() => vi.restoreAllMocks());

beforeAll(async () => {
  // mp4box reports every damaged box on the console; the outcomes are what count here.
  quiet();
  await Promise.all(
    names.map(async (name) => {
      const path = name.startsWith("laced-") ? await lacedFixture(name.slice(6, -4) as "xiph") : await fixturePath(name as FixtureName);
      const bytes = fileSource(path).bytes;
      originals.set(name, { bytes, hot: await hotRanges(bytes) });
    }),
  );
  for (const name of names) {
    const start = performance.now();
    expect(await outcome(originals.get(name)!.bytes, Infinity), name).toBe("result");
    bounds.set(name, timeBoundMs(performance.now() - start));
  }
}, 0);

describe("seeded mutations", () => {
  test.each(PINNED)("pinned: %s seed %i", async (name, seed, expected) => {
    const m = mutate(originals.get(name)!, seed);
    await expect(outcome(m.bytes, bounds.get(name)!), m.what).resolves.toBe(expected);
  });

  // Each probe has its bound; how many fit in a minute depends on the machine.
  test.each(names)("%s", { timeout: 0 }, async (name) => {
    const original = originals.get(name)!;
    const base = [...name].reduce((h, c) => Math.imul(h ^ c.charCodeAt(0), 16777619) >>> 0, 2166136261);
    const runs = SLOW.has(name) ? Math.ceil(RUNS_PER_FILE / 4) : RUNS_PER_FILE;
    for (let i = 0; i < runs; i++) {
      const seed = (base + i) >>> 0;
      const m = mutate(original, seed);
      try {
        await outcome(m.bytes, bounds.get(name)!);
      } catch (err) {
        throw new Error(`${name} seed ${seed} (${m.what}): ${err instanceof Error ? err.stack : String(err)}`);
      }
    }
  });
});
