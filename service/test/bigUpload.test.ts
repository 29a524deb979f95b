// A backup of real footage's size (1.5 GiB, larger than any one SQLite value)
// through the service in its own process, as scripts/service starts it: the
// body is generated and hashed as it is sent, stored, confirmed and read back
// byte for byte, while the service's resident memory stays small.
import assert from "node:assert/strict";
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, describe, it } from "node:test";

const SIZE = 1.5 * 1024 * 1024 * 1024;
const CHUNK = 1024 * 1024;
/** The service's peak resident memory may not exceed this, whatever the body's size. */
const RESIDENT_BOUND = 256 * 1024 * 1024;
const ACCOUNT = "big@example.com";

const serviceDir = resolve(import.meta.dirname, "..");
let dir = "";
let child: ChildProcess | undefined;
let base = "";
let env: NodeJS.ProcessEnv = {};

function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => ok(port));
    });
  });
}

const cli = (...args: string[]) => {
  const r = spawnSync(process.execPath, ["--import", "tsx", "src/main.ts", ...args], { cwd: serviceDir, env, encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim();
};

/** The n-th chunk of the body: a fixed random block stamped with its number, so order and repeats show. */
const seed = createHash("sha512").update("backup").digest();
function chunkOf(n: number, length: number): Buffer {
  const out = Buffer.alloc(length);
  for (let at = 0; at < length; at += seed.length) seed.copy(out, at);
  out.writeUInt32BE(n, 0);
  return out;
}

function peakResident(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const kb = Number(/VmHWM:\s+(\d+) kB/.exec(status)?.[1]);
  assert.ok(kb > 0, "no VmHWM for the service");
  return kb * 1024;
}

async function api(path: string, token: string, body?: unknown) {
  const res = await fetch(base + path, {
    method: body === undefined ? "GET" : "POST",
    headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: (await res.json()) as { data?: any; error?: string } };
}

/** PUTs the generated body with its length declared, hashing what it sends. */
function putGenerated(url: string): Promise<{ status: number; sha: string }> {
  const hash = createHash("sha256");
  return new Promise((resolve, reject) => {
    const req = httpRequest(url, { method: "PUT", headers: { "Content-Type": "video/mp4", "Content-Length": SIZE } }, (res) => {
      res.resume();
      res.on("end", () => resolve({ status: res.statusCode ?? 0, sha: hash.digest("hex") }));
    });
    req.on("error", reject);
    let n = 0;
    const more = () => {
      while (n * CHUNK < SIZE) {
        const chunk = chunkOf(n, Math.min(CHUNK, SIZE - n * CHUNK));
        n += 1;
        hash.update(chunk);
        if (!req.write(chunk)) {
          req.once("drain", more);
          return;
        }
      }
      req.end();
    };
    more();
  });
}

async function hashOf(url: string, range?: string): Promise<{ status: number; sha: string; length: number }> {
  const res = await fetch(url, { headers: range ? { Range: range } : {} });
  const hash = createHash("sha256");
  let length = 0;
  for await (const chunk of res.body as unknown as AsyncIterable<Uint8Array>) {
    hash.update(chunk);
    length += chunk.length;
  }
  return { status: res.status, sha: hash.digest("hex"), length };
}

before(async () => {
  dir = mkdtempSync(join(tmpdir(), "sw-service-big-"));
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  env = { ...process.env, PORT: String(port), SPLICEWRIGHT_SERVICE_DB: join(dir, "service.sqlite"), SPLICEWRIGHT_SERVICE_URL: base };
  child = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], { cwd: serviceDir, env, stdio: ["ignore", "ignore", "pipe"] });
  await new Promise<void>((ready, fail) => {
    child!.once("exit", (code) => fail(new Error(`the service ended (${code})`)));
    child!.stderr!.on("data", (chunk: Buffer) => {
      if (chunk.toString().includes("service listening")) ready();
    });
  });
});

after(() => {
  child?.kill("SIGTERM");
  rmSync(dir, { recursive: true, force: true });
});

describe("a 1.5 GiB backup", () => {
  it("is stored as it arrives, confirmed and read back byte for byte, in bounded memory", async (t) => {
    const projectId = cli("--new-project", ACCOUNT, "Feature");
    const token = cli("--new-token", ACCOUNT);
    const started = await api("/api/project-media", token, {
      projectId,
      mediaType: "video",
      mimeType: "video/mp4",
      ext: "mp4",
      size: SIZE,
      originalName: "A001_C002.mp4",
    });
    assert.equal(started.status, 200, started.body.error);
    const { mediaId, uploadUrl } = started.body.data;
    const sent = await putGenerated(uploadUrl);
    assert.equal(sent.status, 200);
    assert.equal((await api("/api/project-media-confirm", token, { projectId, mediaId, size: SIZE })).status, 200);

    // Read back from where the page finds it: the media of a sequence that uses it.
    const seq = (await api("/api/sequence", token, { projectId })).body.data.id;
    const opened = (await api(`/api/sequence?id=${seq}`, token)).body.data;
    const doc = { ...opened.doc, media: { m: { kind: "projectMedia", id: mediaId } } };
    const saved = await fetch(`${base}/api/sequence`, {
      method: "PUT",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ id: seq, baseRevision: 1, doc }),
    });
    assert.equal(saved.status, 200);
    const url = (await api(`/api/sequence?id=${seq}`, token)).body.data.media[0].url as string;
    const whole = await hashOf(url);
    assert.deepEqual(whole, { status: 200, sha: sent.sha, length: SIZE });
    // A range past the first GiB, as the page's range reader asks for it.
    const n = 1024 + 7;
    const part = await hashOf(url, `bytes=${n * CHUNK}-${(n + 1) * CHUNK - 1}`);
    assert.deepEqual(part, { status: 206, sha: createHash("sha256").update(chunkOf(n, CHUNK)).digest("hex"), length: CHUNK });

    const peak = peakResident(child!.pid!);
    t.diagnostic(`the service's peak resident memory: ${(peak / 2 ** 20).toFixed(0)} MiB`);
    assert.ok(peak < RESIDENT_BOUND, `the service's peak resident memory was ${(peak / 2 ** 20).toFixed(0)} MiB`);
  });
});
