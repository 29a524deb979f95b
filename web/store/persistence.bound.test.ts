// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setRequestToast } from "../server/apiRequest";
import { storeInternals } from "./store";
import { deferred, fakeService } from "./testing/fakeService";
import { makeStore } from "./testing/storeFixture";

const toasts: string[] = [];
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  toasts.length = 0;
  setRequestToast((m) => void toasts.push(m));
});
// A store a test leaves bound still listens for the page's unload and saves through the next test's service.
const made: { dispose(): void }[] = [];
afterEach(() => {
  for (const store of made.splice(0)) store.dispose();
  vi.useRealTimers();
});

const mark = (n: number) => ({ name: "set_marks", args: { inFrame: n, outFrame: n + 10 } });
const ok = (data: unknown) => ({ status: 200, body: { data } });

function boundStore(options: { footage?: unknown; binState?: unknown } = {}) {
  const service = fakeService();
  let revision = 3;
  service.on("PUT /api/sequence", () => ok({ docRevision: ++revision }));
  service.on("POST /api/sequence-revision", () => ok({ id: "cp" }));
  service.on("GET /api/wrenly-bin", () => ok({ state: options.binState ?? { folders: [], assignments: {} } }));
  service.on("PUT /api/wrenly-bin", () => ok({}));
  service.on("GET /api/wrenly-footage", () => ok(options.footage ?? { takes: [], scenes: [], timelines: [] }));
  const fixture = makeStore({ timeline: "V1: A0-100; A1:" });
  const { store } = fixture;
  made.push(store);
  store.bindPersistence({ projectId: "p1", initialSequences: [] });
  const open = (id: string, rev: number) => {
    storeInternals(store).persistence.setActiveSequence(id, rev);
    storeInternals(store).documentChanged();
  };
  open("s1", 3);
  return { ...fixture, service, open };
}

const place = (id: string) => ({
  name: "overwrite",
  args: { trackId: "V1", mediaId: id, ref: { kind: "take", id }, recStart: 200, recDur: 24, srcIn: 0 },
});

const settle = () => vi.advanceTimersByTimeAsync(0);

