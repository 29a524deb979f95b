// The MP4 probe on a one-hour file with real sample counts (about 108,000 video
// and 169,000 audio samples), index at the front and at the end.
// Run: npx vitest bench --run bench/mp4Probe.bench.ts
// Targets: warm probes within 1.2× mp4box's own parse of the same index (which
// alone takes about 1.4–1.7 ms per 1,000 samples here); bytes read within 1.5× the index.
import { openSync, readSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createFile, MP4BoxBuffer } from "mp4box";
import { afterAll, beforeAll, bench, describe } from "vitest";
import type { ByteSource } from "../web/media/byteSource";
import { listTopBoxes } from "../web/media/mp4Boxes";
import { probeMedia } from "../web/media/probeMedia";
import { ffmpegWrite, keptFile, makeClip } from "../e2e/testing/media";

const DIR = join(tmpdir(), "splicewright-media-bench");

/** One minute encoded, then looped 60 times without re-encoding. */
function hourFiles(): { front: string; end: string } {
  const minute = keptFile(join(DIR, "minute.mp4"), (temp) =>
    makeClip(temp, {
      width: 32,
      height: 32,
      rate: 30,
      seconds: 60,
      tone: 440,
      preset: "ultrafast",
      gop: 30,
      pixelFormat: false,
      aac: { bitrate: "32k" },
    }),
  );
  const loop = ["-stream_loop", "59", "-i", minute, "-c", "copy"];
  return {
    front: keptFile(join(DIR, "hour-front.mp4"), (temp) => ffmpegWrite(temp, [...loop, "-movflags", "+faststart"])),
    end: keptFile(join(DIR, "hour-end.mp4"), (temp) => ffmpegWrite(temp, loop)),
  };
}

/** A ByteSource over a file on disk that counts the bytes it reads. */
class CountingFileSource implements ByteSource {
  bytesRead = 0;
  readonly size: number;
  private readonly fd: number;
  constructor(path: string) {
    this.fd = openSync(path, "r");
    this.size = statSync(path).size;
  }
  slice(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> } {
    return {
      arrayBuffer: async () => {
        const s = Math.max(0, start);
        const e = Math.min(this.size, end);
        const buf = new Uint8Array(Math.max(0, e - s));
        if (buf.length) readSync(this.fd, buf, 0, buf.length, s);
        this.bytesRead += buf.length;
        return buf.buffer;
      },
    };
  }
}

const files: Record<string, string> = {};
/** ftyp + moov of the front file: what mp4box alone is given. */
let frontIndex = new Uint8Array(0);
const figures: string[] = [];

beforeAll(async () => {
  Object.assign(files, hourFiles());
  for (const [label, path] of Object.entries(files)) {
    const src = new CountingFileSource(path);
    const boxes = await listTopBoxes(src);
    const indexBoxes = boxes.filter((b) => b.type === "ftyp" || b.type === "moov");
    const index = indexBoxes.reduce((n, b) => n + b.size, 0);
    if (label === "front") {
      const end = indexBoxes[indexBoxes.length - 1];
      frontIndex = new Uint8Array(await src.slice(0, end.start + end.size).arrayBuffer());
    }
    const indexBytes = await indexOf(src, indexBoxes);
    const counting = new CountingFileSource(path);
    const t0 = performance.now();
    const probed = await probeMedia(counting);
    const cold = performance.now() - t0;
    // Warm runs: the first one pays for loading and compiling the code.
    const warm: number[] = [];
    for (let i = 0; i < 5; i++) {
      const t = performance.now();
      await probeMedia(new CountingFileSource(path));
      warm.push(performance.now() - t);
    }
    const ms = median(warm);
    mp4boxParse(indexBytes); // warm up
    const parse = median(Array.from({ length: 5 }, () => mp4boxParse(indexBytes)));
    const samples = (probed.media.nbFrames ?? 0) + (await audioCount(path));
    figures.push(
      `index at the ${label}: ${probed.media.nbFrames} video + ${samples - (probed.media.nbFrames ?? 0)} audio samples, ` +
        `warm ${ms.toFixed(1)} ms (${((ms / samples) * 1000).toFixed(3)} ms per 1,000 samples; cold ${cold.toFixed(1)} ms), ` +
        `mp4box alone ${parse.toFixed(1)} ms: ${(ms / parse).toFixed(2)}× (goal ≤ 1.2×), ` +
        `read ${counting.bytesRead} bytes for an index of ${index} (${(counting.bytesRead / index).toFixed(3)}×)`,
    );
  }
}, 600_000);

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

/** ftyp and moov, wherever they sit, as one buffer: the index mp4box parses. */
async function indexOf(src: ByteSource, boxes: Array<{ start: number; size: number }>): Promise<Uint8Array> {
  const parts: Uint8Array[] = [];
  for (const b of boxes) parts.push(new Uint8Array(await src.slice(b.start, b.start + b.size).arrayBuffer()));
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** mp4box's own parse of an index, in milliseconds. */
function mp4boxParse(index: Uint8Array): number {
  const copy = index.slice().buffer;
  const t = performance.now();
  const file = createFile(false);
  file.appendBuffer(MP4BoxBuffer.fromArrayBuffer(copy, 0), true);
  return performance.now() - t;
}

async function audioCount(path: string): Promise<number> {
  const { demuxFile } = await import("../web/media/demux");
  return (await demuxFile(new CountingFileSource(path))).audio?.samples.length ?? 0;
}

afterAll(() => {
  for (const line of figures) console.log(line);
});

describe("probe of a one-hour MP4", () => {
  // The floor: mp4box parsing the same index with nothing else, in the same run.
  bench(
    "mp4box parse of the index alone",
    () => {
      const file = createFile(false);
      file.appendBuffer(MP4BoxBuffer.fromArrayBuffer(frontIndex.slice().buffer, 0), true);
    },
    { iterations: 5, warmupIterations: 1 },
  );
  bench(
    "index at the front",
    async () => {
      await probeMedia(new CountingFileSource(files.front));
    },
    { iterations: 5, warmupIterations: 1 },
  );
  bench(
    "index at the end",
    async () => {
      await probeMedia(new CountingFileSource(files.end));
    },
    { iterations: 5, warmupIterations: 1 },
  );
});
