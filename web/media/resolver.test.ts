import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../telemetry/reportError", () => ({ reportError: vi.fn() }));

import { reportError } from "../telemetry/reportError";
import type { AssetRecord } from "../store/ports";
import type { ByteSource } from "./byteSource";
import { EMPTY_FINGERPRINT, fingerprintFile } from "./fingerprint";
import { MediaImportError } from "./mediaImportError";
import type { ProbedAsset } from "./probeMedia";
import { AssetResolver, NO_NATIVE_ACCESS, type ResolverDeps } from "./resolver";
import { withListedTimecode } from "./probeMatch";

const reports = vi.mocked(reportError);

function bytesOf(n: number, seed: number): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) out[i] = (i * 31 + seed * 7) & 0xff;
  return out;
}

const PROBED: ProbedAsset = {
  media: {
    durationSec: 2,
    hasVideo: true,
    hasAudio: true,
    width: 64,
    height: 36,
    frameRate: { num: 24, den: 1 },
    isVfr: false,
    nbFrames: 48,
  },
  ptsTable: null,
  rotation: 0,
  pixelAspect: { num: 1, den: 1 },
  startTimecode: null,
  videoTrackCount: 1,
  audioTrackCount: 1,
};

/** A native file: bytes behind a path, with the reads it served. */
class FakeDisk {
  files = new Map<string, Uint8Array<ArrayBuffer>>();
  opened: string[] = [];
  async open(path: string): Promise<ByteSource & { path: string }> {
    this.opened.push(path);
    const bytes = this.files.get(path);
    if (!bytes) throw `open ${path}: No such file or directory`;
    const blob = new Blob([bytes]);
    return { path, size: bytes.length, slice: (s, e) => blob.slice(s, e) };
  }
}

function handleOf(file: File, permission: { query: string; request?: string }) {
  return {
    requested: 0,
    getFile: async () => file,
    queryPermission: async () => permission.query,
    requestPermission: permission.request ? async () => permission.request! : undefined,
  };
}

function world() {
  const disk = new FakeDisk();
  const handles = new Map<string, unknown>();
  const urls = new Map<string, string>();
  const fingerprinted: number[] = [];
  const probes: number[] = [];
  const opened: string[] = [];
  const permissionAsks: boolean[] = [];
  let probeFails: Error | null = null;
  const deps: ResolverDeps = {
    probe: async (source) => {
      probes.push(source.size);
      if (probeFails) throw probeFails;
      return PROBED;
    },
    fingerprint: async (source) => {
      fingerprinted.push(source.size);
      return fingerprintFile(source);
    },
    loadHandle: async (id) => handles.get(id) ?? null,
    saveHandle: async (id, h) => void handles.set(id, h),
    deleteHandle: async (id) => void handles.delete(id),
    ensureReadPermission: async (handle, interactive) => {
      permissionAsks.push(interactive);
      const h = handle as { queryPermission(): Promise<string>; requestPermission?: () => Promise<string> };
      const q = await h.queryPermission();
      if (q === "granted") return "granted";
      if (!interactive || !h.requestPermission) return q === "denied" ? "denied" : "prompt";
      const a = await h.requestPermission();
      return a === "granted" || a === "denied" ? a : "prompt";
    },
    getRemoteUrl: (origin) =>
      urls.get(origin.kind === "take" ? origin.takeId : origin.kind === "project-media" ? origin.mediaId : "") ?? null,
    openUrl: async (url) => {
      opened.push(url);
      if (url.includes("refused"))
        throw new Error(`cannot determine size of ${url.split("?")[0]} (status 403) — Range support is required`);
      return new Blob([bytesOf(10, 9)]);
    },
    openNative: (path) => disk.open(path),
  };
  const resolver = new AssetResolver(deps);
  return {
    resolver,
    deps,
    disk,
    handles,
    urls,
    fingerprinted,
    probes,
    opened,
    permissionAsks,
    failProbe: (e: Error | null) => void (probeFails = e),
  };
}

beforeEach(() => reports.mockClear());

