// Large file round trips through the real page's bridge: write_file, stat_file, read_range.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, Session, until } from "./testing/harness";

const SIZE = 32 * 1024 * 1024;
// Odd on purpose: offsets fall off word boundaries and the last chunk is short.
const CHUNK = 5 * 1024 * 1024 + 3;

// The same xorshift32 runs in the page (as source) and here, so both sides know the bytes.
const GENERATOR = `(size, seed) => {
  const words = new Uint32Array(size / 4);
  let x = seed >>> 0;
  for (let i = 0; i < words.length; i++) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    words[i] = x;
  }
  return new Uint8Array(words.buffer);
}`;
const generate = new Function(`return ${GENERATOR}`)() as (size: number, seed: number) => Uint8Array;
const SEED = 0x5eed1234;

const sha256 = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");

type RoundTrip = {
  written: unknown;
  size: unknown;
  whole: { length: number; mismatch: number };
  chunks: { offset: number; length: number }[];
  chunked: { length: number; mismatch: number };
  digest: string;
};

describe("files through the real page", () => {
  let dir = "";
  let driver: Driver;
  let s: Session;

  beforeEach(async () => {
    let env: NodeJS.ProcessEnv;
    ({ dir, env } = privateEnv());
    driver = new Driver(env);
    s = await driver.start();
    await until("the page", () => s.run<boolean>(`return document.readyState === "complete" && !!window.__SWFW_INTERNALS__;`));
  });

  afterEach(async () => {
    await driver.stop();
    removeDir(dir);
  });

  it("writes 32 MiB with write_file and reads the same bytes back with read_range", async () => {
    const folder = join(dir, "home", "Média files");
    mkdirSync(folder);
    const path = join(folder, "clip ✂ é.bin");

    const r = await s.run<RoundTrip>(
      `const [path, size, chunk, seed] = args;
       const generate = ${GENERATOR};
       const call = async (command, init) => {
         const res = await fetch("app://localhost/__ipc/" + encodeURIComponent(command), { method: "POST", ...init });
         if (!res.ok) throw (await res.json()).error;
         const type = res.headers.get("content-type") ?? "";
         if (type.startsWith("application/octet-stream")) return new Uint8Array(await res.arrayBuffer());
         const text = await res.text();
         return text === "" ? null : JSON.parse(text);
       };
       const json = (command, body) => call(command, { headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
       const mismatch = (a, b) => {
         const n = Math.min(a.length, b.length);
         for (let i = 0; i < n; i++) if (a[i] !== b[i]) return i;
         return a.length === b.length ? -1 : n;
       };

       const bytes = generate(size, seed);
       const written = await call("write_file", {
         headers: { "Content-Type": "application/octet-stream", path: encodeURIComponent(path) },
         body: bytes,
       });
       const stat = await json("stat_file", { path });

       const whole = await json("read_range", { path, offset: 0, len: size });

       const chunks = [];
       const joined = new Uint8Array(size);
       let filled = 0;
       for (let offset = 0; offset < size; offset += chunk) {
         const part = await json("read_range", { path, offset, len: chunk });
         chunks.push({ offset, length: part.length });
         if (filled + part.length > size) throw "read_range answered more than the file holds";
         joined.set(part, filled);
         filled += part.length;
       }

       const digest = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", whole)))
         .map((b) => b.toString(16).padStart(2, "0")).join("");
       return {
         written,
         size: stat,
         whole: { length: whole.length, mismatch: mismatch(whole, bytes) },
         chunks,
         chunked: { length: filled, mismatch: mismatch(joined.subarray(0, filled), bytes) },
         digest,
       };`,
      path,
      SIZE,
      CHUNK,
      SEED,
    );

    const expected = generate(SIZE, SEED);
    expect(r.written).toBeNull();
    expect(r.size).toBe(SIZE);
    expect(r.whole).toEqual({ length: SIZE, mismatch: -1 });
    expect(r.chunked).toEqual({ length: SIZE, mismatch: -1 });
    const full = Math.floor(SIZE / CHUNK);
    expect(r.chunks).toEqual([
      ...Array.from({ length: full }, (_, i) => ({ offset: i * CHUNK, length: CHUNK })),
      { offset: full * CHUNK, length: SIZE - full * CHUNK },
    ]);
    expect(r.digest).toBe(sha256(expected));

    // The header's percent-encoding must land on the very name, not a mangled one.
    expect(statSync(path).size).toBe(SIZE);
    expect(sha256(readFileSync(path))).toBe(sha256(expected));
  });

  it("rejects reads and stats of a missing file with the shell's messages", async () => {
    const path = join(dir, "home", "nowhere ü.bin");
    expect(await s.invoke("read_range", { path, offset: 0, len: 16 })).toEqual({
      err: `open ${path}: No such file or directory`,
    });
    expect(await s.invoke("stat_file", { path })).toEqual({ err: `stat ${path}: No such file or directory` });
    expect(existsSync(path)).toBe(false);
  });
});
