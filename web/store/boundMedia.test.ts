// A bound project's footage across a restart: what one editor saved, a fresh
// editor on the same machine opens again, reading the files where they are.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../telemetry/reportError", () => ({ reportError: vi.fn() }));

import type { ProbedAsset } from "../media/probeMedia";
import { serializeSequence, type MediaInfo, type SequenceJson } from "../model";
import { parseTimeline } from "../ops/testing/notation";
import { takeQueuedToasts } from "../telemetry/toasts";
import { LOCAL_MEDIA_KEY } from "./localMedia";
import type { StoredSequenceMedia } from "./sequences";
import type { NativeAdapter } from "./ports";
import { useWrenlyNleStore } from "./store";
import { AssetResolver } from "../media/resolver";
import { fingerprintFile } from "../media/fingerprint";
import { fileBinItem, addBinFolder, emptyBinState, type BinState } from "../model/binState";
import { boundBinKey } from "./localMedia";
import { fakeWorld, memoryProject } from "./testing/fakes";
import { fakeService } from "./testing/fakeService";

const INFO: MediaInfo = {
  durationSec: 2,
  hasVideo: true,
  hasAudio: false,
  width: 64,
  height: 36,
  frameRate: { num: 24, den: 1 },
  isVfr: false,
  nbFrames: 48,
};
const probed = (media: MediaInfo): ProbedAsset => ({
  media,
  ptsTable: null,
  rotation: 0,
  pixelAspect: { num: 1, den: 1 },
  startTimecode: null,
  videoTrackCount: 1,
  audioTrackCount: 0,
});

function content(n: number, seed: number): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) out[i] = (i * 7 + seed * 31) & 0xff;
  return out;
}

/** The machine's files, shared by both editors. */
const disk = new Map<string, Uint8Array<ArrayBuffer>>();
const native: NativeAdapter = {
  openPath: async (path) => {
    const bytes = disk.get(path);
    if (!bytes) throw `open ${path}: No such file or directory`;
    const blob = new Blob([bytes]);
    return { path, size: bytes.length, slice: (s: number, e: number) => blob.slice(s, e) };
  },
  pickPaths: async () => [],
  uploadFile: async () => {},
  revealLabel: "Show in folder",
} as NativeAdapter;

/** Storage URLs the resolver opened: reads of the project's copies. */
const storageReads: string[] = [];
/** What the probe finds in every file, and the files probed again after a restart. */
let probeResult = (): ProbedAsset => probed(INFO);
let probedAgain = 0;

/** The service's one sequence: the saved document, and its media as the service lists them. */
const emptyDoc = (): SequenceJson => ({ ...serializeSequence(parseTimeline("V1:")), media: {} });
let savedDoc = emptyDoc();
let listed: (doc: SequenceJson) => StoredSequenceMedia[] = () => [];

/** The service's bin state of the project, and whether the service answers at all. */
let binState: BinState | null = null;
let serviceDown = false;

function serviceLike() {
  const service = fakeService();
  const up =
    <T>(answer: (req: Parameters<Parameters<typeof service.on>[1]>[0]) => T) =>
    (req: Parameters<Parameters<typeof service.on>[1]>[0]) =>
      serviceDown ? ("network-error" as const) : answer(req);
  service.on(
    "GET /api/sequence",
    up((req) =>
      req.path.includes("projectId=")
        ? { body: { data: [] } }
        : { body: { data: { id: "s1", doc: savedDoc, docRevision: 2, media: listed(savedDoc) } } },
    ),
  );
  service.on(
    "PUT /api/sequence",
    up((req) => {
      savedDoc = (req.body as { doc: SequenceJson }).doc;
      return { body: { data: { docRevision: 3 } } };
    }),
  );
  service.on(
    "GET /api/wrenly-bin",
    up(() => ({ body: { data: { state: binState } } })),
  );
  service.on(
    "PUT /api/wrenly-bin",
    up((req) => {
      binState = (req.body as { state: BinState }).state;
      return { body: { data: {} } };
    }),
  );
  let uploads = 0;
  service.on(
    "POST /api/project-media",
    up(() => {
      uploads += 1;
      return { body: { data: { mediaId: `pm_${uploads}`, uploadUrl: `https://storage/up/${uploads}` } } };
    }),
  );
  service.on(
    "POST /api/project-media-confirm",
    up((req) => ({ body: { data: { mediaId: (req.body as { mediaId: string }).mediaId } } })),
  );
  return service;
}

