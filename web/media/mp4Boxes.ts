// The top-level boxes of an MP4 file, read from their headers alone.
import { readRange, type ByteSource } from "./byteSource";

export interface TopBox {
  type: string;
  start: number;
  size: number;
}

/** The top-level boxes of an ISO BMFF file, from their 8- or 16-byte headers only. */
export async function listTopBoxes(source: ByteSource): Promise<TopBox[]> {
  const boxes: TopBox[] = [];
  const fileSize = source.size;
  let offset = 0;
  while (fileSize - offset >= 8) {
    const head = await readRange(source, offset, offset + 16);
    if (head.length < 8) break;
    const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
    let size = view.getUint32(0);
    const type = String.fromCharCode(head[4], head[5], head[6], head[7]);
    if (size === 1) {
      if (head.length < 16) break;
      size = view.getUint32(8) * 2 ** 32 + view.getUint32(12);
    } else if (size === 0) {
      size = fileSize - offset;
    }
    if (size <= 0) break;
    boxes.push({ type, start: offset, size });
    offset += size;
  }
  return boxes;
}

/** "type@start+size" for every box, space-separated, for error messages. */
export function boxesSeen(boxes: readonly TopBox[]): string {
  return boxes.map((b) => `${b.type}@${b.start}+${b.size}`).join(" ");
}
