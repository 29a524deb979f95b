// Identifying footage costs the same for any size: a 4 GiB sparse file against
// a 1 MiB file, read through positioned reads as the shell serves them.
// Run: npx vitest bench --run bench/fingerprint.bench.ts
// Target: the 4 GiB file reads only 1 MiB + 64 KiB, and takes under 2× the
// time of the 1 MiB file.
import { closeSync, ftruncateSync, mkdirSync, openSync, readSync, rmSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, bench, describe } from "vitest";
import type { ByteSource } from "../web/media/byteSource";
import { fingerprintFile } from "../web/media/fingerprint";

const DIR = join(tmpdir(), `splicewright-fingerprint-bench-${process.pid}`);
const BIG = join(DIR, "sparse-4g.mov");
const SMALL = join(DIR, "small-1m.mov");
const read = { [BIG]: 0, [SMALL]: 0 } as Record<string, number>;
const time = { [BIG]: 0, [SMALL]: 0 } as Record<string, number>;
const runs = { [BIG]: 0, [SMALL]: 0 } as Record<string, number>;

function source(path: string, size: number): ByteSource {
  return {
    size,
    slice: (start, end) => ({
      arrayBuffer: async () => {
        const fd = openSync(path, "r");
        try {
          const buf = new Uint8Array(Math.max(0, end - start));
          let done = 0;
          while (done < buf.length) {
            const n = readSync(fd, buf, done, buf.length - done, start + done);
            if (n === 0) break;
            done += n;
          }
          read[path] += done;
          return buf.buffer;
        } finally {
          closeSync(fd);
        }
      },
    }),
  };
}

beforeAll(() => {
  mkdirSync(DIR, { recursive: true });
  const head = new Uint8Array(1 << 20).map((_, i) => (i * 7) & 0xff);
  for (const [path, size] of [
    [BIG, 4 * 1024 ** 3],
    [SMALL, 1 << 20],
  ] as const) {
    const fd = openSync(path, "w");
    writeSync(fd, head, 0, head.length, 0);
    ftruncateSync(fd, size);
    closeSync(fd);
  }
});

afterAll(() => {
  const per = (p: string) => ({ bytes: read[p] / runs[p], ms: time[p] / runs[p] });
  const big = per(BIG);
  const small = per(SMALL);
  console.log(
    `fingerprint: 4 GiB reads ${big.bytes} bytes in ${big.ms.toFixed(3)} ms; 1 MiB reads ${small.bytes} bytes in ${small.ms.toFixed(3)} ms; time ratio ${(big.ms / small.ms).toFixed(2)} (target < 2)`,
  );
  rmSync(DIR, { recursive: true, force: true });
});

async function identify(path: string, size: number) {
  const t = performance.now();
  await fingerprintFile(source(path, size));
  time[path] += performance.now() - t;
  runs[path] += 1;
}

describe("fingerprint", () => {
  bench("4 GiB sparse file", () => identify(BIG, 4 * 1024 ** 3), { iterations: 50 });
  bench("1 MiB file", () => identify(SMALL, 1 << 20), { iterations: 50 });
});
