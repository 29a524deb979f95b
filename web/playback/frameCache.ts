// The decoded-frame cache of one source and its compressed-payload cache.
import { ImagePins, type Closable } from "./imagePins";

export class FrameCache<T extends Closable = Closable> {
  readonly capacity: number;
  /** Frame number → image, least recently used first. */
  readonly frames = new Map<number, T>();
  /** Frames stored by the latest non-prefetch decode; evicted only once a play passed them. */
  live = new Set<number>();
  /** Where the latest drawing request was, and its direction. */
  private drawing: { frame: number; dir: number } | null = null;

  constructor(
    capacity: number,
    private readonly pins: ImagePins = new ImagePins(),
  ) {
    this.capacity = Math.max(1, capacity);
  }

  get size(): number {
    return this.frames.size;
  }

  get liveSize(): number {
    return this.live.size;
  }

  get(n: number): T | undefined {
    const img = this.frames.get(n);
    if (img === undefined) return undefined;
    this.frames.delete(n);
    this.frames.set(n, img);
    return img;
  }

  has(n: number): boolean {
    return this.frames.has(n);
  }

  hasRoomFor(k: number): boolean {
    return this.capacity - this.liveSize >= k;
  }

  admit(entries: readonly (readonly [number, T])[], anchor: number, dir: number, isLive: boolean): void {
    const limit = isLive ? this.capacity : Math.max(0, this.capacity - this.liveSize);
    const key = (n: number) => {
      const ahead = (n - anchor) * dir;
      return ahead >= 0 ? ahead : 1_000_000_000 - ahead;
    };
    const order = [...entries].sort((a, b) => key(a[0]) - key(b[0]));
    const stored = new Set<number>();
    for (const [n, img] of order) {
      if (stored.size >= limit) {
        this.pins.close(img);
        continue;
      }
      const old = this.frames.get(n);
      if (old !== undefined) {
        this.frames.delete(n);
        if (old !== img) this.pins.close(old);
      }
      this.frames.set(n, img);
      stored.add(n);
    }
    if (isLive) this.live = stored;
    this.evict(stored);
  }

  /** A drawing request reached this frame: what lies behind it goes first when room is short. */
  follow(frame: number, dir: number): void {
    this.drawing = { frame, dir };
  }

  evict(protect: ReadonlySet<number> = new Set()): void {
    if (this.frames.size <= this.capacity) return;
    // Least recently used first, but frames a play already passed before
    // those it has yet to reach: a prefetch into the next GOP must not push
    // out the rest of this one.
    const d = this.drawing;
    const passed = (n: number) => d !== null && (n - d.frame) * d.dir < 0;
    for (const pass of [true, false]) {
      for (const [n, img] of this.frames) {
        if (this.frames.size <= this.capacity) return;
        if (protect.has(n) || passed(n) !== pass || (!pass && this.live.has(n))) continue;
        this.frames.delete(n);
        this.live.delete(n);
        this.pins.close(img);
      }
    }
  }

  clear(): void {
    for (const img of this.frames.values()) this.pins.close(img);
    this.frames.clear();
    this.live = new Set();
  }
}

export const GOP_BYTES_BUDGET = 67_108_864;

export class GopByteCache {
  readonly budget: number;
  readonly runs = new Map<number, Uint8Array[]>();
  private held = 0;

  constructor(budget = GOP_BYTES_BUDGET) {
    this.budget = Math.max(0, budget);
  }

  get bytes(): number {
    return this.held;
  }

  get(g: number): Uint8Array[] | undefined {
    const run = this.runs.get(g);
    if (run === undefined) return undefined;
    this.runs.delete(g);
    this.runs.set(g, run);
    return run;
  }

  put(g: number, payloads: Uint8Array[]): void {
    let size = 0;
    for (const p of payloads) size += p.byteLength;
    if (size > this.budget) return;
    const old = this.runs.get(g);
    if (old) {
      this.runs.delete(g);
      for (const p of old) this.held -= p.byteLength;
    }
    this.runs.set(g, payloads);
    this.held += size;
    for (const [k, run] of this.runs) {
      if (this.held <= this.budget) break;
      this.runs.delete(k);
      for (const p of run) this.held -= p.byteLength;
    }
  }

  clear(): void {
    this.runs.clear();
    this.held = 0;
  }
}
