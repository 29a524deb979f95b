import { describe, expect, it } from "vitest";
import type { ByteSource } from "./byteSource";
import type { SampleEntry } from "./demuxTypes";
import { READ_GAP_BYTES, readSamples } from "./readSamples";

/** A file whose byte i is i mod 251, counting the range reads asked of it. */
function countingFile(size: number) {
  const reads: [number, number][] = [];
  const bytes = Uint8Array.from({ length: size }, (_, i) => i % 251);
  const file: ByteSource = {
    size,
    slice: (s, e) => {
      reads.push([s, e]);
      return { arrayBuffer: async () => bytes.slice(s, e).buffer };
    },
  };
  return { file, reads, bytes };
}

const sample = (offset: number, size: number): SampleEntry => ({ offset, size, ctsUs: 0, dtsUs: 0, isSync: false });

describe("readSamples", () => {
  it.each([
    // Pictures with a little sound between them, as ffmpeg interleaves a file: one read.
    { name: "interleaved", samples: [sample(100, 5000), sample(5400, 4000), sample(9700, 6000)], reads: [[100, 15700]] },
    { name: "back to back", samples: [sample(0, 10), sample(10, 10)], reads: [[0, 20]] },
    {
      name: "apart by more than the gap",
      samples: [sample(0, 10), sample(10 + READ_GAP_BYTES + 1, 10)],
      reads: [
        [0, 10],
        [READ_GAP_BYTES + 11, READ_GAP_BYTES + 21],
      ],
    },
    // A sample stored before the one read last starts a read of its own.
    {
      name: "stored out of order",
      samples: [sample(5000, 100), sample(1000, 100)],
      reads: [
        [5000, 5100],
        [1000, 1100],
      ],
    },
  ])("reads $name samples with the fewest reads and hands out each sample's own bytes", async ({ samples, reads }) => {
    const { file, reads: asked, bytes } = countingFile(200_000);
    const out = await readSamples(file, samples);
    expect(asked).toEqual(reads);
    expect(out.map((b) => [...b])).toEqual(samples.map((s) => [...bytes.subarray(s.offset, s.offset + s.size)]));
    // Views of one read, not copies.
    expect(new Set(out.map((b) => b.buffer)).size).toBe(reads.length);
  });

  it("cuts a sample that runs past the end of the file", async () => {
    const { file } = countingFile(1000);
    const out = await readSamples(file, [sample(900, 50), sample(980, 50)]);
    expect(out.map((b) => b.length)).toEqual([50, 20]);
  });
});
