// Folders, the upload hand-shake, signed storage URLs and footage.
import assert from "node:assert/strict";
import { createWriteStream, readdirSync, readFileSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { join } from "node:path";
import { Writable } from "node:stream";
import { after, before, describe, it, mock } from "node:test";
import { addTake } from "../src/routes/footage.ts";
import { MAX_PENDING_UPLOADS } from "../src/routes/projectMedia.ts";
import { readUrl, UPLOAD_URL_TTL_MS } from "../src/storage.ts";
import { parseRange } from "../src/routes/storage.ts";
import { clip } from "../../web/model/testing/fixtures.ts";
import { startTestService, type TestService } from "./helpers.ts";

let s: TestService;
let token: string;
let projectId: string;
const bytes = Buffer.from(Array.from({ length: 1000 }, (_, i) => i % 251));

before(async () => {
  s = await startTestService();
  token = s.token("media@example.com");
  projectId = s.project("media@example.com");
});
after(() => s.stop());

async function startUpload(size = bytes.length, extra: Record<string, unknown> = {}) {
  const res = await s.api("/api/project-media", {
    token,
    method: "POST",
    body: {
      projectId,
      mediaType: "video",
      mimeType: "video/mp4",
      ext: "mp4",
      size,
      originalName: "a.mp4",
      media: { width: 2 },
      ptsTable: null,
      ...extra,
    },
  });
  assert.equal(res.status, 200, JSON.stringify(res.body));
  return res.body.data as { mediaId: string; uploadUrl: string };
}

const put = (url: string, body: Buffer) =>
  fetch(url, { method: "PUT", headers: { "Content-Type": "video/mp4" }, body: new Uint8Array(body) });

describe("media folders", () => {
  it("creates folders, refuses an empty or repeated name, and counts confirmed media", async () => {
    const made = await s.api("/api/media-folder", { token, method: "POST", body: { projectId, name: "Dailies" } });
    assert.equal(made.status, 200);
    assert.equal((await s.api("/api/media-folder", { token, method: "POST", body: { projectId, name: " dailies " } })).status, 409);
    assert.equal((await s.api("/api/media-folder", { token, method: "POST", body: { projectId, name: "  " } })).status, 400);

    const up = await startUpload(bytes.length, { folderId: made.body.data.id });
    assert.equal((await put(up.uploadUrl, bytes)).status, 200);
    await s.api("/api/project-media-confirm", { token, method: "POST", body: { projectId, mediaId: up.mediaId, size: bytes.length } });
    const list = await s.api(`/api/media-folder?projectId=${projectId}`, { token });
    assert.deepEqual(list.body.data, [{ id: made.body.data.id, name: "Dailies", kind: "custom", mediaCount: 1 }]);
    assert.equal(await startUploadStatus({ folderId: "fld_missing" }), 404);
    // "Unfiled" is sent as no folder.
    assert.equal(await startUploadStatus({ folderId: null }), 200);
  });
});

async function startUploadStatus(extra: Record<string, unknown>) {
  return (
    await s.api("/api/project-media", {
      token,
      method: "POST",
      body: { projectId, mediaType: "video", mimeType: "video/mp4", size: 5, ...extra },
    })
  ).status;
}

describe("uploads", () => {
  it("takes one PUT, confirms it, and serves the bytes in ranges from the sequence's media URL", async () => {
    const up = await startUpload();
    assert.ok(up.uploadUrl.startsWith(`${s.url}/storage/upload/`));
    assert.equal(
      (await s.api("/api/project-media-confirm", { token, method: "POST", body: { projectId, mediaId: up.mediaId, size: 1000 } })).status,
      409,
    );
    assert.equal((await put(up.uploadUrl, bytes)).status, 200);
    const again = await put(up.uploadUrl, bytes);
    assert.equal(again.status, 409);
    assert.deepEqual(await again.json(), { error: "This upload URL has already been used" });
    assert.equal(
      (await s.api("/api/project-media-confirm", { token, method: "POST", body: { projectId, mediaId: up.mediaId, size: 999 } })).status,
      409,
    );
    const confirmed = await s.api("/api/project-media-confirm", {
      token,
      method: "POST",
      body: { projectId, mediaId: up.mediaId, size: 1000 },
    });
    assert.deepEqual(confirmed.body, { data: { mediaId: up.mediaId } });

    const seq = (await s.api("/api/sequence", { token, method: "POST", body: { projectId } })).body.data.id;
    const doc = (await s.api(`/api/sequence?id=${seq}`, { token })).body.data.doc;
    const localInfo = {
      durationSec: 2,
      hasVideo: true,
      hasAudio: false,
      width: 64,
      height: 36,
      frameRate: { num: 24, den: 1 },
      isVfr: false,
      nbFrames: 48,
    };
    doc.media = {
      asset1: { kind: "projectMedia", id: up.mediaId },
      gone: { kind: "projectMedia", id: "pm_missing", info: localInfo, ptsTable: null },
      loc: { kind: "local", id: "loc", info: localInfo, ptsTable: null },
      bare: { kind: "local", id: "bare" },
    };
    doc.clips = [
      clip("c1", doc.tracks[0].id, 0, 48, { mediaId: "loc" }),
      clip("c2", doc.tracks[0].id, 48, 48, { mediaId: "loc", label: "beach.mov" }),
    ];
    await s.api("/api/sequence", { token, method: "PUT", body: { id: seq, baseRevision: 1, doc } });
    const media = (await s.api(`/api/sequence?id=${seq}`, { token })).body.data.media;
    // Every reference comes back: what the service stores with an address, the rest without.
    assert.deepEqual(
      media.map((m: { url: string }) => ({ ...m, url: m.url === "" ? "" : "signed" })),
      [
        {
          mediaId: "asset1",
          refId: up.mediaId,
          kind: "projectMedia",
          url: "signed",
          label: "a.mp4",
          media: { width: 2 },
          ptsTable: null,
          unprobed: false,
        },
        {
          mediaId: "gone",
          refId: "pm_missing",
          kind: "projectMedia",
          url: "",
          label: "pm_missing",
          media: localInfo,
          ptsTable: null,
          unprobed: false,
        },
        { mediaId: "loc", refId: "loc", kind: "local", url: "", label: "beach.mov", media: localInfo, ptsTable: null, unprobed: false },
        { mediaId: "bare", refId: "bare", kind: "local", url: "", label: "bare", media: null, ptsTable: null, unprobed: true },
      ],
    );

    const url = media[0].url as string;
    const sizing = await fetch(url, { headers: { Range: "bytes=0-0" } });
    assert.equal(sizing.status, 206);
    assert.equal(sizing.headers.get("content-range"), "bytes 0-0/1000");
    assert.deepEqual(Buffer.from(await sizing.arrayBuffer()), bytes.subarray(0, 1));
    for (const [range, start, end] of [
      ["bytes=10-19", 10, 19],
      ["bytes=990-", 990, 999],
      ["bytes=-5", 995, 999],
      ["bytes=900-5000", 900, 999],
    ] as const) {
      const res = await fetch(url, { headers: { Range: range } });
      assert.equal(res.status, 206, range);
      assert.equal(res.headers.get("content-range"), `bytes ${start}-${end}/1000`);
      assert.equal(res.headers.get("content-length"), String(end - start + 1));
      assert.deepEqual(Buffer.from(await res.arrayBuffer()), bytes.subarray(start, end + 1), range);
    }
    const whole = await fetch(url);
    assert.equal(whole.status, 200);
    assert.equal(whole.headers.get("content-length"), "1000");
    assert.deepEqual(Buffer.from(await whole.arrayBuffer()), bytes);
    const beyond = await fetch(url, { headers: { Range: "bytes=1000-" } });
    assert.equal(beyond.status, 416);
    assert.equal(beyond.headers.get("content-range"), "bytes */1000");
    // Every read of stored media is in the service's log, with its range.
    const blob = decodeURIComponent(new URL(url).pathname.split("/").pop()!);
    assert.deepEqual(
      s.logs.filter((l) => l.startsWith("storage ")),
      ["bytes=0-0", "bytes=10-19", "bytes=990-", "bytes=-5", "bytes=900-5000", "whole", "bytes=1000-"].map(
        (r) => `storage GET ${blob} ${r}`,
      ),
    );
  });

  it("refuses expired, tampered and cross-purpose storage URLs", async () => {
    const up = await startUpload();
    const tampered = up.uploadUrl.replace(/sig=./, (m) => (m.endsWith("A") ? "sig=B" : "sig=A"));
    assert.equal((await put(tampered, bytes)).status, 403);
    const otherPath = up.uploadUrl.replace("/storage/upload/", "/storage/blob/");
    assert.equal((await fetch(otherPath)).status, 403, "an upload signature does not open a read");
    assert.equal((await put(up.uploadUrl, bytes.subarray(0, 10))).status, 400, "the size must match the start request");
    s.clock.now += 60 * 60 * 1000;
    const expired = await put(up.uploadUrl, bytes);
    assert.equal(expired.status, 403);
    assert.deepEqual(await expired.json(), { error: "This storage URL has expired" });
  });

  it("cancels a started upload and then refuses its PUT and confirm", async () => {
    const up = await startUpload();
    assert.deepEqual((await s.api("/api/project-media", { token, method: "PUT", body: { projectId, mediaId: up.mediaId } })).body, {
      data: { cancelled: true },
    });
    assert.equal((await put(up.uploadUrl, bytes)).status, 409);
    assert.equal(
      (await s.api("/api/project-media-confirm", { token, method: "POST", body: { projectId, mediaId: up.mediaId, size: 1000 } })).status,
      409,
    );
    assert.equal((await s.api("/api/project-media", { token, method: "PUT", body: { projectId, mediaId: "pm_missing" } })).status, 404);
    assert.equal(await startUploadStatus({ size: 0 }), 400);
    assert.equal(await startUploadStatus({ mimeType: undefined }), 400);
  });
});

describe("footage", () => {
  it("lists takes in rank order with read URLs, scenes and timelines", async () => {
    const p = s.project("media@example.com", "Footage");
    addTake(s.db, s.storage, p, {
      label: "1A-1",
      slate: { shot: "1A", take: 1, circled: true },
      media: { w: 1 },
      bytes: Buffer.from("take one"),
      contentType: "video/mp4",
      sceneId: "sc1",
    });
    addTake(s.db, s.storage, p, { label: "1A-2", bytes: Buffer.from("take two"), contentType: "video/mp4" });
    s.db.prepare("INSERT INTO scenes (id, project_id, scene_number, title, rank) VALUES ('sc1', ?, '1', 'Opening', 0)").run(p);
    s.db.prepare("INSERT INTO timelines (id, project_id, scene_id, name, version, rank) VALUES ('tl1', ?, 'sc1', 'Assembly', 2, 0)").run(p);
    const res = await s.api(`/api/wrenly-footage?projectId=${p}`, { token });
    const { takes, scenes, timelines } = res.body.data;
    assert.deepEqual(
      takes.map((t: { label: string }) => t.label),
      ["1A-1", "1A-2"],
    );
    assert.deepEqual(takes[0].slate, { shot: "1A", take: 1, circled: true });
    assert.equal(takes[0].sceneId, "sc1");
    assert.equal(takes[1].unprobed, true);
    assert.equal(await (await fetch(takes[1].url)).text(), "take two");
    assert.deepEqual(scenes, [{ id: "sc1", sceneNumber: "1", title: "Opening" }]);
    assert.deepEqual(timelines, [{ id: "tl1", sceneId: "sc1", name: "Assembly", version: 2 }]);
  });
});

describe("parseRange", () => {
  it("reads single byte ranges", () => {
    const cases: [string, number, ReturnType<typeof parseRange>][] = [
      ["bytes=0-0", 10, [0, 0]],
      ["bytes=5-", 10, [5, 9]],
      ["bytes=-20", 10, [0, 9]],
      ["bytes=-0", 10, "unsatisfiable"],
      ["bytes=10-", 10, "unsatisfiable"],
      ["bytes=5-2", 10, null],
      ["bytes=-", 10, null],
      ["items=0-1", 10, null],
      ["bytes=0-1,3-4", 10, null],
    ];
    for (const [header, size, expected] of cases) assert.deepEqual(parseRange(header, size), expected, header);
  });
});

describe("stored bodies", () => {
  const uploadRow = (mediaId: string) =>
    s.db.prepare("SELECT state, blob_id FROM project_media WHERE id = ?").get(mediaId) as { state: string; blob_id: string | null };
  const confirm = (mediaId: string, size: number) =>
    s.api("/api/project-media-confirm", { token, method: "POST", body: { projectId, mediaId, size } });

  it("keeps nothing of an upload that failed on a full disk, says so, and takes the same URL again", async () => {
    // Larger than what the connection holds, so the disk fills while the sender is still sending.
    const body = Buffer.alloc(8 * 1024 * 1024, 7);
    const up = await startUpload(body.length);
    const failing = mock.method(s.storage, "openPart", (path: string) => {
      const out = createWriteStream(path, { flags: "wx" });
      let written = 0;
      return new Writable({
        write(chunk: Buffer, _encoding, done) {
          written += chunk.length;
          if (written > 1024 * 1024) done(Object.assign(new Error("ENOSPC: no space left on device, write"), { code: "ENOSPC" }));
          else out.write(chunk, done);
        },
        destroy(error, done) {
          out.destroy();
          done(error);
        },
      });
    });
    const full = await put(up.uploadUrl, body);
    failing.mock.restore();
    assert.equal(full.status, 507);
    assert.deepEqual(await full.json(), { error: "The service's disk is full — free some space on it and try again" });
    assert.deepEqual(uploadRow(up.mediaId), { state: "pending", blob_id: null });
    assert.deepEqual(
      readdirSync(s.storage.dir).filter((n) => n.endsWith(".part")),
      [],
    );
    assert.equal((await confirm(up.mediaId, body.length)).status, 409);

    assert.equal((await put(up.uploadUrl, body)).status, 200);
    assert.equal((await confirm(up.mediaId, body.length)).status, 200);
    const { blob_id } = uploadRow(up.mediaId);
    assert.ok(readFileSync(join(s.storage.dir, blob_id!)).equals(body));
  });

  it("takes the same URL again after a body that stopped half way", async () => {
    const up = await startUpload();
    const url = new URL(up.uploadUrl);
    await new Promise<void>((resolve) => {
      const req = httpRequest(url, { method: "PUT", headers: { "Content-Type": "video/mp4", "Content-Length": bytes.length } });
      req.on("error", () => resolve());
      req.write(bytes.subarray(0, 400), () => setTimeout(() => req.destroy(), 50));
    });
    // The service notices the cut-off body in its own time.
    while (uploadRow(up.mediaId).state !== "pending") await new Promise((r) => setTimeout(r, 20));
    assert.equal((await put(up.uploadUrl, bytes)).status, 200);
    assert.equal((await confirm(up.mediaId, bytes.length)).status, 200);
  });

  it("serves stored bytes as a download that cannot run as a page, ranges included", async () => {
    const html = Buffer.from("<!doctype html><script>parent.postMessage(document.cookie, '*')</script>");
    const up = await startUpload(html.length);
    const sent = await fetch(up.uploadUrl, { method: "PUT", headers: { "Content-Type": "text/html" }, body: new Uint8Array(html) });
    assert.equal(sent.status, 200);
    assert.equal((await confirm(up.mediaId, html.length)).status, 200);
    const url = readUrl(s.storage, uploadRow(up.mediaId).blob_id!);
    for (const [range, status, body] of [
      [undefined, 200, html],
      ["bytes=0-14", 206, html.subarray(0, 15)],
    ] as const) {
      const res = await fetch(url, { headers: range ? { Range: range } : {} });
      assert.equal(res.status, status);
      assert.deepEqual(
        ["content-type", "x-content-type-options", "content-disposition", "content-security-policy"].map((h) => res.headers.get(h)),
        ["application/octet-stream", "nosniff", "attachment", "default-src 'none'; sandbox"],
      );
      assert.deepEqual(Buffer.from(await res.arrayBuffer()), body);
    }
    // Media keeps its type, so a player knows what it is.
    const video = await startUpload();
    await put(video.uploadUrl, bytes);
    await confirm(video.mediaId, bytes.length);
    const res = await fetch(readUrl(s.storage, uploadRow(video.mediaId).blob_id!), { headers: { Range: "bytes=0-0" } });
    assert.equal(res.headers.get("content-type"), "video/mp4");
    assert.equal(res.headers.get("content-disposition"), "attachment");
  });

  it("drops started uploads whose URL has expired, and lets only so many wait at once", async () => {
    const p = s.project("media@example.com", "Waiting");
    const start = () =>
      s.api("/api/project-media", { token, method: "POST", body: { projectId: p, mediaType: "video", mimeType: "video/mp4", size: 10 } });
    for (let i = 0; i < MAX_PENDING_UPLOADS; i++) assert.equal((await start()).status, 200);
    const refused = await start();
    assert.equal(refused.status, 429);
    assert.equal(refused.body.error, "Too many uploads are waiting on this project — let them finish, or try again in an hour");
    assert.equal(refused.headers.get("retry-after"), "3600");
    const waiting = () =>
      (s.db.prepare("SELECT count(*) AS n FROM project_media WHERE project_id = ? AND state = 'pending'").get(p) as { n: number }).n;
    assert.equal(waiting(), MAX_PENDING_UPLOADS);
    s.clock.now += UPLOAD_URL_TTL_MS;
    assert.equal((await start()).status, 200);
    assert.equal(waiting(), 1);
  });
});
