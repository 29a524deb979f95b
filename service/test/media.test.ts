// Folders, the upload hand-shake, signed storage URLs and footage.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { addTake } from "../src/routes/footage.ts";
import { parseRange } from "../src/routes/storage.ts";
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
      { id: "c1", trackId: "t", mediaId: "loc", recStart: 0, recDur: 48, label: "" },
      { id: "c2", trackId: "t", mediaId: "loc", recStart: 48, recDur: 48, label: "beach.mov" },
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
