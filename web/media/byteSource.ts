/**
 * The page's one way to read media bytes. A File or Blob, a native file blob
 * and a range reader all fit this shape.
 */
export interface ByteSource {
  readonly size: number;
  /** Bytes from max(0, start) up to min(size, end), end exclusive. */
  slice(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

/** Reads [start, end) of a source as bytes (clamped to the source). */
export async function readRange(source: ByteSource, start: number, end: number): Promise<Uint8Array> {
  const s = Math.max(0, start);
  const e = Math.min(source.size, end);
  if (e <= s) return new Uint8Array(0);
  return new Uint8Array(await source.slice(s, e).arrayBuffer());
}