describe("imports", () => {
  it("makes one asset of the same file imported twice; the second import only brings its bytes", async () => {
    const w = world();
    const first = new File([bytesOf(3000, 1)], "a.mp4");
    const again = new File([bytesOf(3000, 1)], "renamed.mp4");
    const a = await w.resolver.importLocal(first);
    const b = await w.resolver.importLocal(again);
    expect(a.duplicate).toBe(false);
    expect(b.duplicate).toBe(true);
    expect(w.resolver.list()).toHaveLength(1);
    expect(b.entry.bytes).toBe(again);
    expect(b.entry.record).toBe(a.entry.record);
    expect(a.entry.record).toMatchObject({ origin: { kind: "local-file", name: "a.mp4" }, label: "a.mp4", asset: PROBED });
    expect(w.probes).toHaveLength(1);
  });

  it("keeps two files of equal size and the same first MiB as two assets", async () => {
    const w = world();
    const base = bytesOf(1_200_000, 2);
    const other = base.slice();
    other[1_199_000] ^= 1;
    w.disk.files.set("/m/a.mov", base);
    w.disk.files.set("/m/b.mov", other);
    w.disk.files.set("/m/b-copy.mov", other.slice());
    const a = await w.resolver.importNative("/m/a.mov");
    const b = await w.resolver.importNative("/m/b.mov");
    expect(b.duplicate).toBe(false);
    expect(b.entry.record.assetId).not.toBe(a.entry.record.assetId);
    expect(b.entry.record.assetId.startsWith(a.entry.record.assetId + "-")).toBe(true);
    expect(a.entry.record.origin).toEqual({ kind: "native-path", path: "/m/a.mov" });
    // The same second file again is a duplicate of the second asset, not the first.
    const c = await w.resolver.importNative("/m/b-copy.mov");
    expect(c).toMatchObject({ duplicate: true, entry: { record: { assetId: b.entry.record.assetId } } });
    expect(w.resolver.get(a.entry.record.assetId)?.record.origin).toEqual({ kind: "native-path", path: "/m/a.mov" });
    expect(w.resolver.list()).toHaveLength(2);
  });

  it("moves a known asset to its new native path and keeps its label and probe result", async () => {
    const w = world();
    w.disk.files.set("/old/clip.mp4", bytesOf(5000, 3));
    w.disk.files.set("/new/moved.mp4", bytesOf(5000, 3));
    const a = await w.resolver.importNative("/old/clip.mp4");
    const b = await w.resolver.importNative("/new/moved.mp4");
    expect(b.duplicate).toBe(true);
    expect(b.entry.record).toEqual({ ...a.entry.record, origin: { kind: "native-path", path: "/new/moved.mp4" } });
    expect(b.entry.record.label).toBe("clip.mp4");
    expect((b.entry.bytes as unknown as { path: string }).path).toBe("/new/moved.mp4");
  });

  it("registers nothing when the probe refuses, and needs a native file service for paths", async () => {
    const w = world();
    w.failProbe(new MediaImportError("unsupported-codec", "QuickTime/MP4", "ProRes is not supported", "ProRes"));
    await expect(w.resolver.importLocal(new File([bytesOf(100, 4)], "p.mov"))).rejects.toThrow("ProRes is not supported");
    expect(w.resolver.list()).toHaveLength(0);
    const bare = new AssetResolver({ ...w.deps, openNative: undefined });
    await expect(bare.importNative("/m/a.mp4")).rejects.toThrow(NO_NATIVE_ACCESS);
    w.failProbe(null);
    await expect(w.resolver.importNative("/m/missing.mp4")).rejects.toBe("open /m/missing.mp4: No such file or directory");
  });

  it("stores a picked handle, not the File, for a handle import", async () => {
    const w = world();
    const file = new File([bytesOf(700, 5)], "h.webm");
    const { entry } = await w.resolver.importLocal(handleOf(file, { query: "granted" }));
    expect(entry.record.origin).toEqual({ kind: "local-handle", name: "h.webm" });
    expect(w.handles.has(entry.record.assetId)).toBe(true);
    expect(w.resolver.sessionFiles.size).toBe(0);
    expect(w.resolver.remove(entry.record.assetId)).toBe(true);
    await Promise.resolve();
    expect(w.handles.size).toBe(0);
    expect(w.resolver.remove(entry.record.assetId)).toBe(false);
  });
});