// What the service hands back for a media reference: project media with its
// storage address, local media without one; the clip's label.
const asTheServiceLists = (doc: SequenceJson): StoredSequenceMedia[] =>
  Object.entries(doc.media).map(([mediaId, ref]) => ({
    mediaId,
    refId: ref.id,
    kind: ref.kind,
    url: ref.kind === "local" ? "" : `https://storage/${ref.id}`,
    label: doc.clips.find((c) => c.mediaId === mediaId)?.label ?? ref.id,
    media: ref.info,
    ptsTable: ref.ptsTable ?? null,
    unprobed: !ref.info,
  }));

async function editor() {
  const world = fakeWorld();
  world.services.createResolver = (getRemoteUrl, openNative) =>
    new AssetResolver({
      probe: async () => probeResult(),
      fingerprint: fingerprintFile,
      loadHandle: async () => null,
      saveHandle: async () => {},
      ensureReadPermission: async () => "granted",
      getRemoteUrl,
      openUrl: async (url) => {
        storageReads.push(url);
        return new Blob([new Uint8Array(16)]);
      },
      openNative,
    });
  world.services.probeMedia = async () => {
    probedAgain += 1;
    return probeResult();
  };
  const store = useWrenlyNleStore({ services: world.services, localProject: memoryProject(), native });
  store.bindPersistence({ projectId: "p1", initialSequences: [] });
  // A stopped service leaves the sequence unopened.
  await store.openSequence("s1").catch(() => undefined);
  return store;
}

const settle = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
};

beforeEach(() => {
  const kept = new Map<string, string>();
  vi.stubGlobal("localStorage", {
    getItem: (k: string) => kept.get(k) ?? null,
    setItem: (k: string, v: string) => void kept.set(k, v),
    removeItem: (k: string) => void kept.delete(k),
  });
  vi.stubGlobal("window", {});
  disk.clear();
  savedDoc = emptyDoc();
  binState = null;
  serviceDown = false;
  storageReads.length = 0;
  probeResult = () => probed(INFO);
  probedAgain = 0;
  takeQueuedToasts();
});
afterEach(() => vi.unstubAllGlobals());

