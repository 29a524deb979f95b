// An FCP7 XML import's media: found where the list says or beside the XML,
// or offline under the list's path until a relink by probe (and the rest of
// that folder by name) brings them online.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../telemetry/reportError", () => ({ reportError: vi.fn() }));

import { fileUrlToPath } from "../interchange/names";
import type { ProbedAsset } from "../media/probeMedia";
import type { MediaInfo } from "../model";
import { takeQueuedToasts } from "../telemetry/toasts";
import type { NativeAdapter, PickFileOptions } from "./ports";
import { useWrenlyNleStore } from "./store";
import { fakeWorld, memoryProject, probingResolver } from "./testing/fakes";
import { fakeService } from "./testing/fakeService";
import { candidatePaths, joinPath } from "./xmemlMedia";

const NTSC = { num: 24000, den: 1001 };
const info = (over: Partial<MediaInfo> = {}): MediaInfo => ({
  durationSec: 100 / (24000 / 1001),
  hasVideo: true,
  hasAudio: false,
  width: 64,
  height: 36,
  frameRate: NTSC,
  isVfr: false,
  nbFrames: 100,
  ...over,
});
const probed = (media: MediaInfo): ProbedAsset => ({
  media,
  ptsTable: null,
  rotation: 0,
  pixelAspect: { num: 1, den: 1 },
  startTimecode: null,
  videoTrackCount: 1,
  audioTrackCount: 0,
});

/** Native files by path, each with what its probe says. */
const disk = new Map<string, { bytes: Uint8Array<ArrayBuffer>; media: MediaInfo }>();
let seed = 0;
function put(path: string, media = info()) {
  const bytes = new Uint8Array(4000);
  seed++;
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7 + seed * 131) & 0xff;
  disk.set(path, { bytes, media });
}
let picks: (string | null)[] = [];
const pickedWith: PickFileOptions[] = [];
const native: NativeAdapter = {
  openPath: async (path) => {
    const f = disk.get(path);
    if (!f) throw `stat ${path}: No such file or directory`;
    const blob = new Blob([f.bytes]);
    return { path, size: f.bytes.length, slice: (s: number, e: number) => blob.slice(s, e) };
  },
  pickPaths: async () => [],
  pickFile: async (options) => {
    pickedWith.push(options);
    return picks.shift() ?? null;
  },
  revealLabel: "Show in folder",
};

interface FileSpec {
  id: string;
  name: string;
  pathurl: string;
  reel?: string;
  tc?: number;
}

/** An FCP7 XML as another editor writes it: 23.976, one 100-frame clip per file on V1, one after the other. */
function xml(files: FileSpec[]): string {
  const items = files
    .map(
      (
        f,
        i,
      ) => `<clipitem id="clipitem-${i + 1}"><name>${f.name}</name><start>${i * 100}</start><end>${i * 100 + 100}</end><in>0</in><out>100</out>
        <file id="${f.id}"><name>${f.name}</name><pathurl>${f.pathurl}</pathurl><rate><timebase>24</timebase><ntsc>TRUE</ntsc></rate><duration>100</duration>
          <timecode><rate><timebase>24</timebase><ntsc>TRUE</ntsc></rate><frame>${f.tc ?? 0}</frame>${f.reel ? `<reel><name>${f.reel}</name></reel>` : ""}</timecode>
          <media><video><samplecharacteristics><width>64</width><height>36</height></samplecharacteristics></video></media></file></clipitem>`,
    )
    .join("\n");
  return `<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE xmeml><xmeml version="4"><sequence id="s"><name>Conform</name>
    <rate><timebase>24</timebase><ntsc>TRUE</ntsc></rate><media><video><format><samplecharacteristics><width>64</width><height>36</height></samplecharacteristics></format>
    <track>${items}</track></video><audio><track></track></audio></media></sequence></xmeml>`;
}

function editor() {
  const service = fakeService();
  service.on("GET /api/sequence", () => ({ body: { data: [] } }));
  service.on("POST /api/sequence", () => ({ body: { data: { id: "s9", docRevision: 1 } } }));
  service.on("PUT /api/sequence", () => ({ body: { data: { docRevision: 2 } } }));
  const world = fakeWorld();
  world.services.createResolver = probingResolver(async (source) => probed(disk.get((source as unknown as { path: string }).path)!.media));
  const store = useWrenlyNleStore({ services: world.services, localProject: memoryProject(), native });
  store.bindPersistence({ projectId: "p1", initialSequences: [] });
  return { store, service };
}

