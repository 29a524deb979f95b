// Test-only: seeded damage to media files.
import { listTopBoxes } from "../mp4Boxes";
import { MemorySource } from "./fixtures";

/** mulberry32: small, fast and good enough to pick mutations. */
export function prng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface Original {
  bytes: Uint8Array;
  /** Ranges the probe reads: where damage matters. */
  hot: Array<[number, number]>;
}

export async function hotRanges(bytes: Uint8Array): Promise<Array<[number, number]>> {
  const head: [number, number] = [0, Math.min(bytes.length, 4096)];
  if (bytes[0] === 0x1a) return [head];
  const boxes = await listTopBoxes(new MemorySource(bytes));
  return [head, ...boxes.filter((b) => b.type === "moov" || b.type === "moof").map((b): [number, number] => [b.start, b.start + b.size])];
}

export function mutate(original: Original, seed: number): { bytes: Uint8Array; what: string } {
  const rand = prng(seed);
  const int = (n: number): number => Math.floor(rand() * n);
  const size = original.bytes.length;
  const spot = (): number => {
    if (rand() < 0.25) return int(size);
    const [a, b] = original.hot[int(original.hot.length)];
    return a + int(Math.max(1, b - a));
  };
  const kind = int(3);
  if (kind === 0) {
    const cut = spot();
    return { bytes: original.bytes.slice(0, cut), what: `truncate at ${cut}` };
  }
  const bytes = original.bytes.slice();
  if (kind === 1) {
    const flips = 1 + int(8);
    const at: number[] = [];
    for (let i = 0; i < flips; i++) {
      const p = Math.min(size - 1, spot());
      bytes[p] ^= 1 << int(8);
      at.push(p);
    }
    return { bytes, what: `flip bits at ${at.join(",")}` };
  }
  const start = spot();
  const length = 1 + int(256);
  bytes.fill(0, start, Math.min(size, start + length));
  return { bytes, what: `zero ${length} bytes at ${start}` };
}
