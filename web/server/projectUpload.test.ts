import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../telemetry/reportError", () => ({ reportError: vi.fn() }));

import { reportError } from "../telemetry/reportError";
import type { AssetRecord } from "../store/ports";
import {
  INSECURE_STORAGE_URL,
  assetFileName,
  backupRefusal,
  fileExtension,
  uploadAssetToProject,
  type ProjectUploadDeps,
} from "./projectUpload";

const reports = vi.mocked(reportError);
beforeEach(() => reports.mockClear());

const MEDIA = {
  durationSec: 2.5,
  hasVideo: true,
  hasAudio: false,
  width: 64,
  height: 36,
  frameRate: { num: 24, den: 1 },
  isVfr: false,
  nbFrames: 60,
};

function rec(
  origin: AssetRecord["origin"],
  media: Omit<Partial<typeof MEDIA>, "nbFrames"> & { nbFrames?: number | null } = {},
): AssetRecord {
  return {
    assetId: "1000-abc",
    origin,
    fingerprint: { v: 1, bytes: 1000, headHash: "h", tailHash: "t" },
    asset: { media: { ...MEDIA, ...media } as never, ptsTable: null, rotation: 0 },
    label: "Label",
  };
}

const native = (path: string) => rec({ kind: "native-path", path });

describe("names and refusals", () => {
  it.each([
    ["clip.MOV", "mov"],
    ["a.b.Mp4", "mp4"],
    [".mov", ""],
    ["clip.", ""],
    ["clip", ""],
  ])("fileExtension(%s) is %j", (name, ext) => expect(fileExtension(name)).toBe(ext));

  it("names a native file by its last segment, a browser file by its name, others by the label", () => {
    expect(assetFileName(native("C:\\Footage\\day 1\\clip.MOV"))).toBe("clip.MOV");
    expect(assetFileName(native("/m/dir/"))).toBe("/m/dir/");
    expect(assetFileName(rec({ kind: "local-file", name: "drop.webm" }))).toBe("drop.webm");
    expect(assetFileName(rec({ kind: "take", takeId: "t" }))).toBe("Label");
  });

  it.each([
    [rec({ kind: "take", takeId: "t" }), "This footage is already on the project."],
    [rec({ kind: "project-media", mediaId: "pm" }), "This footage is already on the project."],
    [native("/m/clip.mkv"), "The project store accepts .mp4, .m4v, .mov, .qt, .webm; this clip is .mkv."],
    [native("/m/clip"), "The project store accepts .mp4, .m4v, .mov, .qt, .webm; this clip is an unrecognized format."],
    [
      rec({ kind: "native-path", path: "/m/clip.mkv" }, { nbFrames: null }),
      "The project store accepts .mp4, .m4v, .mov, .qt, .webm; this clip is .mkv.",
    ],
    [
      rec({ kind: "native-path", path: "/m/clip.mp4" }, { nbFrames: null }),
      "This clip hasn't been analysed yet, so it can't be backed up as cuttable footage.",
    ],
    [rec({ kind: "native-path", path: "/m/clip.mp4" }, { nbFrames: 0 }), null],
    [rec({ kind: "native-path", path: "/m/tone.m4v" }, { hasVideo: false, nbFrames: null }), null],
  ])("backupRefusal %#", (record, expected) => expect(backupRefusal(record)).toBe(expected));
});

type Reply = { status: number; body?: unknown; raw?: string } | "no-answer";

/** The service side of the hand-shake, scripted, with every request in order. */
function service(replies: { start?: Reply; confirm?: Reply; cancel?: Reply }, put?: (url: string) => Promise<void>) {
  const sent: { what: string; path?: string; method?: string; body?: unknown; url?: string; contentType?: string }[] = [];
  const deps: ProjectUploadDeps = {
    api: async (path, init) => {
      const body = JSON.parse(init.body);
      const what = path === "/api/project-media-confirm" ? "confirm" : init.method === "PUT" ? "cancel" : "start";
      sent.push({ what, path, method: init.method, body });
      expect(init.headers).toEqual({ "Content-Type": "application/json" });
      const reply = replies[what as "start"] ?? {
        status: 200,
        body: { data: { mediaId: "pm_1", uploadUrl: "https://store/up/pm_1?sig=s" } },
      };
      if (reply === "no-answer") throw new TypeError("Load failed");
      return {
        ok: reply.status >= 200 && reply.status < 300,
        status: reply.status,
        json: async () => (reply.raw !== undefined ? JSON.parse(reply.raw) : reply.body),
      };
    },
    put: async (url, contentType) => {
      sent.push({ what: "transfer", url, contentType });
      if (put) await put(url);
    },
  };
  return { deps, sent, order: () => sent.map((s) => s.what) };
}

const request = (record = native("/footage/clip.MOV")) => ({ projectId: "p1", folderId: "f1", record, size: 1000, thumbImage: undefined });

