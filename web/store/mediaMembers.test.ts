import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../telemetry/reportError", () => ({ reportError: vi.fn() }));

import { reportError } from "../telemetry/reportError";
import { MediaImportError } from "../media/mediaImportError";
import type { ProbedAsset } from "../media/probeMedia";
import { takeQueuedToasts } from "../telemetry/toasts";
import type { MediaInfo } from "../model";
import { LOCAL_SAVE_MS } from "./persistence";
import type { AssetRecord, NativeAdapter } from "./ports";
import { useWrenlyNleStore } from "./store";
import { fakeWorld, memoryProject, probingResolver } from "./testing/fakes";
import { deferred, fakeService } from "./testing/fakeService";

const reports = vi.mocked(reportError);

function info(over: Partial<MediaInfo> = {}): MediaInfo {
  return {
    durationSec: 2,
    hasVideo: true,
    hasAudio: true,
    width: 64,
    height: 36,
    frameRate: { num: 24, den: 1 },
    isVfr: false,
    nbFrames: 48,
    ...over,
  };
}

function probed(media: MediaInfo): ProbedAsset {
  return {
    media,
    ptsTable: null,
    rotation: 0,
    pixelAspect: { num: 1, den: 1 },
    startTimecode: null,
    videoTrackCount: media.hasVideo ? 1 : 0,
    audioTrackCount: media.hasAudio ? 1 : 0,
  };
}

function content(n: number, seed: number): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) out[i] = (i * 13 + seed * 101) & 0xff;
  return out;
}

/** Native files by path; what the probe and the decoder say about each. */
class Disk {
  files = new Map<string, Uint8Array<ArrayBuffer>>();
  kinds = new Map<string, MediaInfo>();
  undecodable = new Set<string>();
  add(path: string, bytes: Uint8Array<ArrayBuffer>, media = info()) {
    this.files.set(path, bytes);
    this.kinds.set(path, media);
  }
  async open(path: string) {
    const bytes = this.files.get(path);
    if (!bytes) throw `open ${path}: No such file or directory`;
    const blob = new Blob([bytes]);
    return { path, size: bytes.length, slice: (s: number, e: number) => blob.slice(s, e) };
  }
}

function setup(options: { native?: boolean } = {}) {
  const disk = new Disk();
  const world = fakeWorld();
  const project = memoryProject();
  const transcodes: string[] = [];
  let transcode = async (path: string) => {
    const copy = `/t/${path
      .split("/")
      .pop()!
      .replace(/\.[^.]*$/, "")}-h264.mp4`;
    disk.add(copy, content(3000, 99), info());
    return copy;
  };
  const uploads: [string, string, string][] = [];
  const native: NativeAdapter = {
    openPath: (path) => disk.open(path),
    pickPaths: async () => ["/m/a.mp4"],
    transcodeFile: async (path) => {
      transcodes.push(path);
      return transcode(path);
    },
    uploadFile: async (path, url, type) => void uploads.push([path, url, type]),
    revealLabel: "Show in folder",
  };
  world.services.createResolver = probingResolver(async (source) => {
    const path = (source as { path?: string }).path ?? (source as File).name;
    if (path.includes("bad")) throw new MediaImportError("unsupported-codec", "QuickTime/MP4", "Apple ProRes video can't be imported");
    return probed(disk.kinds.get(path) ?? info());
  });
  world.services.videoDecodeIssue = async (source) => {
    const path = (source as unknown as { path: string }).path;
    return disk.undecodable.has(path) ? "this device can't decode hvc1.2.4.L93 video (64x36)" : null;
  };
  const store = useWrenlyNleStore({
    services: world.services,
    localProject: project,
    ...(options.native === false ? {} : { native }),
  });
  return {
    store,
    world,
    disk,
    project,
    transcodes,
    uploads,
    setTranscode: (fn: typeof transcode) => void (transcode = fn),
    labels: () => store.bin().map((e) => e.record.label),
  };
}

beforeEach(() => {
  vi.stubGlobal("window", {});
  reports.mockClear();
  takeQueuedToasts();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete (globalThis as { __SWFW_INTERNALS__?: unknown }).__SWFW_INTERNALS__;
});

const toasts = () => takeQueuedToasts().map((t) => [t.type, t.message, t.duration]);