describe("autosave", () => {
  it("saves 1,500 ms after the last edit with the base revision, then the next one", async () => {
    const { store, service } = boundStore();
    await settle();
    store.runOps([mark(1)]);
    await vi.advanceTimersByTimeAsync(1000);
    store.runOps([mark(2)]);
    const held = deferred<{ status: number; body: unknown }>();
    service.on("PUT /api/sequence", () => held.promise);
    await vi.advanceTimersByTimeAsync(1499);
    expect(service.sent("PUT /api/sequence")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.saveStatus()).toBe("saving");
    held.resolve(ok({ docRevision: 4 }));
    await settle();
    service.on("PUT /api/sequence", () => ok({ docRevision: 5 }));
    const puts = service.sent("PUT /api/sequence");
    expect(puts).toHaveLength(1);
    expect(puts[0].body).toMatchObject({ id: "s1", baseRevision: 3, doc: { marks: { inFrame: 2, outFrame: 12 } } });
    expect(store.saveStatus()).toBe("saved");
    expect(store.session.isDirty()).toBe(false);
    store.runOps([mark(3)]);
    await vi.advanceTimersByTimeAsync(1500);
    expect(service.sent("PUT /api/sequence")[1].body).toMatchObject({ baseRevision: 4 });
  });

  it("turns a refused save into a conflict until a save succeeds", async () => {
    const { store, service } = boundStore();
    service.on("PUT /api/sequence", () => ({ status: 409, body: { error: "revision conflict" } }));
    store.runOps([mark(1)]);
    await vi.advanceTimersByTimeAsync(1500);
    expect(store.saveStatus()).toBe("conflict");
    expect(toasts).toEqual(["revision conflict"]);
    expect(store.session.isDirty()).toBe(true);
    service.on("PUT /api/sequence", () => ok({ docRevision: 9 }));
    store.runOps([mark(2)]);
    await vi.advanceTimersByTimeAsync(1500);
    expect(service.sent("PUT /api/sequence")[1].body).toMatchObject({ baseRevision: 3 });
    expect(store.saveStatus()).toBe("saved");
  });

  it("does not lose an edit made while a save is in flight", async () => {
    const { store, service } = boundStore();
    const held = deferred<{ status: number; body: unknown }>();
    service.on("PUT /api/sequence", () => held.promise);
    store.runOps([mark(1)]);
    await vi.advanceTimersByTimeAsync(1500);
    store.runOps([mark(2)]);
    held.resolve(ok({ docRevision: 4 }));
    await settle();
    expect(store.session.isDirty()).toBe(true);
    service.on("PUT /api/sequence", () => ok({ docRevision: 5 }));
    await vi.advanceTimersByTimeAsync(1500);
    const puts = service.sent("PUT /api/sequence");
    expect(puts).toHaveLength(2);
    expect(puts[1].body).toMatchObject({ baseRevision: 4, doc: { marks: { inFrame: 2 } } });
    expect(store.session.isDirty()).toBe(false);
  });

  it("orders a save that comes due while one runs after it", async () => {
    const { store, service } = boundStore();
    const held = deferred<{ status: number; body: unknown }>();
    service.on("PUT /api/sequence", () => held.promise);
    store.runOps([mark(1)]);
    const first = store.saveNow();
    await settle();
    store.runOps([mark(2)]);
    const second = store.saveNow();
    await settle();
    expect(service.sent("PUT /api/sequence")).toHaveLength(1);
    service.on("PUT /api/sequence", () => ok({ docRevision: 5 }));
    held.resolve(ok({ docRevision: 4 }));
    await first;
    await second;
    expect(service.sent("PUT /api/sequence").map((r) => (r.body as { baseRevision: number }).baseRevision)).toEqual([3, 4]);
  });

  it("autosaves on unload through one handler however often a project is bound", async () => {
    const { store, service } = boundStore();
    store.bindPersistence({ projectId: "p1", initialSequences: [] });
    store.runOps([mark(1)]);
    window.dispatchEvent(new Event("beforeunload"));
    await vi.waitFor(() => expect(service.sent("PUT /api/sequence")).toHaveLength(1));
    await settle();
    expect(service.sent("PUT /api/sequence")).toHaveLength(1);
    store.dispose();
  });

  it("settleSaves sends a pending bin save at once and answers only when the unload's autosave and that save have answered", async () => {
    const { store, service } = boundStore();
    await settle();
    const autosave = deferred<{ status: number; body: unknown }>();
    const binSave = deferred<{ status: number; body: unknown }>();
    service.on("PUT /api/sequence", () => autosave.promise);
    service.on("PUT /api/wrenly-bin", () => binSave.promise);
    store.runOps([mark(1)]);
    store.updateBinFolders({ folders: [{ id: "f1", name: "F", parentId: null }], assignments: {} });
    window.dispatchEvent(new Event("beforeunload"));
    let settled = false;
    void store.settleSaves().then(() => (settled = true));
    await settle();
    expect([service.sent("PUT /api/sequence").length, service.sent("PUT /api/wrenly-bin").length]).toEqual([1, 1]);
    autosave.resolve(ok({ docRevision: 4 }));
    await settle();
    expect(settled).toBe(false);
    binSave.resolve(ok({}));
    await settle();
    expect(settled).toBe(true);
    expect(store.saveStatus()).toBe("saved");
    // Nothing was left for the timers.
    await vi.advanceTimersByTimeAsync(5000);
    expect([service.sent("PUT /api/sequence").length, service.sent("PUT /api/wrenly-bin").length]).toEqual([1, 1]);
    store.dispose();
  });

  it("dispose flushes a pending autosave", async () => {
    const { store, service } = boundStore();
    store.runOps([mark(1)]);
    store.dispose();
    await settle();
    expect(service.sent("PUT /api/sequence")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(service.sent("PUT /api/sequence")).toHaveLength(1);
  });
});

describe("checkpoints", () => {
  it("stores one checkpoint per touched sequence every 120 s, retrying failures", async () => {
    const { store, service, open } = boundStore();
    store.runOps([mark(1)]);
    open("s2", 1); // opened, never edited: still touched
    service.on("POST /api/sequence-revision", (req) =>
      (req.body as { sequenceId: string }).sequenceId === "s2" ? { status: 500 } : ok({ id: "cp" }),
    );
    await vi.advanceTimersByTimeAsync(120_000);
    const first = service.sent("POST /api/sequence-revision").map((r) => r.body);
    expect(first).toEqual([{ sequenceId: "s1" }, { sequenceId: "s2" }]);
    service.on("POST /api/sequence-revision", () => ok({ id: "cp" }));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(
      service
        .sent("POST /api/sequence-revision")
        .slice(2)
        .map((r) => r.body),
    ).toEqual([{ sequenceId: "s2" }]);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(service.sent("POST /api/sequence-revision")).toHaveLength(3);
  });

  it("saves the dirty active sequence before its checkpoint", async () => {
    const { store, service } = boundStore();
    await vi.advanceTimersByTimeAsync(119_000);
    store.runOps([mark(1)]);
    await vi.advanceTimersByTimeAsync(1000);
    const order = service.requests.filter((r) => r.method !== "GET").map((r) => `${r.method} ${r.path}`);
    expect(order).toEqual(["PUT /api/sequence", "POST /api/sequence-revision"]);
  });
});

describe("unbinding", () => {
  it("sends nothing more to the project: no autosave, checkpoint or refresh; the document stays", async () => {
    const { store, service } = boundStore();
    store.runOps([mark(1)]);
    await store.saveNow();
    store.runOps([mark(2)]);
    const before = service.requests.length;
    store.unbindPersistence();
    expect(store.activeSequenceId()).toBeNull();
    store.runOps([mark(3)]);
    await vi.advanceTimersByTimeAsync(6 * 3600_000);
    expect(service.requests.slice(before)).toEqual([]);
    expect(store.marks()).toEqual({ inFrame: 3, outFrame: 13 });
  });
});

describe("bin state on the service", () => {
  it("saves 800 ms after the last change, for the project bound when scheduled", async () => {
    const { store, service } = boundStore();
    const state = (n: number) => ({ folders: [{ id: `f${n}`, name: "F", parentId: null }], assignments: {} });
    store.updateBinFolders(state(1));
    await vi.advanceTimersByTimeAsync(500);
    store.updateBinFolders(state(2));
    await vi.advanceTimersByTimeAsync(799);
    expect(service.sent("PUT /api/wrenly-bin")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(service.sent("PUT /api/wrenly-bin").map((r) => r.body)).toEqual([{ projectId: "p1", state: state(2) }]);
  });

  it("drops a pending save when another project is bound", async () => {
    const { store, service } = boundStore();
    store.updateBinFolders({ folders: [], assignments: { a: "x" } });
    store.bindPersistence({ projectId: "p2", initialSequences: [] });
    await vi.advanceTimersByTimeAsync(2000);
    expect(service.sent("PUT /api/wrenly-bin")).toHaveLength(0);
  });

  it("takes the stored state at binding", async () => {
    const stored = { folders: [{ id: "s", name: "Stored", parentId: null }], assignments: {} };
    const { store } = boundStore({ binState: stored });
    await settle();
    expect(store.binFolders()).toEqual(stored);
  });
});

describe("footage refresh", () => {
  const take = (id: string, extra: Record<string, unknown> = {}) => ({
    id,
    slate: { shot: "1A", take: 2, circled: true },
    url: `https://store/${id}`,
    label: `Take ${id}`,
    media: {
      durationSec: 2,
      hasVideo: true,
      hasAudio: true,
      width: 640,
      height: 360,
      frameRate: { num: 24, den: 1 },
      isVfr: false,
      nbFrames: 48,
    },
    ptsTable: null,
    unprobed: false,
    ...extra,
  });

  it("shares a running refresh and skips an unforced one within 120 s", async () => {
    const { store, service } = boundStore();
    await settle();
    const listings = () => service.sent("GET /api/wrenly-footage").length;
    expect(listings()).toBe(1);
    await vi.advanceTimersByTimeAsync(60_000);
    await store.refreshProjectFootage();
    expect(listings()).toBe(1);
    const a = store.refreshProjectFootage({ force: true });
    const b = store.refreshProjectFootage({ force: true });
    expect(b).toBe(a);
    await a;
    expect(listings()).toBe(2);
  });

  it("registers takes, fills the tables and files new takes", async () => {
    const footage = {
      takes: [take("t1", { sceneId: "sc1" }), take("t2", { unprobed: true, media: null })],
      scenes: [{ id: "sc1", sceneNumber: 4, title: "Roof" }],
      timelines: [],
    };
    const { store, service, world } = boundStore({ footage });
    await settle();
    expect(store.bin().map((e) => e.record.assetId)).toEqual(["t1", "t2"]);
    expect(store.pool.has("t1")).toBe(true);
    expect(store.pool.has("t2")).toBe(false);
    expect(store.footageRank("t2")).toBe(1);
    expect(store.footageSlate("t1")).toEqual({ shot: "1A", take: 2, circled: true });
    expect(world.resolver().getRemoteUrl({ kind: "take", takeId: "t1" })).toBe("https://store/t1");
    expect(store.binFolders().assignments).toEqual({ t1: "auto:scene:sc1", t2: "auto:unsorted" });
    await vi.advanceTimersByTimeAsync(800);
    expect(service.sent("PUT /api/wrenly-bin")).toHaveLength(1);
    // Derived media wait until a clip uses the take.
    expect(world.derivedRequests).toEqual([]);
    store.runOps([place("t1")]);
    expect(world.derivedRequests).toEqual(["t1"]);
  });

  it("drops takes that left the listing unless a clip uses them", async () => {
    let footage = { takes: [take("t1"), take("t2")], scenes: [], timelines: [] };
    const { store, service } = boundStore();
    service.on("GET /api/wrenly-footage", () => ok(footage));
    await settle();
    await store.refreshProjectFootage({ force: true });
    expect(store.bin().map((e) => e.record.assetId)).toEqual(["t1", "t2"]);
    store.runOps([place("t2")]);
    footage = { takes: [], scenes: [], timelines: [] };
    await store.refreshProjectFootage({ force: true });
    expect(store.bin().map((e) => e.record.assetId)).toEqual(["t2"]);
    expect(store.pool.has("t1")).toBe(false);
    expect(store.binFolders().autoFiled).toEqual([]);
  });

  it("keeps takes of the previous project that clips use after another project is bound", async () => {
    const { store, service } = boundStore({ footage: { takes: [take("t1"), take("t2")], scenes: [], timelines: [] } });
    await settle();
    store.runOps([place("t1")]);
    service.on("GET /api/wrenly-footage", () => ok({ takes: [take("u1")], scenes: [], timelines: [] }));
    store.bindPersistence({ projectId: "p2", initialSequences: [] });
    await settle();
    expect(store.bin().map((e) => e.record.assetId)).toEqual(["t1", "u1"]);
    expect(service.sent("GET /api/wrenly-footage").at(-1)?.path).toBe("/api/wrenly-footage?projectId=p2");
  });
});

describe("media URLs and view-only mode", () => {
  it("maps reference and media ids to the signed URLs of the active sequence", async () => {
    const { store, service, world } = boundStore();
    service.on("GET /api/sequence", () =>
      ok({
        media: [{ mediaId: "pm1", refId: "", url: "https://u/1" }, { mediaId: "m2", refId: "tk2", url: "https://u/2" }, { mediaId: "m3" }],
      }),
    );
    await store.refreshMediaUrls();
    const url = world.resolver().getRemoteUrl;
    expect(url({ kind: "project-media", mediaId: "pm1" })).toBe("https://u/1");
    expect(url({ kind: "take", takeId: "tk2" })).toBe("https://u/2");
    expect(url({ kind: "project-media", mediaId: "m2" })).toBe("https://u/2");
    expect(url({ kind: "take", takeId: "m3" })).toBe(null);
    service.on("GET /api/sequence", () => ({ status: 500 }));
    await store.refreshMediaUrls();
    expect(url({ kind: "take", takeId: "tk2" })).toBe("https://u/2");
    expect(toasts).toEqual([]);
  });

  it("schedules no autosave, bin save or checkpoint while view-only", async () => {
    const { store, service } = boundStore();
    await settle();
    store.setReadOnly(true);
    store.updateBinFolders({ folders: [], assignments: { a: "b" } });
    storeInternals(store).documentChanged();
    await vi.advanceTimersByTimeAsync(130_000);
    expect(service.requests.filter((r) => r.method !== "GET")).toEqual([]);
  });
});
