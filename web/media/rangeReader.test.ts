import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { assetIdOf, compareFingerprints, fingerprintFile } from "./fingerprint";
import { openRangeUrl, RangeReader, type RangeFetch } from "./rangeReader";

const sha = (b: Uint8Array) => createHash("sha256").update(b).digest("hex");

function pattern(n: number, seed = 1): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(n);
  let x = seed;
  for (let i = 0; i < n; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

describe("fingerprints", () => {
  it("covers a small file with both digests and names it by size and head digest", async () => {
    const bytes = pattern(40_000);
    const fp = await fingerprintFile(new Blob([bytes]));
    expect(fp).toEqual({ v: 1, bytes: 40_000, headHash: sha(bytes), tailHash: sha(bytes) });
    expect(assetIdOf(fp)).toBe(`40000-${sha(bytes).slice(0, 16)}`);
  });

  it("reads only the first MiB and the last 64 KiB, both at once, whatever the size", async () => {
    const reads: [number, number][] = [];
    let inFlight = 0;
    let most = 0;
    const size = 4 * 1024 ** 3;
    const source = {
      size,
      slice: (s: number, e: number) => ({
        arrayBuffer: async () => {
          reads.push([s, e]);
          most = Math.max(most, ++inFlight);
          await new Promise((r) => setTimeout(r, 1));
          inFlight--;
          return new ArrayBuffer(e - s);
        },
      }),
    };
    const fp = await fingerprintFile(source);
    expect(reads).toEqual([
      [0, 1_048_576],
      [size - 65_536, size],
    ]);
    expect(most).toBe(2);
    expect(assetIdOf(fp)).toMatch(/^4294967296-[0-9a-f]{16}$/);
  });

  it("tells two files of equal size and head apart by their tail", async () => {
    const a = pattern(2_000_000, 3);
    const b = a.slice();
    b[1_999_999] ^= 0xff;
    const [fa, fb] = await Promise.all([fingerprintFile(new Blob([a])), fingerprintFile(new Blob([b]))]);
    expect(assetIdOf(fa)).toBe(assetIdOf(fb));
    expect(compareFingerprints(fa, fb)).toBe("similar");
    expect(compareFingerprints(fa, { ...fa, v: 1 })).toBe("exact");
    expect(compareFingerprints(fa, { ...fa, bytes: 1 })).toBe("different");
  });
});

/** A storage server over bytes that honours Range and records every request. */
function server(bytes: Uint8Array<ArrayBuffer>, answer?: (range: string, from: number, to: number) => Response | null) {
  const ranges: string[] = [];
  const release: (() => void)[] = [];
  let hold = false;
  const fetchFn: RangeFetch = async (_url, init) => {
    const range = new Headers(init?.headers).get("range") ?? "";
    ranges.push(range);
    if (hold) await new Promise<void>((r) => release.push(r));
    const [from, to] = range.replace("bytes=", "").split("-").map(Number);
    const custom = answer?.(range, from, to);
    if (custom) return custom;
    const end = Math.min(to, bytes.length - 1);
    return new Response(bytes.slice(from, end + 1), {
      status: 206,
      headers: { "Content-Range": `bytes ${from}-${end}/${bytes.length}` },
    });
  };
  return {
    ranges,
    fetchFn,
    holdReplies: () => void (hold = true),
    releaseAll: () => {
      hold = false;
      for (const r of release.splice(0)) r();
    },
  };
}

describe("openRangeUrl sizing", () => {
  const cases: [string, Response, number | string][] = [
    ["206 with a total", new Response("x", { status: 206, headers: { "Content-Range": "bytes 0-0/12345 " } }), 12_345],
    ["200 with a length", new Response("x", { status: 200, headers: { "Content-Length": "12345" } }), 12_345],
    [
      "206 without a total",
      new Response("x", { status: 206, headers: { "Content-Range": "bytes 0-0/*" } }),
      "cannot determine size of https://store.example/blob/1 (status 206) — Range support is required",
    ],
    [
      "an error status",
      new Response("no", { status: 403 }),
      "cannot determine size of https://store.example/blob/1 (status 403) — Range support is required",
    ],
  ];
  it.each(cases)("%s", async (_name, reply, expected) => {
    // The signed query never reaches the error text.
    const opened = openRangeUrl("https://store.example/blob/1?exp=9&sig=secret", { fetchFn: async () => reply });
    if (typeof expected === "number") expect((await opened).size).toBe(expected);
    else await expect(opened).rejects.toThrow(new Error(expected));
  });

  it("sends one Range bytes=0-0 request", async () => {
    const s = server(pattern(100));
    const reader = await openRangeUrl("https://store.example/b", { fetchFn: s.fetchFn });
    expect(s.ranges).toEqual(["bytes=0-0"]);
    expect(reader.size).toBe(100);
    expect(reader.requestCount).toBe(0);
  });
});

describe("RangeReader", () => {
  const MiB = 1_048_576;

  it("fetches consecutive missing blocks in one request and reads cached ones without any", async () => {
    const bytes = pattern(2 * MiB + 10);
    const s = server(bytes);
    const reader = new RangeReader("u", bytes.length, { fetchFn: s.fetchFn });
    const got = await reader.read(1_048_000, 1_049_000);
    expect(s.ranges).toEqual(["bytes=0-2097151"]);
    expect(got).toEqual(bytes.slice(1_048_000, 1_049_000));
    expect(await reader.read(1_048_000, 1_049_000)).toEqual(got);
    expect(reader.requestCount).toBe(1);
    // The last block ends at the file's end.
    expect(await reader.read(2 * MiB, 2 * MiB + 10)).toEqual(bytes.slice(2 * MiB));
    expect(s.ranges[1]).toBe(`bytes=${2 * MiB}-${2 * MiB + 9}`);
    expect(new Uint8Array(await reader.slice(-5, 3).arrayBuffer())).toEqual(bytes.slice(0, 3));
  });

  it("shares a request in flight between overlapping reads", async () => {
    const bytes = pattern(64);
    const s = server(bytes);
    const reader = new RangeReader("u", 64, { fetchFn: s.fetchFn, blockSize: 16 });
    s.holdReplies();
    const a = reader.read(0, 40);
    const b = reader.read(20, 64);
    await new Promise((r) => setTimeout(r, 0));
    s.releaseAll();
    expect(await a).toEqual(bytes.slice(0, 40));
    expect(await b).toEqual(bytes.slice(20, 64));
    expect(s.ranges).toEqual(["bytes=0-47", "bytes=48-63"]);
  });

  it("drops the least recently used block past the limit and fetches it again when read", async () => {
    const bytes = pattern(80);
    const s = server(bytes);
    const reader = new RangeReader("u", 80, { fetchFn: s.fetchFn, blockSize: 16, maxBlocks: 3 });
    for (const b of [0, 1, 2]) await reader.read(b * 16, b * 16 + 1);
    await reader.read(0, 1); // block 0 becomes the most recent
    await reader.read(48, 49);
    expect([...reader.blocks.keys()]).toEqual([2, 0, 3]);
    await reader.read(16, 17);
    expect(s.ranges.at(-1)).toBe("bytes=16-31");
    // A read wider than the cache still gets all its bytes.
    expect(await reader.read(0, 80)).toEqual(bytes);
    expect(reader.blocks.size).toBe(3);
  });

  const refusals: [string, (from: number, to: number) => Response, string][] = [
    ["an error status", () => new Response("", { status: 500 }), "range request failed: 500"],
    [
      "a 200 that ignored the range",
      () => new Response(pattern(64), { status: 200 }),
      "range request failed: 200 (the server ignored the range)",
    ],
    [
      "a short reply for a block that is not the last",
      (from) =>
        new Response(pattern(64).slice(from, from + 10), { status: 206, headers: { "Content-Range": `bytes ${from}-${from + 9}/64` } }),
      "range request failed: short reply (10 of 16 bytes)",
    ],
  ];
  it.each(refusals)("refuses %s, caches nothing and asks again next time", async (_name, reply, message) => {
    const bytes = pattern(64);
    let broken = true;
    const s = server(bytes, (_r, from, to) => (broken ? reply(from, to) : null));
    const reader = new RangeReader("u", 64, { fetchFn: s.fetchFn, blockSize: 16 });
    await expect(reader.read(20, 30)).rejects.toThrow(message);
    expect(reader.blocks.size).toBe(0);
    expect(reader.pending.size).toBe(0);
    broken = false;
    expect(await reader.read(20, 30)).toEqual(bytes.slice(20, 30));
    expect(s.ranges).toEqual(["bytes=16-31", "bytes=16-31"]);
  });
});
