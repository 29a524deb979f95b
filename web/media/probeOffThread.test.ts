// The page's side of the probe worker, with a stand-in Worker that runs the
// worker's own module on this thread: reads go through the page, typed errors
// come back typed, and a worker that works past its bound is stopped.
import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { MediaImportError } from "./mediaImportError";
import { probeMedia } from "./probeMedia";
import { probeOffThread } from "./probeOffThread";
import { handle } from "./probeWorkerMain";
import { fileSource, fixturePath } from "./testing/fixtures";
import type { ByteSource } from "./byteSource";

let good: Uint8Array;
beforeAll(async () => {
  good = fileSource(await fixturePath("r25.mp4")).bytes;
});

const workers: FakeWorker[] = [];

/** Runs the worker's handler here; `stall` makes it take its start message and never answer. */
class FakeWorker {
  static stall = false;
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  terminated = false;
  constructor() {
    workers.push(this);
    // The worker module answers through the global postMessage.
    vi.stubGlobal("postMessage", (data: unknown) => setTimeout(() => !this.terminated && this.onmessage?.({ data } as MessageEvent)));
  }
  postMessage(data: { read?: number }): void {
    if (FakeWorker.stall && data.read === undefined) return;
    setTimeout(() => handle({ data } as MessageEvent));
  }
  terminate(): void {
    this.terminated = true;
  }
}

class SlowSource implements ByteSource {
  constructor(
    readonly bytes: Uint8Array,
    readonly delayMs: number,
  ) {}
  get size(): number {
    return this.bytes.length;
  }
  slice(start: number, end: number) {
    const part = this.bytes.slice(Math.max(0, start), Math.min(this.bytes.length, end));
    return { arrayBuffer: () => new Promise<ArrayBuffer>((r) => setTimeout(() => r(part.buffer), this.delayMs)) };
  }
}

describe("probeOffThread", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    FakeWorker.stall = false;
    workers.length = 0;
  });

  test("probes through the worker as on this thread", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    const r = await probeOffThread(new SlowSource(good, 5));
    const here = await probeMedia(new SlowSource(good, 0));
    expect({ ...r.media, probe: undefined }).toEqual({ ...here.media, probe: undefined });
    expect(workers.map((w) => w.terminated)).toEqual([true]);
  });

  test("the time the page spends reading does not count against the bound", async () => {
    // A worker that only reads: three reads, each twice as long as the bound, then its answer.
    class Reader extends FakeWorker {
      override postMessage(data: { read?: number }): void {
        const next = (data.read ?? 0) + 1;
        setTimeout(() => this.onmessage?.({ data: next <= 3 ? { read: next, start: 0, end: 8 } : { result: "probed" } } as MessageEvent));
      }
    }
    vi.stubGlobal("Worker", Reader);
    await expect(probeOffThread(new SlowSource(good, 1000), 500)).resolves.toBe("probed");
  });

  test("a typed refusal comes back typed", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    const damaged = good.slice(0, 40);
    const err = await probeOffThread(new SlowSource(damaged, 0)).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(MediaImportError);
    expect((err as MediaImportError).code).toBe("malformed");
  });

  test("a worker that works past the bound is stopped and the file refused", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    FakeWorker.stall = true;
    const err = await probeOffThread(new SlowSource(good, 0), 50).catch((e: unknown) => e);
    expect([(err as MediaImportError).code, (err as MediaImportError).message]).toEqual([
      "malformed",
      "this QuickTime/MP4 file could not be read in 0 seconds — its structure may be damaged. Re-copy the file and try again.",
    ]);
    expect(workers.map((w) => w.terminated)).toEqual([true]);
  });

  test("a container the page does not read is refused without a worker", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    const text = new TextEncoder().encode("just some words, not a movie at all");
    const err = await probeOffThread(new SlowSource(text, 0)).catch((e: unknown) => e);
    expect((err as MediaImportError).code).toBe("unknown-format");
    expect(workers).toEqual([]);
  });
});
