// Opening and saving a 10,000-clip sequence, against plain JSON.parse and
// JSON.stringify of the same text. Run: npx vitest bench --run bench/
// Targets: open within 3× of JSON.parse, save within 2× of JSON.stringify.
//
// Besides vitest's own table, the file prints ratios of the fastest of many
// interleaved runs, which hold up better on a busy machine.
import { bench, describe } from "vitest";
import { deserializeSequence, serializeSequence } from "../web/model/sequenceJson";
import { makeRng } from "../web/model/testing/prng";
import { randomSequence } from "../web/model/testing/randomSequence";

const doc = randomSequence(makeRng(20261215), { clips: 10000, richness: 0.1 });
const value = serializeSequence(doc);
const text = JSON.stringify(value);

let sink: unknown;
const parse = () => {
  sink = JSON.parse(text);
};
const open = () => {
  sink = deserializeSequence(JSON.parse(text));
};
const stringify = () => {
  sink = JSON.stringify(value);
};
const save = () => {
  sink = JSON.stringify(serializeSequence(doc));
};

function interleavedRatios(rounds = 25): { open: number; save: number } {
  const best = [Infinity, Infinity, Infinity, Infinity];
  const tasks = [parse, open, stringify, save];
  for (let r = 0; r < rounds; r++) {
    tasks.forEach((task, i) => {
      const t = performance.now();
      task();
      best[i] = Math.min(best[i], performance.now() - t);
    });
  }
  return { open: best[1] / best[0], save: best[3] / best[2] };
}

const ratios = interleavedRatios();
void sink;
console.log(
  `${doc.clips.length} clips, ${(text.length / 1e6).toFixed(1)} MB: open ${ratios.open.toFixed(2)}× JSON.parse, ` +
    `save ${ratios.save.toFixed(2)}× JSON.stringify (fastest of 25 interleaved runs)`,
);

describe(`open ${doc.clips.length} clips`, () => {
  bench("JSON.parse", parse);
  bench("JSON.parse + deserializeSequence", open);
});

describe(`save ${doc.clips.length} clips`, () => {
  bench("JSON.stringify", stringify);
  bench("serializeSequence + JSON.stringify", save);
});