describe("imports", () => {
  it("adds each new file to the bin, the pool, the derived media and the sound cache once", async () => {
    const s = setup();
    s.disk.add("/m/a.mp4", content(4000, 1));
    s.disk.add("/m/tone.mov", content(5000, 2), info({ hasVideo: false, width: 0, height: 0, nbFrames: null }));
    s.disk.add("/elsewhere/a-again.mp4", content(4000, 1));
    const running = s.store.importPaths(["/m/a.mp4", "/m/tone.mov"]);
    expect(s.store.importing()).toBe(true);
    await running;
    await s.store.importPaths(["/elsewhere/a-again.mp4"]);
    expect(s.store.importing()).toBe(false);
    expect(s.labels()).toEqual(["a.mp4", "tone.mov"]);
    const ids = s.store.bin().map((e) => e.record.assetId);
    expect(ids.every((id) => s.store.pool.has(id))).toBe(true);
    expect(s.world.derivedRequests).toEqual(ids);
    expect(s.world.pcmLoads).toEqual(ids);
    // The duplicate reconnected its bytes from the new path.
    expect(s.store.bin()[0].record.origin).toEqual({ kind: "native-path", path: "/elsewhere/a-again.mp4" });
    expect(toasts()).toEqual([]);
  });

  it("does nothing with paths without a native adapter, and imports dropped browser files without a rescue", async () => {
    const s = setup({ native: false });
    await s.store.importPaths(["/m/a.mp4"]);
    await s.store.pickAndImport();
    expect(s.store.bin()).toEqual([]);
    const file = new File([content(900, 3)], "drop.webm");
    await s.store.importFiles([file, new File([content(900, 3)], "drop copy.webm")]);
    expect(s.labels()).toEqual(["drop.webm"]);
    expect(s.store.bin()[0].record.origin).toEqual({ kind: "local-file", name: "drop.webm" });
  });

  it("keeps what imported before a failure, refreshes the bin, saves and backs it up", async () => {
    vi.useFakeTimers();
    const service = fakeService();
    service.on("POST /api/project-media", () => ({ body: { data: { mediaId: "pm_1", uploadUrl: "https://store/up?sig=s" } } }));
    service.on("POST /api/project-media-confirm", () => ({ body: { data: { mediaId: "pm_1" } } }));
    const s = setup();
    s.disk.add("/m/a.mp4", content(4000, 1));
    s.disk.add("/m/bad.mov", content(4100, 2));
    s.disk.add("/m/c.mp4", content(4200, 3));
    s.store.bindPersistence({ projectId: "p1", initialSequences: [] });
    s.store.setBackupFolderId("f1");
    await s.store.importPaths(["/m/a.mp4", "/m/bad.mov", "/m/c.mp4"]);
    expect(s.labels()).toEqual(["a.mp4"]);
    expect(toasts()).toEqual([["error", "Apple ProRes video can't be imported", undefined]]);
    expect(reports.mock.calls.map((c) => c[1].operation)).toContain("useWrenlyNleStore.importPaths");
    await vi.runOnlyPendingTimersAsync();
    await vi.waitFor(() => expect(s.store.uploads().map((u) => u.state)).toEqual(["done"]));
    expect(s.uploads).toEqual([["/m/a.mp4", "https://store/up?sig=s", "video/mp4"]]);
    expect(s.store.bin()[0].record.projectMediaId).toBe("pm_1");
  });

  it("schedules the local snapshot after a failed batch too", async () => {
    vi.useFakeTimers();
    const s = setup();
    s.disk.add("/m/a.mp4", content(4000, 1));
    await s.store.importPaths(["/m/a.mp4", "/m/missing.mp4"]);
    expect(toasts()).toEqual([["error", "open /m/missing.mp4: No such file or directory", undefined]]);
    await vi.advanceTimersByTimeAsync(LOCAL_SAVE_MS);
    const saved = s.project.saves.at(-1) as { media: AssetRecord[] };
    expect(saved.media.map((r) => r.label)).toEqual(["a.mp4"]);
  });

  it("reports a failing dialog and imports nothing", async () => {
    const s = setup();
    s.store.native!.pickPaths = async () => {
      throw "no scripted answer left for the open dialog";
    };
    await s.store.pickAndImport();
    expect(toasts()).toEqual([["error", "no scripted answer left for the open dialog", undefined]]);
    expect(reports.mock.calls[0][1].operation).toBe("useWrenlyNleStore.pickAndImport");
  });
});

