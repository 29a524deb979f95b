// The interchange benchmark's sequences and timing, shared by the Node run
// (interchange.bench.ts) and the webview run (interchange.window.ts).
import { serializeSequence } from "../web/model";
import { mediaToAle } from "../web/interchange/ale";
import { sequenceToAaf } from "../web/interchange/aaf/writer";
import { sequenceToProjectBundle } from "../web/interchange/bundle";
import { sequenceToCmx3600 } from "../web/interchange/cmx3600";
import { sequenceToFcpxml } from "../web/interchange/fcpxml";
import { sequenceToOtio } from "../web/interchange/otio";
import { clip, makeDoc, meta, track, transition, videoInfo, writerInput } from "../web/interchange/testing/docs";
import type { ExportMediaMeta } from "../web/interchange/types";
import { sequenceToXmeml } from "../web/interchange/xmeml";
import { parseXmeml } from "../web/interchange/xmeml/import";

/** `clips` clips over two video and two audio tracks, linked pairs, dissolves every tenth cut, markers. */
export function bigFixture(clips: number) {
  const perTrack = clips / 4;
  const metas: Record<string, ExportMediaMeta> = {};
  for (let i = 0; i < 100; i++)
    metas[`m${i}`] = meta(`clip_${i}.mov`, videoInfo({ nbFrames: 1_000_000 }), { reel: `R${i}`, sourceTcFrames: i * 1000 });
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

export const SIZES = [1_000, 10_000, 100_000];
export const WRITERS = ["FCPXML", "FCP7 XML", "CMX3600", "OpenTimelineIO", "ALE", "project bundle", "AAF"];

export function tasksFor(clips: number) {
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

/** performance.now()'s step: WebKit rounds it to a millisecond, Node does not. */
function clockStep(): number {
  let step = Infinity;
  let last = performance.now();
  for (let seen = 0; seen < 5;) {
    const t = performance.now();
    if (t !== last) {
      step = Math.min(step, t - last);
      last = t;
      seen++;
    }
  }
  return step;
}

// One run's time; on a coarse clock, the mean of as many runs as fill 25 of its steps.
function runTime(fn: () => void, step: number): number {
  const t0 = performance.now();
  let t = t0;
  let n = 0;
  do {
    fn();
    n++;
    t = performance.now();
  } while (step > 0.01 && t - t0 < 25 * step);
  return (t - t0) / n;
}

// Each task runs in turn with the save, and the fastest of those runs counts:
// that holds up better on a busy machine than vitest's own table, and leaves
// no task measured in the heap another one left behind.
export function fastest(tasks: Record<string, () => void>, rounds: number): Record<string, number> {
  const step = clockStep();
  const best: Record<string, number> = {};
  for (const n of Object.keys(tasks)) {
    if (n === "save") continue;
    let save = Infinity;
    let task = Infinity;
    for (let r = 0; r < rounds; r++) {
      save = Math.min(save, runTime(tasks.save, step));
      task = Math.min(task, runTime(tasks[n], step));
    }
    best[n] = task;
    best[`${n} save`] = save;
  }
  return best;
}

/** Fastest times at each size, `rounds` runs of each task (fewer at 100,000 clips). */
export function measure(rounds = 8): Map<number, Record<string, number>> {
  const times = new Map<number, Record<string, number>>();
  for (const n of SIZES) times.set(n, fastest(tasksFor(n), n >= 100_000 ? Math.ceil(rounds / 3) : rounds));
  return times;
}

/** The report: each size's ratios to the save, then the growth from size to size. */
export function report(times: Map<number, Record<string, number>>, where: string): string {
  const ms = (v: number) => (v < 10 ? v.toFixed(2) : v.toFixed(0));
  const lines = [`interchange ${where} against serializeSequence + JSON.stringify (fastest of runs taken in turn with the save)`];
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
  return lines.join("\n");
}