function record(over: Partial<AssetRecord> & Pick<AssetRecord, "assetId" | "origin">): AssetRecord {
  return { fingerprint: { ...EMPTY_FINGERPRINT }, asset: PROBED, label: over.assetId, ...over };
}

describe("resolve", () => {
  it("answers null for an unknown id and an open entry as ready without reading", async () => {
    const w = world();
    w.disk.files.set("/m/a.mp4", bytesOf(900, 6));
    const { entry } = await w.resolver.importNative("/m/a.mp4");
    const reads = w.fingerprinted.length;
    expect(await w.resolver.resolve("nope")).toBeNull();
    expect(await w.resolver.resolve(entry.record.assetId)).toMatchObject({ availability: "ready", bytes: entry.bytes });
    expect(w.fingerprinted.length).toBe(reads);
  });

  it("asks for permission only when interactive, and checks the file before using it", async () => {
    const w = world();
    const bytes = bytesOf(1500, 7);
    const fp = await fingerprintFile(new Blob([bytes]));
    const file = new File([bytes], "h.mp4");
    w.handles.set("h1", handleOf(file, { query: "prompt", request: "granted" }));
    w.resolver.registerRemote(record({ assetId: "h1", origin: { kind: "local-handle", name: "h.mp4" }, fingerprint: fp }));
    expect((await w.resolver.resolve("h1", { interactive: false }))?.availability).toBe("needs-permission");
    const before = w.fingerprinted.length;
    const got = await w.resolver.resolve("h1", { interactive: true });
    expect(got).toMatchObject({ availability: "ready", bytes: file });
    expect(w.fingerprinted.length).toBe(before + 1);
    expect(w.permissionAsks).toEqual([false, true]);
  });

  // A changed file is never used: offline, or the backup copy when one is known.
  const changed: [string, () => ReturnType<typeof world>, AssetRecord["origin"]][] = [
    [
      "a handle",
      () => {
        const w = world();
        w.handles.set("x", handleOf(new File([bytesOf(1500, 8)], "x.mp4"), { query: "granted" }));
        return w;
      },
      { kind: "local-handle", name: "x.mp4" },
    ],
    [
      "a native file",
      () => {
        const w = world();
        w.disk.files.set("/m/x.mp4", bytesOf(1600, 8));
        return w;
      },
      { kind: "native-path", path: "/m/x.mp4" },
    ],
  ];
  it.each(changed)("does not use %s that changed on disk", async (_name, make, origin) => {
    const fp = await fingerprintFile(new Blob([bytesOf(1500, 1)]));
    const w = make();
    w.resolver.registerRemote(record({ assetId: "x", origin, fingerprint: fp }));
    expect((await w.resolver.resolve("x"))?.availability).toBe("offline");
    const v = make();
    v.urls.set("pm_1", "https://store/pm_1?sig=s");
    v.resolver.registerRemote(record({ assetId: "x", origin, fingerprint: fp, projectMediaId: "pm_1" }));
    const copy = await v.resolver.resolve("x");
    expect([copy?.availability, copy?.fromBackup]).toEqual(["ready", true]);
    expect(v.opened).toEqual(["https://store/pm_1?sig=s"]);
    // The copy stays marked through a change of the record.
    v.resolver.replaceRecord("x", { ...copy!.record, label: "renamed" });
    expect(v.resolver.get("x")?.fromBackup).toBe(true);
  });

  it("accepts a native path without a fingerprint as it is", async () => {
    const w = world();
    w.disk.files.set("/m/y.mp4", bytesOf(100, 9));
    w.resolver.registerRemote(record({ assetId: "y", origin: { kind: "native-path", path: "/m/y.mp4" } }));
    expect((await w.resolver.resolve("y"))?.availability).toBe("ready");
    expect(w.fingerprinted).toEqual([]);
    w.resolver.registerRemote(record({ assetId: "z", origin: { kind: "native-path", path: "/m/gone.mp4" } }));
    expect((await w.resolver.resolve("z"))?.availability).toBe("offline");
    expect(reports.mock.calls.map((c) => c[1].operation)).toEqual(["resolver:resolve-3"]);
  });

  it("leaves a take without a URL offline without a request, and reports a refused one once", async () => {
    const w = world();
    w.resolver.registerRemote(record({ assetId: "t1", origin: { kind: "take", takeId: "t1" } }));
    expect(w.resolver.get("t1")?.availability).toBe("fetching");
    expect((await w.resolver.resolve("t1"))?.availability).toBe("offline");
    expect(w.opened).toEqual([]);
    w.urls.set("t1", "https://store/refused?exp=1&sig=secret");
    expect((await w.resolver.resolve("t1"))?.availability).toBe("offline");
    expect(reports).toHaveBeenCalledTimes(1);
    expect(reports.mock.calls[0][1].operation).toBe("resolver:resolve-2");
    expect(String((reports.mock.calls[0][0] as Error).message)).not.toContain("secret");
    w.urls.set("t1", "https://store/t1?sig=ok");
    expect((await w.resolver.resolve("t1"))?.availability).toBe("ready");
  });

  it("drops stale views of a rewritten native file and checks it again", async () => {
    const w = world();
    w.disk.files.set("/t/a-h264.mp4", bytesOf(800, 1));
    const { entry } = await w.resolver.importNative("/t/a-h264.mp4");
    w.disk.files.set("/t/a-h264.mp4", bytesOf(900, 2));
    await w.resolver.reopenPath("/t/a-h264.mp4");
    expect(w.resolver.get(entry.record.assetId)).toMatchObject({ availability: "offline", bytes: null });
  });
});

