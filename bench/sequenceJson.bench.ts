// Opening and saving a 10,000-clip sequence, against plain JSON.parse and
// JSON.stringify of the same text. Run: npx vitest bench --run bench/
// Targets: open within 3× of JSON.parse, save within 2× of JSON.stringify.
import { bench, describe } from "vitest";
import { deserializeSequence, serializeSequence } from "../web/model/sequenceJson";
import { makeRng } from "../web/model/testing/prng";
import { randomSequence } from "../web/model/testing/randomSequence";

const doc = randomSequence(makeRng(20261215), { clips: 10000, richness: 0.1 });
const value = serializeSequence(doc);
const text = JSON.stringify(value);

describe(`open ${doc.clips.length} clips (${(text.length / 1e6).toFixed(1)} MB)`, () => {
  bench("JSON.parse", () => {
    JSON.parse(text);
  });
  bench("JSON.parse + deserializeSequence", () => {
    deserializeSequence(JSON.parse(text));
  });
});

describe(`save ${doc.clips.length} clips`, () => {
  bench("JSON.stringify", () => {
    JSON.stringify(value);
  });
  bench("serializeSequence + JSON.stringify", () => {
    JSON.stringify(serializeSequence(doc));
  });
});
