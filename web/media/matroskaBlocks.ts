// Matroska Block and SimpleBlock headers and their lacing.
import { readEbmlSize } from "./ebml";

/** How many bytes of a block are read to find its header and lace sizes. */
export const BLOCK_HEAD_BYTES = 4096;

export interface BlockHeader {
  trackNumber: number;
  relativeTime: number;
  flags: number;
  /** Frames of the block as [offset in the payload, size]. */
  frames: Array<[number, number]>;
}

/**
 * Parses a Block or SimpleBlock from its first bytes. `payloadSize` is the
 * whole payload's size. Returns null for a header that cannot be read or lace
 * sizes that do not fit the payload.
 */
export function parseBlockHeader(head: Uint8Array, payloadSize: number): BlockHeader | null {
  const tn = readEbmlSize(head, 0);
  if (!tn) return null;
  let pos = tn.length;
  if (pos + 3 > head.length) return null;
  const relativeTime = (((head[pos] << 8) | head[pos + 1]) << 16) >> 16;
  const flags = head[pos + 2];
  pos += 3;
  const lacing = (flags >> 1) & 3;
  const frames: Array<[number, number]> = [];
  if (lacing === 0) {
    if (payloadSize < pos) return null;
    frames.push([pos, payloadSize - pos]);
    return { trackNumber: tn.value, relativeTime, flags, frames };
  }
  if (pos >= head.length) return null;
  const count = head[pos] + 1;
  pos += 1;
  const sizes: number[] = [];
  if (lacing === 2) {
    const each = Math.floor((payloadSize - pos) / count);
    if (each < 0) return null;
    for (let i = 0; i < count; i++) sizes.push(each);
  } else if (lacing === 1) {
    for (let i = 0; i < count - 1; i++) {
      let size = 0;
      for (;;) {
        if (pos >= head.length) return null;
        const b = head[pos++];
        size += b;
        if (b < 255) break;
      }
      sizes.push(size);
    }
  } else {
    const first = readEbmlSize(head, pos);
    if (!first) return null;
    pos += first.length;
    let prev = first.value;
    if (count > 1) sizes.push(prev);
    for (let i = 1; i < count - 1; i++) {
      const diff = readEbmlSize(head, pos);
      if (!diff) return null;
      pos += diff.length;
      prev += diff.value - (2 ** (7 * diff.length - 1) - 1);
      if (prev < 0) return null;
      sizes.push(prev);
    }
  }
  let offset = pos;
  for (const size of sizes) {
    frames.push([offset, size]);
    offset += size;
  }
  if (offset > payloadSize) return null;
  if (lacing !== 2 && payloadSize - offset > 0) frames.push([offset, payloadSize - offset]);
  return { trackNumber: tn.value, relativeTime, flags, frames };
}