describe("transcode rescue", () => {
  it("replaces an undecodable native video with its editable copy", async () => {
    const s = setup();
    s.disk.add("/m/hevc.mov", content(6000, 4));
    s.disk.undecodable.add("/m/hevc.mov");
    await s.store.importPaths(["/m/hevc.mov"]);
    expect(s.transcodes).toEqual(["/m/hevc.mov"]);
    expect(s.labels()).toEqual(["hevc-h264.mp4"]);
    expect(toasts()).toEqual([
      ["info", "this device can't decode hvc1.2.4.L93 video (64x36) — transcoding an editable copy with ffmpeg…", 12_000],
      ["success", 'Transcoded — "hevc-h264.mp4" is ready to cut', undefined],
    ]);
    const id = s.store.bin()[0].record.assetId;
    expect(s.store.pool.ids()).toContain(id);
  });

  // What is never transcoded, and what a failed transcode leaves.
  const cases: [string, (s: ReturnType<typeof setup>) => Promise<void>, string[], string[]][] = [
    [
      "decodable video",
      async (s) => {
        s.disk.add("/m/ok.mp4", content(3100, 5));
        await s.store.importPaths(["/m/ok.mp4"]);
      },
      [],
      ["ok.mp4"],
    ],
    [
      "audio only",
      async (s) => {
        s.disk.add("/m/tone.mov", content(3200, 6), info({ hasVideo: false, nbFrames: null, width: 0, height: 0 }));
        s.disk.undecodable.add("/m/tone.mov");
        await s.store.importPaths(["/m/tone.mov"]);
      },
      [],
      ["tone.mov"],
    ],
    [
      "a file picked in the page",
      async (s) => {
        s.disk.undecodable.add("page.mov");
        await s.store.importFiles([new File([content(3300, 7)], "page.mov")]);
      },
      [],
      ["page.mov"],
    ],
    [
      "a pop-out window's import",
      async (s) => {
        (globalThis as { __SWFW_INTERNALS__?: unknown }).__SWFW_INTERNALS__ = { label: "panel-bin", listeners: new Map(), dispatch() {} };
        s.disk.add("/m/hevc.mov", content(3400, 8));
        s.disk.undecodable.add("/m/hevc.mov");
        await s.store.importPaths(["/m/hevc.mov"]);
      },
      [],
      ["hevc.mov"],
    ],
  ];
  it.each(cases)("leaves %s alone", async (_name, run, transcoded, labels) => {
    const s = setup();
    await run(s);
    expect(s.transcodes).toEqual(transcoded);
    expect(s.labels()).toEqual(labels);
  });

  it("keeps the asset and registers it when the transcode fails", async () => {
    const s = setup();
    s.setTranscode(async () => {
      throw "ffmpeg exited 1: Invalid data found when processing input\n";
    });
    s.disk.add("/m/hevc.mov", content(6000, 4));
    s.disk.undecodable.add("/m/hevc.mov");
    await s.store.importPaths(["/m/hevc.mov"]);
    expect(s.labels()).toEqual(["hevc.mov"]);
    expect(s.store.pool.has(s.store.bin()[0].record.assetId)).toBe(true);
    expect(toasts().at(-1)).toEqual(["error", "Transcode failed: ffmpeg exited 1: Invalid data found when processing input\n", 15_000]);
    expect(reports.mock.calls.map((c) => c[1].operation)).toEqual(["useWrenlyNleStore.rescueUndecodable"]);
  });

  it("never runs two rescues of one asset at once", async () => {
    const s = setup();
    const gate = deferred<void>();
    s.setTranscode(async (path) => {
      await gate.promise;
      s.disk.add("/t/hevc-h264.mp4", content(3000, 99));
      return path.replace("/m/hevc.mov", "/t/hevc-h264.mp4");
    });
    s.disk.add("/m/hevc.mov", content(6000, 4));
    s.disk.undecodable.add("/m/hevc.mov");
    const { entry } = await s.store.resolver.importNative("/m/hevc.mov");
    const rescue = (s.store as unknown as { rescueUndecodable: (e: typeof entry) => Promise<string> }).rescueUndecodable;
    const both = Promise.all([rescue(entry), rescue(entry)]);
    await new Promise((r) => setTimeout(r, 0));
    gate.resolve();
    expect(await both).toEqual(["swapped", "swapped"]);
    expect(s.transcodes).toEqual(["/m/hevc.mov"]);
  });

  it("does not read an earlier copy of the same source with its old size", async () => {
    const s = setup();
    s.disk.add("/m/hevc.mov", content(6000, 4));
    s.disk.undecodable.add("/m/hevc.mov");
    await s.store.importPaths(["/m/hevc.mov"]);
    const first = s.store.bin()[0].record.assetId;
    expect(s.store.placeInTimeline(first)).toEqual({ recStart: 0, recDur: 48 });
    // The copy is made again and comes out longer.
    s.setTranscode(async () => {
      s.disk.add("/t/hevc-h264.mp4", content(3500, 98));
      return "/t/hevc-h264.mp4";
    });
    await s.store.importPaths(["/m/hevc.mov"]);
    const old = s.store.resolver.get(first)!;
    expect(old.bytes).toBeNull();
    expect(old.availability).toBe("offline");
    expect(s.store.bin().find((e) => e.record.assetId !== first)?.bytes?.size).toBe(3500);
  });
});

