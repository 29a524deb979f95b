// One ripple edit on a 10,000-clip sequence through the editor store, with
// one reactive reader per clip, so every clip the edit moves wakes its reader.
// Run: npx vitest bench --run --config bench/vitest.store.config.ts
// Target: p95 at most 16 ms (printed below vitest's table).
import { createComputed, createRoot } from "solid-js";
import { bench, describe } from "vitest";
import { SequenceDoc, type Clip } from "../web/model";
import { setFreezeSharedRecords } from "../web/ops";
import { TEST_MEDIA, TEST_SETTINGS, testRefs } from "../web/ops/testing/media";
import { clipReader, storeInternals, useWrenlyNleStore } from "../web/store/store";
import { fakeWorld, memoryProject } from "../web/store/testing/fakes";

const CLIPS = 10_000;

function bigDoc(): SequenceDoc {
  const clips: Clip[] = [];
  for (let i = 0; i < CLIPS; i++) {
    clips.push({
      id: `k${i}`,
      trackId: "V1",
      mediaId: "m",
      role: "video",
      recStart: i * 10,
      recDur: 10,
      srcIn: (i * 7) % 900,
      linkedGroupId: null,
      gainDb: 0,
      opacity: 1,
      color: null,
      transform: null,
      keyframes: null,
      speed: null,
      label: `Clip ${i}`,
    });
  }
  return new SequenceDoc({
    settings: TEST_SETTINGS,
    tracks: [{ id: "V1", kind: "video", index: 0, name: "V1", muted: false, solo: false, locked: false }],
    clips,
    mediaRefs: testRefs(),
  });
}

const store = useWrenlyNleStore({ services: fakeWorld().services, localProject: memoryProject() });
for (const m of TEST_MEDIA) store.pool.add(m);
store.session.loadDoc(bigDoc());
storeInternals(store).documentChanged();

let wakes = 0;
createRoot(() => {
  for (let i = 0; i < CLIPS; i++) {
    const read = clipReader(store, `k${i}`);
    createComputed(() => {
      read();
      wakes++;
    });
  }
});

let next = 0;
function rippleOnce(): void {
  // Deleting a clip near the middle moves the ~5,000 clips after it.
  const id = `k${4000 + (next++ % 2000)}`;
  const result = store.runOps([{ name: "delete_clips", args: { clipIds: [id], ripple: true } }]);
  if (!result.ok) throw new Error(result.message);
}

function percentile95(samples: number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)];
}

function measure(rounds = 60): { p95: number; median: number; wakesPerEdit: number } {
  const times: number[] = [];
  let woke = 0;
  for (let i = 0; i < rounds; i++) {
    const before = wakes;
    const t0 = performance.now();
    rippleOnce();
    times.push(performance.now() - t0);
    woke += wakes - before;
    store.undo();
  }
  const sorted = [...times].sort((a, b) => a - b);
  return { p95: percentile95(times), median: sorted[sorted.length >> 1], wakesPerEdit: Math.round(woke / rounds) };
}

describe("store ripple edit, 10,000 clips, one reader per clip", () => {
  bench(
    "runOps(delete_clips ripple) + reader updates",
    () => {
      rippleOnce();
      store.undo();
    },
    { iterations: 30 },
  );
  let reported = false;
  bench("report", () => {}, {
    iterations: 1,
    setup: () => {
      // The runner calls setup for its warm-up pass too; the report is printed once.
      if (reported) return;
      reported = true;
      for (const frozen of [false, true]) {
        setFreezeSharedRecords(frozen);
        measure(10); // warm up
        const r = measure();
        console.log(
          `store ripple, shared records ${frozen ? "frozen" : "not frozen"}: p95 ${r.p95.toFixed(2)} ms, median ${r.median.toFixed(2)} ms, ${r.wakesPerEdit} readers woken per edit (target p95 ≤ 16 ms)`,
        );
      }
      setFreezeSharedRecords(false);
    },
  });
});