describe("relink", () => {
  it("accepts only an exact match and then reads the picked file", async () => {
    const w = world();
    const bytes = bytesOf(2000, 11);
    w.disk.files.set("/m/r.mp4", bytes);
    const { entry } = await w.resolver.importNative("/m/r.mp4");
    const id = entry.record.assetId;
    const other = bytes.slice();
    other[1999] ^= 1;
    const cases: [File, string][] = [
      [new File([bytesOf(2001, 11)], "longer.mp4"), "different"],
      [new File([other], "edited.mp4"), "similar"],
    ];
    const before = w.resolver.get(id);
    for (const [file, match] of cases) {
      expect(await w.resolver.relink(id, file)).toEqual({ ok: false, match });
      expect(w.resolver.get(id)).toBe(before);
    }
    expect(await w.resolver.relink("nope", cases[0][0])).toEqual({ ok: false, match: "different" });
    const picked = new File([bytes], "found.mp4");
    expect(await w.resolver.relink(id, picked)).toEqual({ ok: true, match: "exact" });
    expect(w.resolver.get(id)).toMatchObject({
      availability: "ready",
      bytes: picked,
      record: { origin: { kind: "local-file", name: "found.mp4" }, label: "r.mp4" },
    });
  });

  it("answers similar for a service record without a fingerprint and changes nothing", async () => {
    const w = world();
    w.resolver.registerRemote(record({ assetId: "n", origin: { kind: "take", takeId: "t1" } }));
    const before = w.resolver.get("n");
    expect(await w.resolver.relink("n", new File([bytesOf(10, 1)], "n.mp4"))).toEqual({ ok: false, match: "similar" });
    expect(w.resolver.get("n")).toBe(before);
  });
});