describe("uploadAssetToProject", () => {
  it("sends start, transfer and confirm with their exact bodies and answers the media id", async () => {
    const s = service({});
    const result = await uploadAssetToProject(s.deps, request());
    expect(result).toEqual({ ok: true, mediaId: "pm_1" });
    expect(s.order()).toEqual(["start", "transfer", "confirm"]);
    const start = s.sent[0];
    expect([start.method, start.path]).toEqual(["POST", "/api/project-media"]);
    expect(JSON.stringify(start.body)).toBe(
      JSON.stringify({
        projectId: "p1",
        mediaType: "video",
        mimeType: "video/quicktime",
        ext: "mov",
        size: 1000,
        width: 64,
        height: 36,
        durationSec: 2.5,
        originalName: "clip.MOV",
        thumbImage: null,
        folderId: "f1",
        media: MEDIA,
        ptsTable: null,
        fingerprint: { v: 1, bytes: 1000, headHash: "h", tailHash: "t" },
      }),
    );
    expect(s.sent[1]).toEqual({ what: "transfer", url: "https://store/up/pm_1?sig=s", contentType: "video/quicktime" });
    expect(s.sent[2]).toMatchObject({ method: "POST", body: { projectId: "p1", mediaId: "pm_1", size: 1000 } });
  });

  const failures: [string, Parameters<typeof service>[0], string, string[]][] = [
    ["a 500 start without JSON", { start: { status: 500, raw: "<html>" } }, "Could not start the upload (500)", ["start"]],
    ["a 403 start with an empty error", { start: { status: 403, body: { error: "" } } }, "Could not start the upload (403)", ["start"]],
    ["a 403 start with an error", { start: { status: 403, body: { error: "No access" } } }, "No access", ["start"]],
    [
      "a start without an upload URL",
      { start: { status: 200, body: { data: { mediaId: "pm_1" } } } },
      "The server did not return an upload URL",
      ["start"],
    ],
    [
      "a 409 confirm with an error",
      { confirm: { status: 409, body: { error: "The uploaded size does not match" } } },
      "The uploaded size does not match",
      ["start", "transfer", "confirm"],
    ],
    [
      "a 502 confirm",
      { confirm: { status: 502 } },
      "The upload finished but could not be confirmed (502)",
      ["start", "transfer", "confirm"],
    ],
  ];
  it.each(failures)("answers %s", async (_name, replies, message, order) => {
    const s = service(replies);
    expect(await uploadAssetToProject(s.deps, request())).toEqual({ ok: false, message });
    expect(s.order()).toEqual(order);
  });

  it("refuses before sending anything", async () => {
    const s = service({});
    expect(await uploadAssetToProject(s.deps, request(rec({ kind: "take", takeId: "t" })))).toEqual({
      ok: false,
      message: "This footage is already on the project.",
    });
    expect(s.sent).toEqual([]);
  });

  it.each([
    ["an error object", new Error("The storage service refused the upload (403)"), "The storage service refused the upload (403)"],
    ["a plain text", "storage refused the upload (403): denied", "The upload failed"],
  ])("cancels after a transfer that rejects with %s, and reports it once", async (_name, thrown, message) => {
    const s = service({ cancel: "no-answer" }, async () => {
      throw thrown;
    });
    expect(await uploadAssetToProject(s.deps, request())).toEqual({ ok: false, message });
    expect(s.order()).toEqual(["start", "transfer", "cancel"]);
    expect(s.sent[2]).toMatchObject({ method: "PUT", path: "/api/project-media", body: { projectId: "p1", mediaId: "pm_1" } });
    expect(reports).toHaveBeenCalledTimes(1);
    expect(reports.mock.calls[0][1]).toEqual({ operation: "project-upload:upload-asset-to-project" });
  });

  it("sends no bytes to a storage URL that is neither https nor this machine", async () => {
    for (const [url, allowed] of [
      ["http://store.example/up/pm_1?sig=s", false],
      ["ftp://store.example/up", false],
      ["http://127.0.0.1:8787/storage/upload/pm_1?sig=s", true],
      ["http://localhost:8787/storage/upload/pm_1", true],
    ] as const) {
      const s = service({ start: { status: 200, body: { data: { mediaId: "pm_1", uploadUrl: url } } } });
      const result = await uploadAssetToProject(s.deps, request());
      if (allowed) expect(s.order()).toEqual(["start", "transfer", "confirm"]);
      else {
        expect(result).toEqual({ ok: false, message: INSECURE_STORAGE_URL });
        expect(s.order()).toEqual(["start", "cancel"]);
      }
    }
    // The report of the refusal names no signature.
    expect(JSON.stringify(reports.mock.calls)).not.toContain("sig=");
  });

  it("rejects when the start or the confirm gets no answer", async () => {
    await expect(uploadAssetToProject(service({ start: "no-answer" }).deps, request())).rejects.toThrow("Load failed");
    const s = service({ confirm: "no-answer" });
    await expect(uploadAssetToProject(s.deps, request())).rejects.toThrow("Load failed");
    expect(s.order()).toEqual(["start", "transfer", "confirm"]);
  });
});