describe("a bound project's media after a restart", () => {
  it.each([
    { name: "a file still where it was", files: ["/m/a.mp4", "/m/b.mp4"], then: () => {}, availability: ["ready", "ready"] },
    {
      name: "a file renamed away",
      files: ["/m/a.mp4", "/m/b.mp4"],
      then: () => disk.delete("/m/b.mp4"),
      availability: ["ready", "offline"],
    },
    {
      name: "a file changed in place",
      files: ["/m/a.mp4", "/m/b.mp4"],
      then: () => disk.set("/m/b.mp4", content(3100, 9)),
      availability: ["ready", "offline"],
    },
    {
      name: "a machine that never saw the files",
      files: ["/m/a.mp4", "/m/b.mp4"],
      then: () => localStorage.removeItem(LOCAL_MEDIA_KEY),
      availability: ["offline", "offline"],
    },
  ])("local media come back from this machine's record: $name", async ({ files, then, availability }) => {
    serviceLike();
    listed = asTheServiceLists;
    files.forEach((f, i) => disk.set(f, content(3000 + 100 * i, i + 1)));
    const first = await editor();
    await first.importPaths(files);
    const ids = first.bin().map((e) => e.record.assetId);
    for (const id of ids) first.placeInTimeline(id);
    await first.saveNow();
    first.dispose();
    then();

    const second = await editor();
    await settle();
    expect(second.session.doc.clips).toHaveLength(2);
    expect(second.bin().map((e) => [e.record.assetId, e.record.label, e.availability])).toEqual(
      ids.map((id, i) => [id, files[i].split("/").pop(), availability[i]]),
    );
    // Everything the clips are cut from is in the pool, so nothing reports a missing media.
    expect(ids.every((id) => second.pool.has(id))).toBe(true);
    const known = availability[0] === "ready";
    expect(second.bin()[0].record.origin).toEqual(known ? { kind: "native-path", path: files[0] } : { kind: "local-file", name: "a.mp4" });
    expect(second.bin()[0].record.fingerprint.bytes).toBe(known ? 3000 : 0);
    expect(takeQueuedToasts()).toEqual([]);
  });

  it.each([
    [
      "take",
      { mediaId: "t", refId: "take-t", kind: "take", url: "https://storage/t", label: "Take 1", media: INFO },
      { kind: "take", takeId: "take-t" },
      true,
    ],
    [
      "project media",
      { mediaId: "p", refId: "pm_p", kind: "projectMedia", url: "https://storage/p", label: "p.mp4", media: INFO },
      { kind: "project-media", mediaId: "pm_p" },
      true,
    ],
    [
      "unanalysed project media",
      { mediaId: "u", refId: "pm_u", kind: "projectMedia", url: "", label: "u.mp4", media: INFO, unprobed: true },
      { kind: "project-media", mediaId: "pm_u" },
      false,
    ],
    [
      "local media this machine does not know",
      { mediaId: "l", refId: "l", kind: "local", url: "", label: "card.mov", media: INFO },
      { kind: "local-file", name: "card.mov" },
      true,
    ],
    [
      "local media without a media record",
      { mediaId: "n", refId: "n", kind: "local", url: "", label: "n.mov" },
      { kind: "local-file", name: "n.mov" },
      false,
    ],
  ] as [string, StoredSequenceMedia, unknown, boolean][])("reads back %s", async (_name, entry, origin, pooled) => {
    serviceLike();
    listed = () => [entry];
    const store = await editor();
    const record = store.resolver.get(entry.mediaId)!.record;
    expect(record.origin).toEqual(origin);
    expect(record.label).toBe(entry.label);
    expect(record.asset.media).toEqual(entry.media ?? expect.objectContaining({ durationSec: 0, nbFrames: null }));
    expect(store.pool.has(entry.mediaId)).toBe(pooled);
  });
});

