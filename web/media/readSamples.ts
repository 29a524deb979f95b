// Reads runs of samples' bytes in as few range reads as the gaps between them allow.
import { readRange, type ByteSource } from "./byteSource";
import type { SampleEntry } from "./demuxTypes";

/**
 * Bytes between two samples that are read and thrown away rather than asked
 * for in a second read. A file that interleaves its tracks sample by sample
 * (as ffmpeg writes them) puts a few hundred bytes of sound between two
 * pictures, and a picture between two pieces of sound: read one run at a
 * time, one GOP took 30 requests through the shell. A request costs the page
 * and the shell more than 64 KiB of bytes do (the shell hands out about
 * 100 MB/s).
 */
export const READ_GAP_BYTES = 65_536;

/**
 * The bytes of each sample, in the order given. Samples stored back to back,
 * or apart by at most READ_GAP_BYTES, are fetched with one range read and
 * handed out as views of it.
 */
export async function readSamples(source: ByteSource, samples: readonly SampleEntry[]): Promise<Uint8Array[]> {
  const out: Uint8Array[] = [];
  let i = 0;
  while (i < samples.length) {
    const runStart = samples[i].offset;
    let runEnd = runStart + samples[i].size;
    let j = i + 1;
    while (j < samples.length && samples[j].offset >= runEnd && samples[j].offset - runEnd <= READ_GAP_BYTES) {
      runEnd = samples[j].offset + samples[j].size;
      j++;
    }
    const bytes = await readRange(source, runStart, runEnd);
    for (let k = i; k < j; k++) {
      const from = samples[k].offset - runStart;
      out.push(bytes.subarray(Math.min(from, bytes.length), Math.min(from + samples[k].size, bytes.length)));
    }
    i = j;
  }
  return out;
}