/** Each clip's file as the bin has it: [clip label, availability, where it reads from]. */
function clipFiles(store: ReturnType<typeof editor>["store"]) {
  return store.session.doc.clips
    .slice()
    .sort((a, b) => a.recStart - b.recStart)
    .map((c) => {
      const e = store.resolver.get(c.mediaId)!;
      const o = e.record.origin;
      return [c.label, e.availability, o.kind === "native-path" ? o.path : o.kind];
    });
}

beforeEach(() => {
  const kept = new Map<string, string>();
  vi.stubGlobal("localStorage", {
    getItem: (k: string) => kept.get(k) ?? null,
    setItem: (k: string, v: string) => void kept.set(k, v),
    removeItem: (k: string) => void kept.delete(k),
  });
  vi.stubGlobal("window", {});
  disk.clear();
  picks = [];
  pickedWith.length = 0;
  takeQueuedToasts();
});
afterEach(() => vi.unstubAllGlobals());

describe("where an imported medium is looked for", () => {
  it.each([
    [
      "file://localhost/ with escapes",
      "file://localhost/Volumes/Drive%20B/R%C3%A9el%201/A.mov",
      "A.mov",
      ["/Volumes/Drive B/Réel 1/A.mov", "/job/xml/A.mov"],
    ],
    ["file:/// URL", "file:///media/A.mov", "A.mov", ["/media/A.mov", "/job/xml/A.mov"]],
    [
      "relative to the XML",
      "../clips/A%20B.mov",
      "A B.mov",
      ["/job/clips/A%20B.mov", "/job/clips/A B.mov", "/job/xml/A%20B.mov", "/job/xml/A B.mov"],
    ],
    ["a Windows path", "file://localhost/C:/Media/A.mov", "A.mov", ["/job/xml/C:/Media/A.mov", "/job/xml/A.mov"]],
    ["no pathurl", "", "Shot 4.mov", ["/job/xml/Shot 4.mov"]],
  ])("%s", (_case, pathurl, name, paths) => {
    const locator = { path: pathurl ? fileUrlToPath(pathurl) : null, name, reel: null, sourceTcFrames: 0 };
    expect(candidatePaths(locator, "/job/xml/cut.xml").map((c) => c.path)).toEqual(paths);
  });

  it("joins with . and .. steps taken", () => {
    expect(joinPath("/a/b", "./c/../d.mov")).toBe("/a/b/d.mov");
    expect(joinPath("/", "../x.mov")).toBe("/x.mov");
  });
});

describe("importing an FCP7 XML with its media", () => {
  it("brings online what is at its pathurl or beside the XML, keeps the rest offline at the XML's path, with reels and timecodes", async () => {
    put("/Volumes/Drive B/A.mov");
    put("/job/xml/B.mov"); // moved next to the XML
    put("/job/xml/C.mov", info({ width: 1920, height: 1080 })); // same name, another file
    const { store, service } = editor();
    const text = xml([
      { id: "file-1", name: "A.mov", pathurl: "file://localhost/Volumes/Drive%20B/A.mov", reel: "A001", tc: 86400 },
      { id: "file-2", name: "B.mov", pathurl: "file://localhost/Volumes/Gone/B.mov", reel: "B002" },
      { id: "file-3", name: "C.mov", pathurl: "file://localhost/Volumes/Gone/C.mov" },
      { id: "file-4", name: "D.mov", pathurl: "file://localhost/Volumes/Gone/D.mov", reel: "D004" },
    ]);
    await store.importXmeml(text, { xmlPath: "/job/xml/cut.xml" });
    expect(clipFiles(store)).toEqual([
      ["A.mov", "ready", "/Volumes/Drive B/A.mov"],
      ["B.mov", "ready", "/job/xml/B.mov"],
      ["C.mov", "offline", "/Volumes/Gone/C.mov"],
      ["D.mov", "offline", "/Volumes/Gone/D.mov"],
    ]);
    expect(takeQueuedToasts().map((t) => t.message)).toContain("2 media reference(s) were imported offline — relink them to their files");
    const [a, , , d] = store.session.doc.clips.map((c) => store.resolver.get(c.mediaId)!.record);
    expect([a.reel, a.asset.media.sourceTcFrames, a.fingerprint.bytes]).toEqual(["A001", 86400, 4000]);
    expect([d.reel, d.fingerprint.bytes, d.label]).toEqual(["D004", 0, "D.mov"]);
    // The saved sequence cuts from the found files as footage (their probe), the others as the XML said.
    const saved = service.sent("PUT /api/sequence").at(-1)!.body as { doc: { media: Record<string, { id: string; info: MediaInfo }> } };
    expect(Object.keys(saved.doc.media)).toEqual(store.session.doc.clips.map((c) => c.mediaId));
    expect(saved.doc.media[a.assetId].id).toBe(a.assetId);
    // A second import of the same list keeps its offline media apart from the first's.
    await store.importXmeml(text, { xmlPath: "/job/xml/cut.xml" });
    const again = store.session.doc.clips.map((c) => c.mediaId);
    expect(again[0]).toBe(a.assetId);
    expect(again[3]).not.toBe(d.assetId);
  });

  it("reads the XML picked in the shell's dialog and looks for its media beside it", async () => {
    put("/job/xml/A.mov");
    const text = xml([{ id: "f", name: "A.mov", pathurl: "file://localhost/Volumes/Gone/A.mov" }]);
    disk.set("/job/xml/cut.xml", { bytes: new TextEncoder().encode(text) as Uint8Array<ArrayBuffer>, media: info() });
    picks = ["/job/xml/cut.xml"];
    const { store } = editor();
    expect(await store.pickAndImportXmeml()).toBe(true);
    expect(pickedWith[0]).toEqual({ title: "Import Premiere XML", filters: [{ name: "FCP7 XML", extensions: ["xml"] }] });
    expect(clipFiles(store)).toEqual([["A.mov", "ready", "/job/xml/A.mov"]]);
  });

  it("keeps nothing of the import in the bin when the service creates no sequence for it", async () => {
    put("/m/A.mov");
    const { store, service } = editor();
    service.on("POST /api/sequence", () => ({ status: 500, body: { error: "disk full" } }));
    await store.importXmeml(
      xml([
        { id: "f1", name: "A.mov", pathurl: "file:///m/A.mov" },
        { id: "f2", name: "B.mov", pathurl: "file:///gone/B.mov" },
      ]),
      { xmlPath: "/x/cut.xml" },
    );
    expect(store.bin()).toEqual([]);
    expect(store.resolver.list()).toEqual([]);
  });

  it("all online with nothing offline says nothing of offline media", async () => {
    put("/m/A.mov");
    const { store } = editor();
    await store.importXmeml(xml([{ id: "f", name: "A.mov", pathurl: "file:///m/A.mov" }]), { xmlPath: "/x/cut.xml" });
    expect(clipFiles(store)).toEqual([["A.mov", "ready", "/m/A.mov"]]);
    expect(
      takeQueuedToasts()
        .map((t) => t.message)
        .filter((m) => m.includes("offline")),
    ).toEqual([]);
  });
});

