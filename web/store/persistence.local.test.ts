// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { serializeSequence } from "../model";
import { parseTimeline } from "../ops/testing/notation";
import { dbGet, dbPut, resetEditorDatabaseForTests } from "../storage/database";
import { LocalProjectStore } from "./localProject";
import { storeInternals, useWrenlyNleStore } from "./store";
import { fakeWorld, memoryProject } from "./testing/fakes";
import { loadTimeline, makeStore } from "./testing/storeFixture";
import type { AssetRecord } from "./ports";
import type { LocalSnapshot } from "./types";

beforeEach(() => {
  // The database fake schedules its work with setImmediate: leave that real.
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  indexedDB.deleteDatabase("tolvo-wrenly");
  resetEditorDatabaseForTests();
});
afterEach(() => vi.useRealTimers());

const mark = (n: number) => ({ name: "set_marks", args: { inFrame: n, outFrame: n + 10 } });

function snapshotOf(timeline: string, extra: Partial<LocalSnapshot> = {}): LocalSnapshot {
  return {
    v: 1,
    doc: serializeSequence(parseTimeline(timeline)),
    media: [],
    playhead: 0,
    marks: { inFrame: null, outFrame: null },
    targets: { video: "V1", audio: "A1" },
    ...extra,
  };
}

describe("local snapshot timing", () => {
  it("writes one snapshot 800 ms after the last of ten edits", async () => {
    const { store, project } = makeStore({ timeline: "V1: A0-100; A1:" });
    project.saves.length = 0;
    await vi.advanceTimersByTimeAsync(800);
    project.saves.length = 0;
    for (let i = 0; i < 10; i++) {
      store.runOps([mark(i)]);
      await vi.advanceTimersByTimeAsync(100);
    }
    await vi.advanceTimersByTimeAsync(699);
    expect(project.saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(project.saves).toHaveLength(1);
    expect((project.saves[0] as LocalSnapshot).marks).toEqual({ inFrame: 9, outFrame: 19 });
  });

  it("saves after a playhead drag ends, not while playing", async () => {
    const { store, project, world } = makeStore({ timeline: "V1: A0-100; A1:" });
    await vi.advanceTimersByTimeAsync(800);
    project.saves.length = 0;
    for (let f = 0; f < 20; f++) {
      store.scrubTo(f);
      await vi.advanceTimersByTimeAsync(50);
    }
    expect(project.saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(800);
    expect(project.saves).toHaveLength(1);
    store.attachCanvas({});
    store.togglePlay();
    for (let f = 20; f < 40; f++) world.players[0].deps.onFrame(f);
    await vi.advanceTimersByTimeAsync(2000);
    expect(project.saves).toHaveLength(1);
    expect(store.playhead()).toBe(39);
  });

  it("saves at once on unload, and dispose flushes a pending save", async () => {
    const { store, project } = makeStore({ timeline: "V1: A0-100; A1:" });
    await vi.advanceTimersByTimeAsync(800);
    project.saves.length = 0;
    window.dispatchEvent(new Event("beforeunload"));
    await vi.advanceTimersByTimeAsync(0);
    expect(project.saves).toHaveLength(1);
    store.runOps([mark(3)]);
    store.dispose();
    await vi.advanceTimersByTimeAsync(0);
    expect(project.saves).toHaveLength(2);
    window.dispatchEvent(new Event("beforeunload"));
    await vi.advanceTimersByTimeAsync(2000);
    expect(project.saves).toHaveLength(2);
  });

  it("stores the snapshot in the browser database", async () => {
    const world = fakeWorld();
    const store = useWrenlyNleStore({ services: world.services });
    loadTimeline(store, "V1: A0-48; A1:");
    store.scrubTo(12);
    await vi.advanceTimersByTimeAsync(800);
    const stored = await dbGet<LocalSnapshot>("project", "local-project");
    expect(stored?.v).toBe(1);
    expect(stored?.playhead).toBe(12);
    store.dispose();
  });
});

describe("restoreLocalProject", () => {
  it("restores document, playhead, marks and targets", async () => {
    const project = memoryProject(
      snapshotOf("V1: A0-100; V2: ; A1: ; A2:", {
        playhead: 500,
        marks: { inFrame: 5, outFrame: 40 },
        targets: { video: "gone", audio: null },
        binFolders: { folders: [{ id: "f", name: "F", parentId: null }], assignments: {} },
      }),
    );
    const { store } = makeStore({ localProject: project });
    expect(await store.restoreLocalProject()).toBe(true);
    expect(store.session.doc.clips.map((c) => c.id)).toEqual(["A"]);
    expect(store.playhead()).toBe(99);
    expect(store.marks()).toEqual({ inFrame: 5, outFrame: 40 });
    expect(store.targetTracks()).toEqual({ video: "V1", audio: null });
    expect(store.binFolders().folders).toHaveLength(1);
    expect(store.docVersion()).toBe(store.session.docVersion);
    expect(store.session.isDirty()).toBe(false);
  });

  it.each([
    ["v 2", { v: 2 }],
    ["no targets", { targets: undefined }],
    ["playhead as text", { playhead: "12" }],
  ])("ignores a stored snapshot with %s", async (_name, change) => {
    await dbPut("project", "local-project", { ...snapshotOf("V1: A0-10"), ...change });
    expect(await LocalProjectStore.load()).toBe(null);
    const world = fakeWorld();
    const store = useWrenlyNleStore({ services: world.services });
    expect(await store.restoreLocalProject()).toBe(false);
    expect(store.session.doc.clips).toHaveLength(0);
  });

  it("reports a document that does not read and keeps the empty one", async () => {
    const project = memoryProject({ ...snapshotOf("V1: A0-10"), doc: { schemaVersion: 1, clips: "no" } });
    const { store } = makeStore({ localProject: project });
    expect(await store.restoreLocalProject()).toBe(false);
    expect(store.session.doc.clips).toHaveLength(0);
  });

  // A pop-out window asks only for what its panel shows.
  it.each([
    ["everything by default", undefined, ["r1"], ["r1"]],
    ["no derived media or sound when asked for none", { derived: false, sound: false }, [], []],
    ["sound only", { derived: false, sound: true }, [], ["r1"]],
  ])("registers an unanalysed take without failing the restore, and loads %s", async (_name, restoreLoads, derived, sound) => {
    const take: AssetRecord = {
      assetId: "t1",
      origin: { kind: "take" as const, takeId: "t1" },
      fingerprint: { v: 1 as const, bytes: 0, headHash: "", tailHash: "" },
      asset: {
        media: {
          durationSec: 0,
          hasVideo: true,
          hasAudio: false,
          width: 0,
          height: 0,
          frameRate: { num: 24, den: 1 },
          isVfr: false,
          nbFrames: null,
        },
        ptsTable: null,
        rotation: 0,
      },
      label: "Take 1",
    };
    const ready: AssetRecord = {
      ...take,
      assetId: "r1",
      origin: { kind: "take", takeId: "r1" },
      label: "Ready",
      asset: { ...take.asset, media: { ...take.asset.media, nbFrames: 48, hasAudio: true } },
    };
    const project = memoryProject(snapshotOf("V1: A0-10", { media: [take, ready] }));
    const { store, world } = makeStore({ localProject: project, restoreLoads });
    world.resolver().bytes.set("r1", new Blob([new Uint8Array(4)]));
    expect(await store.restoreLocalProject()).toBe(true);
    expect(store.bin().map((e) => e.record.assetId)).toEqual(["t1", "r1"]);
    expect(store.pool.has("t1")).toBe(false);
    expect(store.pool.has("r1")).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(world.derivedRequests).toEqual(derived);
    expect(world.pcmLoads).toEqual(sound);
  });

  it.each([
    ["readable", true, 1],
    ["offline", false, 0],
  ])("draws the program monitor again once a restored asset turns out %s", async (_name, readable, more) => {
    const rec: AssetRecord = {
      assetId: "m1",
      origin: { kind: "native-path", path: "/clips/m1.mp4" },
      fingerprint: { v: 1, bytes: 4, headHash: "h", tailHash: "t" },
      asset: {
        media: {
          durationSec: 1,
          hasVideo: true,
          hasAudio: false,
          width: 64,
          height: 36,
          frameRate: { num: 24, den: 1 },
          isVfr: false,
          nbFrames: 24,
        },
        ptsTable: null,
        rotation: 0,
      },
      label: "m1",
    };
    const project = memoryProject(snapshotOf("V1: A0-10", { media: [rec], playhead: 6 }));
    const { store, world } = makeStore({ localProject: project });
    store.attachCanvas({});
    const program = world.players.at(-1)!;
    if (readable) world.resolver().bytes.set("m1", new Blob([new Uint8Array(4)]));
    const before = program.invalidations;
    expect(await store.restoreLocalProject()).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(program.seeks.at(-1)).toBe(6);
    // One redraw for the restored playhead, one more once the media can be read.
    expect(program.invalidations - before).toBe(1 + more);
  });

  it("keeps an asset the resolver holds and takes over its label", async () => {
    const rec = {
      assetId: "x",
      origin: { kind: "local-file" as const, name: "x.mp4" },
      fingerprint: { v: 1 as const, bytes: 4, headHash: "h", tailHash: "t" },
      asset: {
        media: {
          durationSec: 1,
          hasVideo: false,
          hasAudio: true,
          width: 0,
          height: 0,
          frameRate: { num: 24, den: 1 },
          isVfr: false,
          nbFrames: null,
        },
        ptsTable: null,
        rotation: 0,
      },
      label: "old",
      labelColor: "mango",
    };
    const project = memoryProject(snapshotOf("V1:", { media: [{ ...rec, label: "new", labelColor: undefined }] }));
    const { store, world } = makeStore({ localProject: project });
    world.resolver().registerRemote(rec);
    await store.restoreLocalProject();
    expect(world.resolver().get("x")?.record).toMatchObject({ label: "new" });
    expect(world.resolver().get("x")?.record.labelColor).toBeUndefined();
  });

  it("answers false once a project is bound", async () => {
    const project = memoryProject(snapshotOf("V1: A0-10"));
    const { store } = makeStore({ localProject: project });
    store.bindPersistence({ projectId: "p", initialSequences: [] });
    expect(await store.restoreLocalProject()).toBe(false);
    storeInternals(store).persistence.dispose();
  });
});
