// Test-only: the process a guard runs parsers in (see guard.ts). One input
// at a time: a hang or an abort ends only this process.
import type { ParseTarget } from "./parseTargets";

interface Job {
  id: number;
  target: ParseTarget;
  bytes: Uint8Array;
}

// mp4box reports every damaged box on the console; the verdicts are what count.
for (const level of ["error", "warn", "info", "log", "debug"] as const) console[level] = () => {};

// The largest buffer an input asked for: fresh memory is mapped lazily, so a
// parser that asks for gigabytes and then fails shows in no memory figure.
let largest = 0;
function watched<T extends object>(type: T, bytesPerElement: number): T {
  const proxy: T = new Proxy(type, {
    construct(target, args: unknown[], newTarget: new (...a: unknown[]) => object) {
      if (typeof args[0] === "number") largest = Math.max(largest, args[0] * bytesPerElement);
      return Reflect.construct(
        target as new (...a: unknown[]) => object,
        args,
        (newTarget as unknown) === proxy ? (target as new (...a: unknown[]) => object) : newTarget,
      ) as object;
    },
  });
  return proxy;
}
const g = globalThis as unknown as Record<string, object>;
for (const [name, size] of [
  ["ArrayBuffer", 1],
  ["Uint8Array", 1],
  ["Int8Array", 1],
  ["Uint16Array", 2],
  ["Int16Array", 2],
  ["Uint32Array", 4],
  ["Int32Array", 4],
  ["Float32Array", 4],
  ["Float64Array", 8],
] as const) {
  g[name] = watched(g[name], size);
}

// Loaded after the watch, so that classes built on these types see it too.
const { runTarget } = await import("./parseTargets");

process.on("message", (job: Job) => {
  largest = 0;
  // A plain copy: what arrives may be a Buffer, whose slices share memory.
  void runTarget(job.target, new Uint8Array(job.bytes)).then((verdict) => {
    // Peak resident memory so far, so the guard sees what an input made the process touch.
    process.send!({ id: job.id, verdict, maxRssKiB: process.resourceUsage().maxRSS, largestBytes: largest });
  });
});
process.send!({ ready: true, maxRssKiB: process.resourceUsage().maxRSS });
