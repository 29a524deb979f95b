// Each interchange writer against serializeSequence + JSON.stringify of the
// same sequence at 1,000, 10,000 and 100,000 clips, and the FCP7 XML importer
// on that sequence's file. Run: npx vitest bench --run bench/interchange.bench.ts
// (interchange.window.ts runs the same in the program's webview).
// Target: on 10,000 clips every writer within 5× of the save, and every time
// growing linearly with the clip count (about 10× per step).
import { bench, describe } from "vitest";
import { measure, report, tasksFor, WRITERS } from "./interchangeTasks";

console.log(report(measure(), "in Node"));

const tasks = tasksFor(10_000);
describe("writers on 10,000 clips", () => {
  bench("serializeSequence + JSON.stringify", tasks.save);
  for (const w of WRITERS) bench(w, tasks[w]);
});

describe("importer on the same sequence's FCP7 XML", () => {
  bench("serializeSequence + JSON.stringify", tasks.save);
  bench("parseXmeml", tasks["FCP7 XML import"]);
});
