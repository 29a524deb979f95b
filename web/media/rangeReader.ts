// Remote media read over HTTP Range requests through a block cache: 1 MiB
// blocks, consecutive missing blocks fetched in one request, a request in
// flight shared by every read that needs its blocks, least recently used
// blocks dropped past the limit.
import { redactUrl } from "../server/redact";
import type { ByteSource } from "./byteSource";

export type RangeFetch = (input: string, init?: RequestInit) => Promise<Response>;

export interface RangeReaderOptions {
  fetchFn?: RangeFetch;
  blockSize?: number;
  maxBlocks?: number;
}

export const DEFAULT_BLOCK_SIZE = 1_048_576;
export const DEFAULT_MAX_BLOCKS = 96;

type Run = Promise<Map<number, Uint8Array>>;

export class RangeReader implements ByteSource {
  readonly blockSize: number;
  readonly maxBlocks: number;
  readonly fetchFn: RangeFetch;
  /** Block index → bytes, least recently used first. */
  readonly blocks = new Map<number, Uint8Array>();
  readonly pending = new Map<number, Run>();
  requestCount = 0;

  constructor(
    readonly url: string,
    readonly size: number,
    options: RangeReaderOptions = {},
  ) {
    this.blockSize = options.blockSize ?? DEFAULT_BLOCK_SIZE;
    this.maxBlocks = options.maxBlocks ?? DEFAULT_MAX_BLOCKS;
    this.fetchFn = options.fetchFn ?? ((input, init) => fetch(input, init));
  }

  slice(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> } {
    const s = Math.max(0, start);
    const e = Math.min(this.size, end);
    return { arrayBuffer: async () => (await this.read(s, e)).buffer as ArrayBuffer };
  }

  async read(start: number, end: number): Promise<Uint8Array> {
    if (end <= start) return new Uint8Array(0);
    const out = new Uint8Array(end - start);
    const first = Math.floor(start / this.blockSize);
    const last = Math.floor((end - 1) / this.blockSize);
    // The read keeps its own hold on every block it needs, so an eviction by a
    // concurrent run (or a read wider than the cache) loses nothing.
    const held = new Map<number, Uint8Array>();
    const waits: Promise<void>[] = [];
    const join = (run: Run, from: number, to: number) =>
      waits.push(
        run.then((got) => {
          for (let i = from; i <= to; i++) {
            const b = got.get(i);
            if (b) held.set(i, b);
          }
        }),
      );
    let runStart = -1;
    const closeRun = (upTo: number) => {
      if (runStart < 0) return;
      join(this.fetchRun(runStart, upTo), runStart, upTo);
      runStart = -1;
    };
    for (let i = first; i <= last; i++) {
      const cached = this.blocks.get(i);
      if (cached) {
        closeRun(i - 1);
        held.set(i, cached);
        continue;
      }
      const inFlight = this.pending.get(i);
      if (inFlight) {
        closeRun(i - 1);
        join(inFlight, i, i);
        continue;
      }
      if (runStart < 0) runStart = i;
    }
    closeRun(last);
    await Promise.all(waits);
    for (let i = first; i <= last; i++) {
      const cached = this.blocks.get(i);
      if (cached) {
        this.blocks.delete(i);
        this.blocks.set(i, cached);
      }
      const block = held.get(i)!;
      const blockStart = i * this.blockSize;
      const from = Math.max(start, blockStart);
      const to = Math.min(end, blockStart + block.byteLength);
      if (to > from) out.set(block.subarray(from - blockStart, to - blockStart), from - start);
    }
    return out;
  }

  private fetchRun(first: number, last: number): Run {
    const from = first * this.blockSize;
    const to = Math.min(this.size, (last + 1) * this.blockSize) - 1;
    this.requestCount += 1;
    const run: Run = (async () => {
      try {
        const res = await this.fetchFn(this.url, { headers: { Range: `bytes=${from}-${to}` } });
        if (!res.ok) throw new Error(`range request failed: ${res.status}`);
        // A server that ignores Range sends the file from its start: never
        // mistake those bytes for the run's.
        if (res.status !== 206) throw new Error(`range request failed: ${res.status} (the server ignored the range)`);
        const body = new Uint8Array(await res.arrayBuffer());
        const expected = to - from + 1;
        if (body.byteLength < expected) {
          throw new Error(`range request failed: short reply (${body.byteLength} of ${expected} bytes)`);
        }
        const got = new Map<number, Uint8Array>();
        for (let j = 0; first + j <= last; j++) {
          const block = body.slice(j * this.blockSize, Math.min(expected, (j + 1) * this.blockSize));
          got.set(first + j, block);
          this.blocks.delete(first + j);
          this.blocks.set(first + j, block);
        }
        while (this.blocks.size > this.maxBlocks) {
          const oldest = this.blocks.keys().next().value as number;
          this.blocks.delete(oldest);
        }
        return got;
      } finally {
        for (let i = first; i <= last; i++) this.pending.delete(i);
      }
    })();
    for (let i = first; i <= last; i++) this.pending.set(i, run);
    return run;
  }
}

function sizeFrom(res: Response): number | null {
  if (res.status === 206) {
    const range = res.headers.get("content-range");
    if (range !== null) {
      const m = /\/\s*(\d+)\s*$/.exec(range);
      return m ? Number(m[1]) : null;
    }
  }
  if (res.ok) {
    const length = res.headers.get("content-length");
    return length === null || length.trim() === "" ? null : Number(length);
  }
  return null;
}

export async function openRangeUrl(url: string, options: RangeReaderOptions = {}): Promise<RangeReader> {
  const fetchFn = options.fetchFn ?? ((input: string, init?: RequestInit) => fetch(input, init));
  const res = await fetchFn(url, { headers: { Range: "bytes=0-0" } });
  const size = sizeFrom(res);
  // The body is not needed; let the connection go.
  void res.body?.cancel().catch(() => undefined);
  if (size === null || !Number.isFinite(size)) {
    throw new Error(`cannot determine size of ${redactUrl(url)} (status ${res.status}) — Range support is required`);
  }
  return new RangeReader(url, size, { ...options, fetchFn });
}
