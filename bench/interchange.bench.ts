// Each interchange writer on a 10,000-clip sequence against serializeSequence
// of the same sequence, and the FCP7 XML importer on that sequence's file.
// Run: npx vitest bench --run bench/interchange.bench.ts
// Target: every writer within 5× of serializeSequence.
import { bench, describe } from "vitest";
import { serializeSequence } from "../web/model";
import { mediaToAle } from "../web/interchange/ale";
import { sequenceToProjectBundle } from "../web/interchange/bundle";
import { sequenceToCmx3600 } from "../web/interchange/cmx3600";
import { sequenceToFcpxml } from "../web/interchange/fcpxml";
import { sequenceToOtio } from "../web/interchange/otio";
import { clip, makeDoc, meta, track, transition, videoInfo, writerInput } from "../web/interchange/testing/fixture";
import type { ExportMediaMeta } from "../web/interchange/types";
import { sequenceToXmeml } from "../web/interchange/xmeml";
import { parseXmeml } from "../web/interchange/xmemlImport";

function bigFixture() {
  const metas: Record<string, ExportMediaMeta> = {};
  for (let i = 0; i < 100; i++) metas[`m${i}`] = meta(`clip_${i}.mov`, videoInfo({ nbFrames: 100000 }), { reel: `R${i}`, sourceTcFrames: i * 1000 });
  const tracks = [track("V1", "video", 0), track("V2", "video", 1), track("A1", "audio", 0), track("A2", "audio", 1)];
  const clips = [];
  const transitions = [];
  for (const t of tracks) {
    for (let k = 0; k < 2500; k++) {
      const start = k * 48 + (t.id === "V2" ? 12 : 0);
      clips.push(
        clip(`${t.id}-${k}`, t.id, `m${k % 100}`, start, t.id === "V2" ? 24 : 48, {
          srcIn: 100 + k,
          linkedGroupId: t.id === "V2" ? null : `g${k}`,
          gainDb: t.kind === "audio" ? -3 : 0,
          label: `shot ${k}`,
        }),
      );
      if (t.id !== "V2" && k > 0 && k % 10 === 0) transitions.push(transition(`${t.id}-t${k}`, t.id, start, 8));
    }
  }
  // Link groups need two members: V1 and A1 share g{k}; A2 gets its own.
  for (const c of clips) if (c.trackId === "A2") c.linkedGroupId = null;
  const markers = Array.from({ length: 200 }, (_, i) => ({ id: `k${i}`, frame: i * 600, label: `m${i}`, color: "#FFC53D" }));
  return makeDoc({ tracks, clips, transitions, markers, metas });
}

const f = bigFixture();
const input = writerInput(f, { target: "premiere" });
const xml = sequenceToXmeml(input).text;

// The save path of the sequence itself: its JSON form as text.
const save = () => void JSON.stringify(serializeSequence(f.doc));
const tasks: Record<string, () => void> = {
  FCPXML: () => void sequenceToFcpxml(input),
  "FCP7 XML": () => void sequenceToXmeml(input),
  ALE: () => void mediaToAle(input),
  CMX3600: () => void sequenceToCmx3600(input),
  OpenTimelineIO: () => void sequenceToOtio(input),
  "project bundle": () => void sequenceToProjectBundle(input),
  "parseXmeml (FCP7 XML of it)": () => void parseXmeml(xml),
};

// Ratios of the fastest of interleaved runs hold up better on a busy machine
// than vitest's own table.
function interleavedRatios(rounds = 8): Record<string, number> {
  const names = ["save", ...Object.keys(tasks)];
  const fns = [save, ...Object.values(tasks)];
  const best = fns.map(() => Infinity);
  for (let r = 0; r < rounds; r++) {
    fns.forEach((fn, i) => {
      const t = performance.now();
      fn();
      best[i] = Math.min(best[i], performance.now() - t);
    });
  }
  return Object.fromEntries(names.map((n, i) => [n, best[i] / best[0]]));
}

const ratios = interleavedRatios();
console.log(
  `${f.doc.clips.length} clips; against serializeSequence + JSON.stringify (fastest of 8 interleaved runs): ` +
    Object.entries(ratios)
      .filter(([n]) => n !== "save")
      .map(([n, r]) => `${n} ${r.toFixed(1)}×`)
      .join(", "),
);

describe("writers on 10,000 clips", () => {
  bench("serializeSequence + JSON.stringify", save);
  bench("FCPXML", () => {
    sequenceToFcpxml(input);
  });
  bench("FCP7 XML", () => {
    sequenceToXmeml(input);
  });
  bench("ALE", () => {
    mediaToAle(input);
  });
  bench("CMX3600", () => {
    sequenceToCmx3600(input);
  });
  bench("OpenTimelineIO", () => {
    sequenceToOtio(input);
  });
  bench("project bundle", () => {
    sequenceToProjectBundle(input);
  });
});

describe("importer on the same sequence's FCP7 XML", () => {
  bench("serializeSequence + JSON.stringify", save);
  bench("parseXmeml", () => {
    parseXmeml(xml);
  });
});
