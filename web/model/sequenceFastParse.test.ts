// The fast reader must agree with the schema on every value: same verdict,
// same result, same key order. Random valid documents are mutated one place
// at a time (a key removed or added, a value replaced by a wrong one).
import { describe, expect, test } from "vitest";
import { fastParseSequenceJson } from "./sequenceFastParse";
import { serializeSequence } from "./sequenceJson";
import { sequenceJsonSchema } from "./sequenceSchema";
import { makeRng, type Rng } from "./testing/prng";
import { randomSequence } from "./testing/randomSequence";

type Path = (string | number)[];

function containers(value: unknown, path: Path = [], out: Path[] = []): Path[] {
  if (typeof value === "object" && value !== null) {
    out.push(path);
    for (const [k, v] of Object.entries(value)) containers(v, [...path, Array.isArray(value) ? Number(k) : k], out);
  }
  return out;
}

function at(root: any, path: Path): any {
  return path.reduce((v, k) => v[k], root);
}

const REPLACEMENTS: unknown[] = [
  null,
  0,
  -1,
  1,
  2,
  1.5,
  -0,
  NaN,
  Infinity,
  1e300,
  "",
  "x",
  "video",
  "crop",
  "linear",
  true,
  [],
  {},
  [null],
  { num: 0, den: 1 },
  { num: 1, den: 1 },
];

function mutate(rng: Rng, value: Record<string, unknown>): string {
  const paths = containers(value);
  const path = rng.pick(paths);
  const node = at(value, path);
  const keys = Object.keys(node);
  const op = keys.length === 0 ? 2 : rng.int(0, 3);
  if (op === 0) {
    const k = rng.pick(keys);
    if (Array.isArray(node)) node.splice(Number(k), 1);
    else delete node[k];
    return `delete ${[...path, k].join(".")}`;
  }
  if (op === 1 || op === 3) {
    const k = rng.pick(keys);
    node[k] = rng.pick(REPLACEMENTS);
    return `set ${[...path, k].join(".")} = ${JSON.stringify(node[k])}`;
  }
  const k = rng.pick(["extra", "__proto__", "opacity", "kind", "0"]);
  if (k === "__proto__")
    Object.defineProperty(node, k, { value: rng.pick(REPLACEMENTS), enumerable: true, configurable: true, writable: true });
  else if (Array.isArray(node)) node.push(rng.pick(REPLACEMENTS));
  else node[k] = rng.pick(REPLACEMENTS);
  return `add ${[...path, k].join(".")}`;
}

/**
 * Whatever the fast reader accepts, the schema accepts with the same result.
 * With `exact`, the fast reader must also accept everything the schema does
 * (else it only leaves the case to the schema, which is slow but safe).
 */
function agree(value: unknown, what: string, exact = true): boolean {
  const fast = fastParseSequenceJson(value);
  const slow = sequenceJsonSchema.safeParse(value);
  if (fast === null) {
    if (exact) expect(slow.success, `the schema accepts what the fast reader refused: ${what}`).toBe(false);
    return false;
  }
  expect(slow.success, `the fast reader accepts what the schema refused: ${what}`).toBe(true);
  if (slow.success) {
    expect(fast, what).toStrictEqual(slow.data);
    expect(JSON.stringify(fast), what).toBe(JSON.stringify(slow.data));
  }
  return true;
}

describe("fast reader against the schema", () => {
  test("random valid documents are read by the fast reader", () => {
    for (let seed = 1; seed <= 100; seed++) {
      const value = JSON.parse(JSON.stringify(serializeSequence(randomSequence(makeRng(seed)))));
      expect(agree(value, `seed ${seed}`)).toBe(true);
    }
  });

  test("one mutation at a time", () => {
    let accepted = 0;
    let refused = 0;
    for (let seed = 1; seed <= 250; seed++) {
      const rng = makeRng(seed * 7919);
      const base = JSON.stringify(serializeSequence(randomSequence(rng, { clips: rng.int(0, 8) })));
      for (let i = 0; i < 8; i++) {
        const value = JSON.parse(base);
        const what = `seed ${seed}/${i}: ${mutate(rng, value)}`;
        if (agree(value, what)) accepted++;
        else refused++;
      }
    }
    // Both verdicts must be well represented for the comparison to mean anything.
    expect(accepted).toBeGreaterThan(300);
    expect(refused).toBeGreaterThan(300);
  });

  test.each<[string, unknown]>([
    [
      "a sparse list",
      (() => {
        const v = JSON.parse(JSON.stringify(serializeSequence(randomSequence(makeRng(3), { clips: 3 }))));
        v.markers = [, { id: "a", frame: 1, label: "", color: "" }];
        return v;
      })(),
    ],
    ["a class instance", new (class Sequence {})()],
    ["a date", new Date(0)],
    [
      "an explicit undefined in an optional key",
      (() => {
        const v = JSON.parse(JSON.stringify(serializeSequence(randomSequence(makeRng(4), { clips: 0 }))));
        v.marks = undefined;
        return v;
      })(),
    ],
    [
      "an explicit undefined in a defaulted key",
      (() => {
        const v = JSON.parse(JSON.stringify(serializeSequence(randomSequence(makeRng(5), { clips: 0 }))));
        v.deliverables = undefined;
        return v;
      })(),
    ],
  ])("odd values: %s", (what, value) => {
    agree(value, what, false);
  });
});