describe("bins", () => {
  it("removes only free assets and says why the others stay", async () => {
    const service = fakeService();
    service.on("GET /api/wrenly-bin", () => ({ body: { data: { state: { folders: [], assignments: {} } } } }));
    service.on("GET /api/wrenly-footage", () => ({
      body: { data: { takes: [{ id: "take1", label: "Take 1", media: info(), url: "https://store/t?sig=1" }], scenes: [], timelines: [] } },
    }));
    const s = setup();
    s.disk.add("/m/used.mp4", content(3000, 1));
    s.disk.add("/m/free.mp4", content(3100, 2));
    await s.store.importPaths(["/m/used.mp4", "/m/free.mp4"]);
    const [used, free] = s.store.bin().map((e) => e.record.assetId);
    s.store.placeInTimeline(used);
    s.store.bindPersistence({ projectId: "p1", initialSequences: [] });
    await s.store.refreshProjectFootage({ force: true });
    expect(s.store.footageRank("take1")).toBe(0);
    s.store.selectBinAsset(free);
    s.store.updateBinFolders({ folders: [], assignments: { [free]: "x", [used]: "x" } } as never);
    takeQueuedToasts();
    s.store.removeBinAssets(["take1", used, free]);
    expect(s.store.bin().map((e) => e.record.assetId)).toEqual([used, "take1"]);
    expect(s.store.pool.has(free)).toBe(false);
    expect(s.store.selectedBinId()).toBeNull();
    expect(Object.keys(s.store.binFolders().assignments)).toEqual([used]);
    expect(toasts()).toEqual([
      ["info", "That take belongs to the project — delete it on the Takes tab", undefined],
      ["info", "1 asset is used on the timeline — remove its clips there first", undefined],
    ]);
  });

  it("renames, colours and reads label colours", async () => {
    const s = setup();
    s.disk.add("/m/a.mp4", content(3000, 1));
    await s.store.importPaths(["/m/a.mp4"]);
    const id = s.store.bin()[0].record.assetId;
    const before = s.store.bin()[0];
    s.store.renameBinAsset(id, "  Opening shot ");
    s.store.renameBinAsset(id, "   ");
    expect(s.labels()).toEqual(["Opening shot"]);
    expect(s.store.bin()[0]).not.toBe(before);
    s.store.setBinLabelColor([id, "nope"], "red");
    expect(s.store.binLabelColorOf(id)).toBe("red");
    s.store.setBinLabelColor([id], null);
    expect(s.store.binLabelColorOf(id)).toBeNull();
    expect("labelColor" in s.store.bin()[0].record).toBe(false);
  });
});

