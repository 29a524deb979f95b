// Test-only: a ByteSource over bytes in memory.
import type { ByteSource } from "../byteSource";

/** A ByteSource over bytes in memory that counts what is read. */
export class MemorySource implements ByteSource {
  reads = 0;
  bytesRead = 0;
  constructor(readonly bytes: Uint8Array) {}
  get size(): number {
    return this.bytes.length;
  }
  slice(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> } {
    const s = Math.max(0, start);
    const e = Math.min(this.bytes.length, end);
    const part = this.bytes.slice(s, Math.max(s, e));
    this.reads++;
    this.bytesRead += part.length;
    return { arrayBuffer: async () => part.buffer };
  }
}
