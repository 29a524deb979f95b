// One-operation batches (ripple insert, ripple delete, ripple trim) on a
// 10,000-clip sequence, each with its undo and redo, against a deep copy
// of the document (the project's own clone() and the platform's structuredClone). Run: npx vitest bench --run bench/ops.bench.ts
// Targets: p95 at most 16 ms per batch, and at most a tenth of a deep copy.
//
// Besides vitest's own table, the file prints percentiles of many timed
// rounds, their ratio to the fastest deep copy, and the same rounds in a
// history that deep-copies every state. Production builds do not freeze
// shared records; the figures are given without and with the freeze of
// development builds.
import { bench, describe } from "vitest";
import { SequenceDoc, type Clip, type Track } from "../web/model";
import { makeRng } from "../web/model/testing/prng";
import { applyOps, batchEdit } from "../web/ops/applyOps";
import { setFreezeSharedRecords } from "../web/ops/docShare";
import { EditSession } from "../web/ops/editSession";
import { UndoHistory } from "../web/ops/undoHistory";
import type { EditOp } from "../web/ops/editOpSpec";
import { testPool, testRefs, TEST_SETTINGS } from "../web/ops/testing/media";

const COLUMNS = 2500;
const LEN = 24;
const rng = makeRng(20261215);
const pool = testPool();

// Four tracks of touching 24-frame clips; the four clips of a column form a link group.
function grid(): SequenceDoc {
  const names = ["V1", "V2", "A1", "A2"];
  const tracks: Track[] = names.map((id, i) => ({
    id,
    kind: id.startsWith("A") ? "audio" : "video",
    index: i % 2,
    name: id,
    muted: false,
    solo: false,
    locked: false,
  }));
  const clips: Clip[] = [];
  for (let k = 0; k < COLUMNS; k++) {
    for (const t of tracks) {
      const rich = rng.chance(0.1);
      clips.push({
        id: `${t.id}-${k}`,
        trackId: t.id,
        mediaId: "m",
        role: t.kind,
        recStart: k * LEN,
        recDur: LEN,
        srcIn: rng.int(20, 900),
        linkedGroupId: `g${k}`,
        gainDb: 0,
        opacity: 1,
        color: rich ? { exposure: 0.1, contrast: 0, saturation: 1, temperature: 0, tint: 0 } : null,
        transform: null,
        keyframes: rich ? { opacity: [{ id: `k${k}${t.id}`, offset: 3, value: 0.5, interp: "linear", bezier: null }] } : null,
        speed: null,
        label: rich ? `shot ${k}` : "",
      });
    }
  }
  let n = 0;
  return new SequenceDoc({ settings: TEST_SETTINGS, tracks, clips, mediaRefs: testRefs(), idFactory: () => `n${n++}` });
}

const session = new EditSession(grid(), pool);
const column = () => rng.int(1, COLUMNS - 2);
const batches: Record<string, () => EditOp[]> = {
  "ripple insert": () => [{ name: "insert", args: { trackId: "V1", mediaId: "m", recStart: column() * LEN + 7, recDur: 10, srcIn: 0 } }],
  "ripple delete": () => {
    const k = column();
    return [{ name: "delete_clips", args: { clipIds: ["V1", "V2", "A1", "A2"].map((t) => `${t}-${k}`), ripple: true } }];
  },
  "ripple trim": () => [{ name: "ripple_trim", args: { clipId: `V1-${column()}`, edge: "out", deltaFrames: -5 } }],
};

/** A batch, its undo and its redo; the state is then undone again (untimed) so the document stays the same size. */
function round(ops: EditOp[]): number {
  const t = performance.now();
  const result = session.applyEdit(batchEdit(pool, ops));
  session.undo();
  session.redo();
  const ms = performance.now() - t;
  if (!result.ok) throw new Error(result.message);
  session.undo();
  return ms;
}

// The same rounds in a history that deep-copies: a working copy per batch
// and another copy for the history, as a session without shared records would.
const copyingHistory = new UndoHistory(grid(), (d: SequenceDoc) => d.clone());

function copyingRound(ops: EditOp[]): number {
  const t = performance.now();
  const copy = copyingHistory.current.clone();
  const batch = applyOps(copy, pool, ops);
  if (batch.ok) copyingHistory.record(copy);
  copyingHistory.undo();
  copyingHistory.redo();
  const ms = performance.now() - t;
  if (!batch.ok) throw new Error(batch.failure.message);
  copyingHistory.undo();
  return ms;
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

/** The sequence as plain data copied by the platform's own deep copy, for comparison with `clone()`. */
const plainSequence = () => ({
  settings: session.doc.settings,
  tracks: session.doc.tracks,
  clips: session.doc.clips,
  transitions: session.doc.transitions,
  markers: session.doc.markers,
  mediaRefs: session.doc.mediaRefs,
});

function report(rounds = 150): void {
  const deepCopy: number[] = [];
  const platformCopy: number[] = [];
  const times: Record<string, number[]> = {};
  const copying: Record<string, number[]> = {};
  for (let r = 0; r < rounds; r++) {
    for (const [name, make] of Object.entries(batches)) {
      (times[name] ??= []).push(round(make()));
      (copying[name] ??= []).push(copyingRound(make()));
    }
    const t = performance.now();
    session.doc.clone();
    deepCopy.push(performance.now() - t);
    const plain = plainSequence();
    const t2 = performance.now();
    structuredClone(plain);
    platformCopy.push(performance.now() - t2);
  }
  deepCopy.sort((a, b) => a - b);
  platformCopy.sort((a, b) => a - b);
  const copy = deepCopy[0];
  const platform = platformCopy[0];
  console.log(
    `${session.doc.clips.length} clips: clone() fastest ${copy.toFixed(2)} ms, median ${percentile(deepCopy, 0.5).toFixed(2)} ms; ` +
      `structuredClone of the sequence fastest ${platform.toFixed(2)} ms, median ${percentile(platformCopy, 0.5).toFixed(2)} ms`,
  );
  for (const [name, list] of Object.entries(times)) {
    list.sort((a, b) => a - b);
    const copied = copying[name].sort((a, b) => a - b);
    const p50 = percentile(list, 0.5);
    const p95 = percentile(list, 0.95);
    console.log(
      `${name} + undo + redo: p50 ${p50.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms, fastest ${list[0].toFixed(2)} ms; ` +
        `p50 ${(p50 / copy).toFixed(2)}× the fastest clone(), ${(p50 / platform).toFixed(2)}× the fastest structuredClone; ` +
        `with deep-copying undo: p50 ${percentile(copied, 0.5).toFixed(2)} ms, p95 ${percentile(copied, 0.95).toFixed(2)} ms (${rounds} rounds)`,
    );
  }
}

setFreezeSharedRecords(true);
console.log("— shared records frozen (development and test builds):");
report(60);
setFreezeSharedRecords(false);
console.log("— production builds:");
report();

describe(`one-operation batches on ${session.doc.clips.length} clips, with undo and redo`, () => {
  for (const [name, make] of Object.entries(batches)) bench(name, () => void round(make()));
  bench("deep copy of the document", () => void session.doc.clone());
  bench("structuredClone of the sequence", () => void structuredClone(plainSequence()));
  bench("ripple trim, deep-copying undo", () => void copyingRound(batches["ripple trim"]()));
});