describe("placement and the source monitor", () => {
  async function withAssets() {
    const s = setup();
    s.disk.add("/m/av.mp4", content(3000, 1));
    s.disk.add("/m/tone.mov", content(3100, 2), info({ hasVideo: false, width: 0, height: 0, nbFrames: null, durationSec: 1 }));
    await s.store.importPaths(["/m/av.mp4", "/m/tone.mov"]);
    const [av, tone] = s.store.bin().map((e) => e.record.assetId);
    return { s, av, tone };
  }

  it("puts sound on the first audio track and video with its sound on V1 and A1, at the end", async () => {
    const { s, av, tone } = await withAssets();
    const doc = () => s.store.session.doc;
    const [v1] = doc().tracksOf("video");
    const [a1] = doc().tracksOf("audio");
    expect(s.store.placeInTimeline(tone, { trackId: v1.id })).toEqual({ recStart: 0, recDur: 24 });
    expect(s.store.placeInTimeline(av)).toEqual({ recStart: 24, recDur: 48 });
    const placed = doc().clips.map((c) => [c.trackId, c.mediaId, c.recStart, c.recDur, c.label]);
    expect(placed).toEqual([
      [a1.id, tone, 0, 24, "tone.mov"],
      [v1.id, av, 24, 48, "av.mp4"],
      [a1.id, av, 24, 48, "av.mp4"],
    ]);
    expect(doc().mediaRefs.get(av)?.kind).toBe("local");
    expect(s.store.placeInTimeline("missing")).toBeNull();
    s.store.setReadOnly(true);
    expect(s.store.placeInTimeline(av)).toBeNull();
  });

  it("opens an asset with empty marks, keeps marks and playhead on close, and matches a clip back", async () => {
    const { s, av } = await withAssets();
    const src = s.store.source;
    expect(src.open(av)).toBe(true);
    expect([src.assetId(), src.label(), src.doc()?.durationFrames(), s.store.focusedPanel()]).toEqual([av, "av.mp4", 48, "source"]);
    src.applyMarks({ inFrame: 4, outFrame: 9 });
    src.scrubTo(100);
    expect(src.playhead()).toBe(47);
    src.close();
    expect([src.assetId(), src.doc(), src.marks(), src.playhead(), s.store.focusedPanel()]).toEqual([
      null,
      null,
      { inFrame: 4, outFrame: 9 },
      47,
      "timeline",
    ]);
    src.open(av);
    expect([src.marks(), src.playhead()]).toEqual([{ inFrame: null, outFrame: null }, 0]);
    expect(src.open("missing")).toBe(false);
    expect(toasts()).toEqual([["error", "That media is not loaded", undefined]]);

    s.store.placeInTimeline(av);
    const clip = s.store.session.doc.clips[0];
    expect(s.store.runOps([{ name: "resize_trim", args: { clipId: clip.id, edge: "in", deltaFrames: 6 } }]).ok).toBe(true);
    const trimmed = s.store.session.doc.clipById(clip.id)!;
    expect(trimmed.srcIn).toBe(6);
    s.store.matchClipToSource(trimmed.id);
    expect([src.marks(), src.playhead()]).toEqual([{ inFrame: trimmed.srcIn, outFrame: 47 }, trimmed.srcIn]);
  });
});