describe("relink by probe, for local media an edit list named and nobody fingerprinted", () => {
  // The list says: 2 s of 64×36 at 24000/1001 with sound, source timecode at frame 86400.
  const STATED = {
    ...PROBED.media,
    durationSec: 48 / (24000 / 1001),
    nbFrames: 48,
    frameRate: { num: 24000, den: 1001 },
    sourceTcFrames: 86400,
  };
  const found = (over: Partial<typeof PROBED.media>): ProbedAsset => ({ ...PROBED, media: { ...STATED, sourceTcFrames: null, ...over } });

  it.each([
    ["agrees exactly", {}, true],
    ["a frame longer", { durationSec: STATED.durationSec + 1 / 23.976 }, true],
    ["another duration", { durationSec: STATED.durationSec + 0.5 }, false],
    ["another rate (24)", { frameRate: { num: 24, den: 1 }, durationSec: 2 }, false],
    ["another rate (25)", { frameRate: { num: 25, den: 1 } }, false],
    ["another frame size", { width: 128, height: 72 }, false],
    ["no sound", { hasAudio: false }, false],
  ])("a picked file that %s: accepted %s", async (_name, over, accepted) => {
    const w = world();
    w.resolver.registerRemote(
      record({ assetId: "x", origin: { kind: "native-path", path: "/gone/x.mov" }, asset: { ...PROBED, media: STATED } }),
    );
    const before = w.resolver.get("x");
    w.deps.probe = async () => found(over);
    const bytes = bytesOf(3000, 4);
    w.disk.files.set("/here/x.mov", bytes);
    const answer = await w.resolver.relinkPath("x", "/here/x.mov");
    if (!accepted) {
      expect(answer).toEqual({ ok: false, match: "different" });
      expect(w.resolver.get("x")).toBe(before);
      return;
    }
    expect(answer).toEqual({ ok: true, match: "probe" });
    const after = w.resolver.get("x")!;
    expect(after.availability).toBe("ready");
    expect(after.record.origin).toEqual({ kind: "native-path", path: "/here/x.mov" });
    // The file's own fingerprint and probe from now on; the list's source timecode stays.
    expect(after.record.fingerprint).toEqual(await fingerprintFile(new Blob([bytes])));
    expect(after.record.asset.media).toEqual({ ...found(over).media, sourceTcFrames: 86400 });
    // Fingerprinted now: the next relink wants the same bytes.
    w.disk.files.set("/else/x.mov", bytesOf(3000, 5));
    expect(await w.resolver.relinkPath("x", "/else/x.mov")).toEqual({ ok: false, match: "similar" });
  });

  it("a browser file relinks by probe too, and a fingerprinted record still wants its fingerprint", async () => {
    const w = world();
    w.resolver.registerRemote(record({ assetId: "y", origin: { kind: "local-file", name: "y.mp4" }, asset: { ...PROBED, media: STATED } }));
    w.deps.probe = async () => found({});
    const picked = new File([bytesOf(500, 2)], "y.mp4");
    expect(await w.resolver.relink("y", picked)).toEqual({ ok: true, match: "probe" });
    expect(w.resolver.get("y")).toMatchObject({ bytes: picked, record: { origin: { kind: "local-file", name: "y.mp4" } } });
    w.disk.files.set("/m/z.mp4", bytesOf(700, 3));
    const { entry } = await w.resolver.importNative("/m/z.mp4");
    w.disk.files.set("/n/z.mp4", bytesOf(701, 3));
    expect(await w.resolver.relinkPath(entry.record.assetId, "/n/z.mp4")).toEqual({ ok: false, match: "different" });
    w.disk.files.set("/n/z.mp4", bytesOf(700, 3));
    expect(await w.resolver.relinkPath(entry.record.assetId, "/n/z.mp4")).toEqual({ ok: true, match: "exact" });
    expect(w.resolver.get(entry.record.assetId)!.record.origin).toEqual({ kind: "native-path", path: "/n/z.mp4" });
  });

  it("imports a file found by name only when its probe agrees, and registers nothing otherwise", async () => {
    const w = world();
    w.disk.files.set("/xml/a.mov", bytesOf(900, 8));
    w.deps.probe = async () => found({ width: 1920, height: 1080 });
    expect(await w.resolver.importNativeMatching("/xml/a.mov", STATED)).toBeNull();
    expect(w.resolver.list()).toEqual([]);
    w.deps.probe = async () => found({});
    const hit = await w.resolver.importNativeMatching("/xml/a.mov", STATED);
    expect(hit).toMatchObject({
      duplicate: false,
      entry: { availability: "ready", record: { origin: { kind: "native-path", path: "/xml/a.mov" } } },
    });
  });
});

describe("the source timecode an edit list gives", () => {
  it.each([
    [86400, null, 86400],
    [0, null, 0],
    [0, "01:00:00:00", undefined], // the list's default does not hide the file's own
    [90000, "01:00:00:00", 90000],
    [undefined, null, undefined],
  ])("listed %s over a file with timecode %s: %s", (listed, own, kept) => {
    expect(withListedTimecode({ ...PROBED.media, startTimecode: own }, listed).sourceTcFrames).toBe(kept);
  });
});
