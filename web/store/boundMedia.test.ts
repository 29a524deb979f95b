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
import { fakeWorld, memoryProject, probingResolver } from "./testing/fakes";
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
  revealLabel: "Show in folder",
} as NativeAdapter;

/** The service's one sequence: the saved document, and its media as the service lists them. */
const emptyDoc = (): SequenceJson => ({ ...serializeSequence(parseTimeline("V1:")), media: {} });
let savedDoc = emptyDoc();
let listed: (doc: SequenceJson) => StoredSequenceMedia[] = () => [];

function serviceLike() {
  const service = fakeService();
  service.on("GET /api/sequence", (req) =>
    req.path.includes("projectId=")
      ? { body: { data: [] } }
      : { body: { data: { id: "s1", doc: savedDoc, docRevision: 2, media: listed(savedDoc) } } },
  );
  service.on("PUT /api/sequence", (req) => {
    savedDoc = (req.body as { doc: SequenceJson }).doc;
    return { body: { data: { docRevision: 3 } } };
  });
  return service;
}

async function editor() {
  const world = fakeWorld();
  world.services.createResolver = probingResolver(async () => probed(INFO));
  const store = useWrenlyNleStore({ services: world.services, localProject: memoryProject(), native });
  store.bindPersistence({ projectId: "p1", initialSequences: [] });
  await store.openSequence("s1");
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
  takeQueuedToasts();
});
afterEach(() => vi.unstubAllGlobals());

describe("a bound project's media after a restart", () => {
  // What the service hands back for a local media reference: no address, the clip's label.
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