describe("backups", () => {
  it("asks for a project first, skips what is backed up and says why a clip cannot go", async () => {
    const s = setup();
    s.disk.add("/m/a.mp4", content(3000, 1));
    s.disk.add("/m/b.mkv", content(3100, 2));
    await s.store.importPaths(["/m/a.mp4", "/m/b.mkv"]);
    const [a, b] = s.store.bin().map((e) => e.record.assetId);
    await s.store.backupToProject([a], "f1");
    expect(toasts()).toEqual([["error", "Connect this editor to a project before backing footage up", undefined]]);
    fakeService();
    s.store.bindPersistence({ projectId: "p1", initialSequences: [] });
    s.store.resolver.markBackedUp(a, "pm_0");
    await s.store.backupToProject([a, b], "f1");
    expect(toasts()).toEqual([["error", "b.mkv: The project store accepts .mp4, .m4v, .mov, .qt, .webm; this clip is .mkv.", 10_000]]);
    expect(s.store.uploads()).toEqual([]);
    expect(s.uploads).toEqual([]);
  });

  it.each([
    ["Unfiled", null, null],
    ["Unfiled, as an empty id", "", null],
    ["a folder", "f1", "f1"],
    ["a folder just created in the dialog", "fld_new", "fld_new"],
  ])("backs up into %s", async (_name, chosen, sent) => {
    const service = fakeService();
    service.on("POST /api/project-media", () => ({ body: { data: { mediaId: "pm_1", uploadUrl: "https://store/up?sig=s" } } }));
    service.on("POST /api/project-media-confirm", () => ({ body: { data: {} } }));
    const s = setup();
    s.disk.add("/m/a.mp4", content(3000, 1));
    await s.store.importPaths(["/m/a.mp4"]);
    s.store.bindPersistence({ projectId: "p1", initialSequences: [] });
    await s.store.backupToProject([s.store.bin()[0].record.assetId], chosen);
    const [start] = service.sent("POST /api/project-media");
    expect((start.body as { folderId: unknown }).folderId).toBe(sent);
    expect(s.store.uploads().map((u) => u.state)).toEqual(["done"]);
  });

  it("runs uploads one at a time, marks a failure and goes on with the next", async () => {
    const service = fakeService();
    let n = 0;
    service.on("POST /api/project-media", () => {
      n += 1;
      return n === 1
        ? { status: 403, body: { error: "No room left" } }
        : { body: { data: { mediaId: `pm_${n}`, uploadUrl: `https://store/u${n}?sig=x` } } };
    });
    service.on("POST /api/project-media-confirm", () => ({ body: { data: {} } }));
    const s = setup();
    s.disk.add("/m/a.mp4", content(3000, 1));
    s.disk.add("/m/b.mp4", content(3100, 2));
    await s.store.importPaths(["/m/a.mp4", "/m/b.mp4"]);
    const [a, b] = s.store.bin().map((e) => e.record.assetId);
    s.store.placeInTimeline(b);
    s.store.bindPersistence({ projectId: "p1", initialSequences: [] });
    const first = s.store.backupToProject([a], "f1");
    const second = s.store.backupToProject([b], "f1");
    expect(s.store.uploads().map((u) => u.state)).toEqual(["queued", "queued"]);
    await Promise.all([first, second]);
    expect(s.store.uploads()).toEqual([
      { assetId: a, label: "a.mp4", state: "error", message: "No room left" },
      { assetId: b, label: "b.mp4", state: "done" },
    ]);
    expect(s.store.session.doc.mediaRefs.get(b)).toMatchObject({ kind: "projectMedia", id: "pm_2" });
    expect(service.sent("POST /api/project-media").map((r) => (r.body as { originalName: string }).originalName)).toEqual([
      "a.mp4",
      "b.mp4",
    ]);
  });
});

describe("reconnecting", () => {
  it("refuses another version of the file with its own words and takes the right one", async () => {
    const s = setup();
    const bytes = content(3000, 1);
    s.disk.add("/m/a.mp4", bytes);
    await s.store.importPaths(["/m/a.mp4"]);
    const saved = s.store.bin()[0].record;
    const id = saved.assetId;
    s.disk.files.delete("/m/a.mp4");
    // After a reload the record is back without bytes.
    s.store.resolver.remove(id);
    s.store.resolver.registerRemote(saved);
    s.store.pool.remove(id);
    const edited = bytes.slice();
    edited[2999] ^= 1;
    let pick: File = new File([edited], "a.mp4");
    vi.stubGlobal("window", { showOpenFilePicker: async () => [{ getFile: async () => pick }] });
    await s.store.reconnectAsset(id);
    expect(toasts()).toEqual([
      ["error", "That file looks like a different version of a.mp4 — import it as new footage instead", undefined],
    ]);
    pick = new File([content(10, 3)], "other.mp4");
    await s.store.reconnectAsset(id);
    expect(toasts()).toEqual([["error", "That is not a.mp4", undefined]]);
    pick = new File([bytes], "found.mp4");
    await s.store.reconnectAsset(id);
    expect(s.store.resolver.get(id)).toMatchObject({
      availability: "ready",
      record: { origin: { kind: "local-handle", name: "found.mp4" } },
    });
    expect(s.store.pool.has(id)).toBe(true);
  });

  it("opens the page's chooser within the click, before anything is awaited", async () => {
    const s = setup();
    const bytes = content(3000, 2);
    s.disk.add("/m/b.mp4", bytes);
    await s.store.importPaths(["/m/b.mp4"]);
    const saved = s.store.bin()[0].record;
    s.disk.files.delete("/m/b.mp4");
    s.store.resolver.remove(saved.assetId);
    s.store.resolver.registerRemote(saved);
    await s.store.resolver.resolve(saved.assetId, { interactive: false });
    const opened: number[] = [];
    vi.stubGlobal("window", {
      showOpenFilePicker: async () => {
        opened.push(1);
        return [{ getFile: async () => new File([bytes], "b.mp4") }];
      },
    });
    const done = s.store.reconnectAsset(saved.assetId);
    expect(opened).toEqual([1]);
    await done;
    expect(s.store.resolver.get(saved.assetId)?.availability).toBe("ready");
  });
});
