// Each interchange writer against serializeSequence + JSON.stringify of the
// same sequence at 1,000, 10,000 and 100,000 clips, and the FCP7 XML importer
// on that sequence's file. Run: npx vitest bench --run bench/interchange.bench.ts
// Target: on 10,000 clips every writer within 5× of the save, and every time
// growing linearly with the clip count (about 10× per step).
import { bench, describe } from "vitest";
import { serializeSequence } from "../web/model";
import { mediaToAle } from "../web/interchange/ale";
import { sequenceToAaf } from "../web/interchange/aaf/writer";
import { sequenceToProjectBundle } from "../web/interchange/bundle";
import { sequenceToCmx3600 } from "../web/interchange/cmx3600";
import { sequenceToFcpxml } from "../web/interchange/fcpxml";
import { sequenceToOtio } from "../web/interchange/otio";
import { clip, makeDoc, meta, track, transition, videoInfo, writerInput } from "../web/interchange/testing/fixture";
import type { ExportMediaMeta } from "../web/interchange/types";
import { sequenceToXmeml } from "../web/interchange/xmeml";
import { parseXmeml } from "../web/interchange/xmemlImport";

/** `clips` clips over two video and two audio tracks, linked pairs, dissolves every tenth cut, markers. */
function bigFixture(clips: number) {
  const perTrack = clips / 4;
  const metas: Record<string, ExportMediaMeta> = {};
  for (let i = 0; i < 100; i++) metas[`m${i}`] = meta(`clip_${i}.mov`, videoInfo({ nbFrames: 1_000_000 }), { reel: `R${i}`, sourceTcFrames: i * 1000 });
  const tracks = [track("V1", "video", 0), track("V2", "video", 1), track("A1", "audio", 0), track("A2", "audio", 1)];
  const list = [];
  const transitions = [];
  for (const t of tracks) {
    for (let k = 0; k < perTrack; k++) {
      const start = k * 48 + (t.id === "V2" ? 12 : 0);
      list.push(
        clip(`${t.id}-${k}`, t.id, `m${k % 100}`, start, t.id === "V2" ? 24 : 48, {
          srcIn: 100 + k,
          // Link groups need two members: V1 and A1 share g{k}.
          linkedGroupId: t.id === "V1" || t.id === "A1" ? `g${k}` : null,
          gainDb: t.kind === "audio" ? -3 : 0,
          label: `shot ${k}`,
        }),
      );
      if (t.id !== "V2" && k > 0 && k % 10 === 0) transitions.push(transition(`${t.id}-t${k}`, t.id, start, 8));
    }
  }
  const markers = Array.from({ length: clips / 50 }, (_, i) => ({ id: `k${i}`, frame: i * 600, label: `m${i}`, color: "#FFC53D" }));
  return makeDoc({ tracks, clips: list, transitions, markers, metas });
}

const SIZES = [1_000, 10_000, 100_000];
const WRITERS = ["FCPXML", "FCP7 XML", "CMX3600", "OpenTimelineIO", "ALE", "project bundle", "AAF"];

function tasksFor(clips: number) {
  const f = bigFixture(clips);
  const input = writerInput(f, { target: "premiere" });
  const xml = sequenceToXmeml(input).text;
  const tasks: Record<string, () => void> = {
    // The save path of the sequence itself: its JSON form as text.
    save: () => void JSON.stringify(serializeSequence(f.doc)),
    FCPXML: () => void sequenceToFcpxml(input),
    "FCP7 XML": () => void sequenceToXmeml(input),
    CMX3600: () => void sequenceToCmx3600(input),
    OpenTimelineIO: () => void sequenceToOtio(input),
    ALE: () => void mediaToAle(input),
    "project bundle": () => void sequenceToProjectBundle(input),
    AAF: () => void sequenceToAaf(input),
    "FCP7 XML import": () => void parseXmeml(xml),
  };
  return tasks;
}

// Each task runs in turn with the save, and the fastest of those runs counts:
// that holds up better on a busy machine than vitest's own table, and leaves
// no task measured in the heap another one left behind.
function fastest(tasks: Record<string, () => void>, rounds: number): Record<string, number> {
  const best: Record<string, number> = {};
  for (const n of Object.keys(tasks)) {
    if (n === "save") continue;
    let save = Infinity;
    let task = Infinity;
    for (let r = 0; r < rounds; r++) {
      let t = performance.now();
      tasks.save();
      save = Math.min(save, performance.now() - t);
      t = performance.now();
      tasks[n]();
      task = Math.min(task, performance.now() - t);
    }
    best[n] = task;
    best[`${n} save`] = save;
  }
  return best;
}

const times = new Map<number, Record<string, number>>();
for (const n of SIZES) times.set(n, fastest(tasksFor(n), n >= 100_000 ? 3 : 8));
const ms = (v: number) => (v < 10 ? v.toFixed(2) : v.toFixed(0));
const lines = [`interchange against serializeSequence + JSON.stringify (fastest of runs taken in turn with the save)`];
for (const n of SIZES) {
  const t = times.get(n)!;
  const save = Math.min(...[...WRITERS, "FCP7 XML import"].map((w) => t[`${w} save`]));
  lines.push(
    `${n} clips: save ${ms(save)} ms; ` +
      [...WRITERS, "FCP7 XML import"].map((w) => `${w} ${ms(t[w])} ms (${(t[w] / t[`${w} save`]).toFixed(1)}×)`).join(", "),
  );
}
for (let i = 1; i < SIZES.length; i++) {
  const a = times.get(SIZES[i - 1])!;
  const b = times.get(SIZES[i])!;
  lines.push(
    `growth ${SIZES[i - 1]} -> ${SIZES[i]} clips: ` +
      [...WRITERS, "FCP7 XML import"].map((w) => `${w} ×${(b[w] / a[w]).toFixed(1)}`).join(", "),
  );
}
console.log(lines.join("\n"));

const tasks = tasksFor(10_000);
describe("writers on 10,000 clips", () => {
  bench("serializeSequence + JSON.stringify", tasks.save);
  for (const w of WRITERS) bench(w, tasks[w]);
});

describe("importer on the same sequence's FCP7 XML", () => {
  bench("serializeSequence + JSON.stringify", tasks.save);
  bench("parseXmeml", tasks["FCP7 XML import"]);
});