describe("relinking an imported job", () => {
  async function importedOffline() {
    const { store, service } = editor();
    const names = ["A.mov", "B.mov", "C.mov"];
    await store.importXmeml(xml(names.map((n, i) => ({ id: `f${i}`, name: n, pathurl: `file://localhost/Volumes/Gone/${n}` }))), {
      xmlPath: "/elsewhere/cut.xml",
    });
    takeQueuedToasts();
    return { store, service, ids: store.session.doc.clips.map((c) => c.mediaId) };
  }

  it("one pick by probe brings the rest of that folder online by name, and says how many", async () => {
    const { store, service, ids } = await importedOffline();
    put("/mnt/media/A.mov");
    put("/mnt/media/B.mov");
    put("/mnt/media/C.mov", info({ frameRate: { num: 25, den: 1 }, durationSec: 4 })); // another take of that name
    picks = ["/mnt/media/A.mov"];
    await store.reconnectAsset(ids[0]);
    expect(pickedWith[0]).toMatchObject({ title: "Find A.mov", folder: "/Volumes/Gone" });
    expect(clipFiles(store)).toEqual([
      ["A.mov", "ready", "/mnt/media/A.mov"],
      ["B.mov", "ready", "/mnt/media/B.mov"],
      ["C.mov", "offline", "/Volumes/Gone/C.mov"],
    ]);
    expect(takeQueuedToasts().map((t) => [t.message, t.type])).toEqual([["2 files back online from /mnt/media", "success"]]);
    // The sequence takes up their probes, so a restart reads them as footage.
    await store.saveNow();
    const saved = service.sent("PUT /api/sequence").at(-1)!.body as { doc: { media: Record<string, { info: MediaInfo }> } };
    expect(saved.doc.media[ids[0]].info.nbFrames).toBe(100);
    expect(store.pool.get(ids[1])?.info).toEqual(store.resolver.get(ids[1])!.record.asset.media);
  });

  it("refuses a pick that disagrees with the XML with the relink's text, and a cancel says nothing", async () => {
    const { store, ids } = await importedOffline();
    put("/mnt/other/A.mov", info({ durationSec: 10, nbFrames: 240 }));
    picks = ["/mnt/other/A.mov", null];
    await store.reconnectAsset(ids[0]);
    await store.reconnectAsset(ids[0]);
    expect(takeQueuedToasts().map((t) => t.message)).toEqual(["That is not A.mov"]);
    expect(store.resolver.get(ids[0])!.availability).toBe("offline");
  });
});
