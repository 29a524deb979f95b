import { readRange, type ByteSource } from "./byteSource";
import type { SampleEntry } from "./demuxTypes";

/**
 * The bytes of each sample, in the order given. Samples stored back to back
 * are fetched with one range read and handed out as views of it.
 */
export async function readSamples(source: ByteSource, samples: readonly SampleEntry[]): Promise<Uint8Array[]> {
  const out: Uint8Array[] = [];
  let i = 0;
  while (i < samples.length) {
    const runStart = samples[i].offset;
    let runEnd = runStart + samples[i].size;
    let j = i + 1;
    while (j < samples.length && samples[j].offset === runEnd) {
      runEnd += samples[j].size;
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