describe("a bound project's whole bin on this machine", () => {
  it("reads project media backed up from a file this machine knows from that file, the copy kept as its fallback", async () => {
    // A record as this machine kept it before it kept whole bins: no probe result, no bin list.
    disk.set("/m/p.mp4", content(3000, 1));
    const fingerprint = await fingerprintFile(new Blob([disk.get("/m/p.mp4")!]));
    localStorage.setItem(
      LOCAL_MEDIA_KEY,
      JSON.stringify({ p: { origin: { kind: "native-path", path: "/m/p.mp4" }, fingerprint, label: "Pier at dusk" } }),
    );
    serviceLike();
    listed = () => [{ mediaId: "p", refId: "pm_p", kind: "projectMedia", url: "https://storage/p", label: "p.mp4", media: INFO }];
    const store = await editor();
    await settle();
    const entry = store.resolver.get("p")!;
    expect([entry.record.origin, entry.record.label, entry.record.projectMediaId, entry.availability]).toEqual([
      { kind: "native-path", path: "/m/p.mp4" },
      "Pier at dusk",
      "pm_p",
      "ready",
    ]);
    expect(entry.record.asset.media).toEqual(INFO);
    expect(storageReads).toEqual([]);
  });

  const names = ["a", "b", "c", "d", "e"];
  const paths = names.map((n) => `/m/${n}.mp4`);
  const row = (store: Awaited<ReturnType<typeof editor>>, id: string) => {
    const e = store.bin().find((x) => x.record.assetId === id)!;
    return { label: e.record.label, origin: e.record.origin, availability: e.availability, fromBackup: e.fromBackup === true };
  };

  it("keeps imports no sequence uses, in bin order, with their media, labels and folders", async () => {
    serviceLike();
    listed = asTheServiceLists;
    paths.forEach((p, i) => disk.set(p, content(3000 + 100 * i, i + 1)));
    binState = addBinFolder(emptyBinState(), "f1", "Selects");
    const first = await editor();
    await settle();
    await first.importPaths(paths);
    const ids = first.bin().map((e) => e.record.assetId);
    first.placeInTimeline(ids[1]);
    first.setBinLabelColor([ids[3]], "violet");
    first.updateBinFolders(fileBinItem(first.binFolders(), ids[4], "f1"));
    await first.settleSaves();
    first.dispose();
    // The record of an unused file is today's record plus its probe result.
    const kept = JSON.parse(localStorage.getItem(LOCAL_MEDIA_KEY)!)[ids[0]];
    expect(Object.keys(kept).sort()).toEqual(["asset", "fingerprint", "label", "origin"]);

    const second = await editor();
    await settle();
    expect(second.bin().map((e) => e.record.assetId)).toEqual(ids);
    expect(ids.map((id) => row(second, id))).toEqual(
      paths.map((path, i) => ({
        label: `${names[i]}.mp4`,
        origin: { kind: "native-path", path },
        availability: "ready",
        fromBackup: false,
      })),
    );
    expect(second.resolver.get(ids[3])!.record.labelColor).toBe("violet");
    expect(second.binFolders().assignments).toEqual({ [ids[4]]: "f1" });
    // Each can go on the timeline: its media is in the pool.
    expect(ids.every((id) => second.pool.has(id))).toBe(true);
    expect(second.placeInTimeline(ids[0])).not.toBeNull();
    expect(takeQueuedToasts()).toEqual([]);
  });

  it.each([
    { name: "present", then: () => {}, service: true, want: ["ready", false, "ready", false] },
    { name: "present, the service stopped", then: () => {}, service: false, want: ["ready", false, "ready", false] },
    {
      name: "moved",
      then: () => {
        disk.set("/m/elsewhere/b.mp4", disk.get(paths[1])!);
        disk.delete(paths[1]);
      },
      service: true,
      want: ["ready", true, "ready", false],
    },
    { name: "changed", then: () => disk.set(paths[1], content(3100, 9)), service: true, want: ["ready", true, "ready", false] },
    { name: "gone", then: () => disk.delete(paths[1]), service: true, want: ["ready", true, "ready", false] },
    { name: "gone, the service stopped", then: () => disk.delete(paths[1]), service: false, want: ["offline", false, "ready", false] },
  ])("a backed-up file $name", async ({ then, service, want }) => {
    serviceLike();
    listed = asTheServiceLists;
    paths.slice(0, 3).forEach((p, i) => disk.set(p, content(3000 + 100 * i, i + 1)));
    const first = await editor();
    await first.importPaths(paths.slice(0, 3));
    const [a, b, c] = first.bin().map((e) => e.record.assetId);
    first.placeInTimeline(b);
    await first.backupToProject([b, c], null);
    expect(first.session.doc.mediaRefs.get(b)?.kind).toBe("projectMedia");
    await first.saveNow();
    first.dispose();
    then();
    serviceDown = !service;

    const second = await editor();
    await settle();
    expect(second.bin().map((e) => e.record.assetId)).toEqual([a, b, c]);
    const [bAvailability, bFromBackup, cAvailability, cFromBackup] = want;
    expect(row(second, b)).toEqual({
      label: "b.mp4",
      origin: { kind: "native-path", path: paths[1] },
      availability: bAvailability,
      fromBackup: bFromBackup,
    });
    expect([row(second, c).availability, row(second, c).fromBackup]).toEqual([cAvailability, cFromBackup]);
    expect(second.resolver.get(b)!.record.projectMediaId).toBe("pm_1");
    expect(row(second, a).availability).toBe("ready");
    // The project's copy is read only when this disk's file cannot be used.
    expect(storageReads).toEqual(bFromBackup ? ["https://storage/pm_1"] : []);
    // The sequence is on the service: with the service stopped it does not open.
    expect(second.session.doc.clips).toHaveLength(service ? 1 : 0);
  });

  it("probes a file again whose probe result was too large to keep", async () => {
    // A long variable-rate file: its table of frame times stays out of the record.
    const frames = 40_000;
    const vfr: MediaInfo = { ...INFO, isVfr: true, nbFrames: frames, durationSec: frames / 30 };
    probeResult = () => ({ ...probed(vfr), ptsTable: Array.from({ length: frames }, (_, i) => i / 30 + (i % 3) * 0.0011) });
    serviceLike();
    listed = asTheServiceLists;
    disk.set(paths[0], content(3000, 1));
    const first = await editor();
    await first.importPaths([paths[0]]);
    const [id] = first.bin().map((e) => e.record.assetId);
    first.dispose();
    expect(JSON.parse(localStorage.getItem(LOCAL_MEDIA_KEY)!)[id].asset).toBeUndefined();

    const second = await editor();
    await settle();
    const entry = second.resolver.get(id)!;
    expect([entry.availability, entry.record.label, entry.record.asset.media.nbFrames, entry.record.asset.ptsTable?.length]).toEqual([
      "ready",
      "a.mp4",
      frames,
      frames,
    ]);
    expect(second.pool.get(id)?.ptsTable?.length).toBe(frames);
    expect(probedAgain).toBe(1);
    second.dispose();

    // Not found at one start (its record a stand-in meanwhile, and renamed), found again at the next.
    const bytes = disk.get(paths[0])!;
    disk.delete(paths[0]);
    const third = await editor();
    await settle();
    expect(third.resolver.get(id)!.availability).toBe("offline");
    third.renameBinAsset(id, "Night pier");
    third.dispose();
    disk.set(paths[0], bytes);
    const fourth = await editor();
    await settle();
    const back = fourth.resolver.get(id)!;
    expect([back.availability, back.record.label, back.record.asset.media.nbFrames]).toEqual(["ready", "Night pier", frames]);
    expect(probedAgain).toBe(2);
  });

  it("keeps a rename and a folder move made just before the window closed", async () => {
    serviceLike();
    listed = asTheServiceLists;
    paths.slice(0, 2).forEach((p, i) => disk.set(p, content(3000 + 100 * i, i + 1)));
    binState = addBinFolder(emptyBinState(), "f1", "Selects");
    const first = await editor();
    await settle();
    await first.importPaths(paths.slice(0, 2));
    const [a, b] = first.bin().map((e) => e.record.assetId);
    first.updateBinFolders(fileBinItem(first.binFolders(), b, "f1"));
    first.renameBinAsset(a, "  Harbour wide  ");
    // Closed at once: no autosave and no bin save reached the service.
    first.dispose();
    expect(binState.assignments).toEqual({});

    const second = await editor();
    await settle();
    expect(second.bin().map((e) => [e.record.label, e.availability])).toEqual([
      ["Harbour wide", "ready"],
      ["b.mp4", "ready"],
    ]);
    expect(second.binFolders().assignments).toEqual({ [b]: "f1" });
    // The folder the service had lost goes back to it.
    await second.settleSaves();
    expect(binState.assignments).toEqual({ [b]: "f1" });
    expect(JSON.parse(localStorage.getItem(boundBinKey("p1"))!)).toEqual({ v: 1, assets: [{ id: a }, { id: b, folderId: "f1" }] });
  });
});
