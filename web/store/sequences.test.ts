// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { serializeSequence } from "../model";
import { sequenceToXmeml } from "../interchange/xmeml";
import { parseTimeline } from "../ops/testing/notation";
import { TEST_MEDIA } from "../ops/testing/media";
import { setRequestToast } from "../server/apiRequest";
import { TOAST_EVENT, type ToastMessage } from "../telemetry/toasts";
import { UNSAVED_SWITCH_MESSAGE } from "./sequences";
import { fakeService, type ServiceRequest } from "./testing/fakeService";
import { makeStore } from "./testing/storeFixture";

const toasts: string[] = [];
const onToast = (e: Event) => void toasts.push((e as CustomEvent<ToastMessage>).detail.message);
beforeEach(() => {
  toasts.length = 0;
  setRequestToast((m) => void toasts.push(m));
  window.addEventListener(TOAST_EVENT, onToast);
});
afterEach(() => window.removeEventListener(TOAST_EVENT, onToast));

const ok = (data: unknown) => ({ status: 200, body: { data } });
const query = (r: ServiceRequest) => r.path.split("?")[1] ?? "";
const summary = (id: string, name: string, docRevision: number) => ({
  id,
  name,
  docRevision,
  frameRateNum: 24,
  frameRateDen: 1,
  durationFrames: 48,
  updatedAt: "2026-01-01T00:00:00.000Z",
});
const mark = (n: number) => ({ name: "set_marks", args: { inFrame: n, outFrame: n + 10 } });

function stored(id: string, timeline: string, docRevision: number, media: unknown[] = []) {
  return { id, doc: serializeSequence(parseTimeline(timeline)), docRevision, media };
}

function boundStore(options: { list?: unknown[]; sequences?: Record<string, unknown> } = {}) {
  const service = fakeService();
  let revision = 10;
  const list = options.list ?? [summary("s1", "One", 3), summary("s2", "Two", 7)];
  const byId: Record<string, unknown> = options.sequences ?? {
    s1: stored("s1", "V1: A0-48; A1: a0-48#a", 3),
    s2: stored("s2", "V1: B0-96", 7),
  };
  service.on("GET /api/sequence", (req) => {
    const q = new URLSearchParams(query(req));
    if (q.has("projectId")) return ok(list);
    const found = byId[q.get("id") ?? ""];
    return found ? ok(found) : { status: 404, body: { error: "no such sequence" } };
  });
  service.on("PUT /api/sequence", () => ok({ docRevision: ++revision }));
  service.on("POST /api/sequence", () => ok({ id: "s3", docRevision: 1 }));
  const fixture = makeStore({ timeline: "V1:" });
  fixture.store.bindPersistence({ projectId: "p1", initialSequences: list as never });
  return { ...fixture, service };
}

describe("listing and opening the project's sequences", () => {
  it("lists the project's sequences; a failed listing keeps the list", async () => {
    const { store, service } = boundStore();
    await store.refreshSequences();
    expect(service.sent("GET /api/sequence").map(query)).toContain("projectId=p1");
    expect(store.sequences().map((s) => s.name)).toEqual(["One", "Two"]);
    service.on("GET /api/sequence", () => ({ status: 500, body: {} }));
    await store.refreshSequences();
    expect(store.sequences()).toHaveLength(2);
  });

  it("opens a stored sequence with its media, at frame 0 with fresh targets", async () => {
    const media = [
      {
        mediaId: "a",
        refId: "take-a",
        kind: "take",
        url: "https://storage/a?sig=1",
        label: "Take A",
        media: TEST_MEDIA[2].info,
        ptsTable: null,
      },
      { mediaId: "p", refId: "", kind: "projectMedia", url: "", label: "Pending", media: TEST_MEDIA[0].info, unprobed: true },
      { mediaId: "l", kind: "local", label: "card.mov" },
    ];
    const { store, world } = boundStore({ sequences: { s1: stored("s1", "V1: A0-48; A1: a0-48#a", 3, media) } });
    store.scrubTo(0);
    await store.openSequence("s1");
    expect(store.activeSequenceId()).toBe("s1");
    expect(store.session.doc.clips.map((c) => c.id)).toEqual(["A", "a"]);
    expect(store.session.isDirty()).toBe(false);
    expect(store.playhead()).toBe(0);
    expect(store.targetTracks()).toEqual({ video: "V1", audio: "A1" });
    const origins = Object.fromEntries(store.bin().map((e) => [e.record.assetId, e.record.origin]));
    expect(origins).toEqual({
      a: { kind: "take", takeId: "take-a" },
      p: { kind: "project-media", mediaId: "p" },
      l: { kind: "local-file", name: "card.mov" },
    });
    expect(world.resolver().getRemoteUrl({ kind: "take", takeId: "take-a" })).toBe("https://storage/a?sig=1");
    expect(world.derivedRequests).toEqual(["a"]);
  });

  it("saves unsaved edits before opening, and shows an error when the sequence cannot be had", async () => {
    const { store, service } = boundStore();
    await store.openSequence("s1");
    store.runOps([mark(5)]);
    await store.openSequence("s2");
    const puts = service.sent("PUT /api/sequence");
    expect(puts).toHaveLength(1);
    expect(puts[0].body).toMatchObject({ id: "s1", baseRevision: 3, doc: { marks: { inFrame: 5 } } });
    expect(store.activeSequenceId()).toBe("s2");
    await store.openSequence("nope");
    expect(toasts).toEqual(["Could not open the sequence"]);
    expect(store.activeSequenceId()).toBe("s2");
  });

  it("keeps the window's edits when their save fails, instead of opening another sequence", async () => {
    const { store, service } = boundStore();
    await store.openSequence("s1");
    service.on("PUT /api/sequence", () => ({ status: 409, body: { error: "revision conflict" } }));
    store.runOps([mark(5)]);
    const before = service.sent("GET /api/sequence").length;
    await store.openSequence("s2");
    expect(toasts).toEqual(["revision conflict", UNSAVED_SWITCH_MESSAGE]);
    expect(service.sent("GET /api/sequence")).toHaveLength(before);
    expect(store.activeSequenceId()).toBe("s1");
    expect(store.session.doc.marks).toEqual({ inFrame: 5, outFrame: 15 });
    expect(store.session.isDirty()).toBe(true);
    await store.createSequence();
    expect(service.sent("POST /api/sequence")).toHaveLength(0);
    expect(store.session.doc.marks.inFrame).toBe(5);
  });

  it("ends with the document's error when it cannot be read, leaving the editor as it was", async () => {
    const { store } = boundStore({ sequences: { bad: { id: "bad", doc: { schemaVersion: 99 }, docRevision: 1, media: [] } } });
    await expect(store.openSequence("bad")).rejects.toThrow();
    expect(store.activeSequenceId()).toBeNull();
  });

  it("does nothing while no project is bound", async () => {
    const service = fakeService();
    const { store } = makeStore({ timeline: "V1: A0-48" });
    await store.refreshSequences();
    await store.openSequence("s1");
    await store.createSequence();
    expect(service.requests).toHaveLength(0);
  });
});

describe("creating and renaming", () => {
  it("creates with the project id and the fields, then lists and opens the answer", async () => {
    const { store, service } = boundStore({ sequences: { s3: stored("s3", "V1: C0-10", 1) } });
    await store.createSequence({ name: "Fresh" });
    expect(service.sent("POST /api/sequence").map((r) => r.body)).toEqual([{ projectId: "p1", name: "Fresh" }]);
    expect(
      service.requests
        .filter((r) => r.method === "GET" && r.path.startsWith("/api/sequence"))
        .map(query)
        .slice(-2),
    ).toEqual(["projectId=p1", "id=s3"]);
    expect(store.activeSequenceId()).toBe("s3");
  });

  it("renames with a trimmed name and the right base revision, and moves the active one's", async () => {
    const { store, service } = boundStore();
    await store.openSequence("s1");
    await store.renameSequence("s1", "   ");
    expect(service.sent("PUT /api/sequence")).toHaveLength(0);
    await store.renameSequence("s2", "  Second  ");
    service.on("PUT /api/sequence", () => ok({ docRevision: 42 }));
    await store.renameSequence("s1", "First");
    await store.renameSequence("zz", "Ghost");
    expect(service.sent("PUT /api/sequence").map((r) => r.body)).toEqual([
      { id: "s2", baseRevision: 7, name: "Second" },
      { id: "s1", baseRevision: 3, name: "First" },
    ]);
    store.runOps([mark(1)]);
    await store.saveNow();
    expect(service.sent("PUT /api/sequence")[2].body).toMatchObject({ id: "s1", baseRevision: 42 });
  });
});

describe("importXmeml", () => {
  it("shows a failed parse as an error toast", async () => {
    const { store, service } = boundStore();
    await store.importXmeml("<nope/>");
    expect(toasts[0]).toMatch(/^Premiere XML import failed: /);
    expect(service.sent("POST /api/sequence")).toHaveLength(0);
  });

  it("creates a sequence for the import, opens it as one undoable step and saves it at once", async () => {
    const { store, service } = boundStore();
    const source = parseTimeline("V1: A0-48 B48-96");
    const text = sequenceToXmeml({
      doc: source,
      name: "Imported cut",
      media: (id) => ({ name: id, reel: id, path: `/m/${id}.mov`, sourceTcFrames: 0, info: TEST_MEDIA[0].info, ptsTable: null }),
      target: "premiere",
    }).text;
    await store.importXmeml(text);
    expect(service.sent("POST /api/sequence").map((r) => r.body)).toEqual([{ projectId: "p1", name: "Imported cut" }]);
    expect(store.activeSequenceId()).toBe("s3");
    expect(store.session.doc.clips).toHaveLength(2);
    expect(store.session.canUndo).toBe(true);
    const put = service.sent("PUT /api/sequence").at(-1)!;
    expect(put.body).toMatchObject({ id: "s3", baseRevision: 1 });
    expect((put.body as { doc: { clips: unknown[] } }).doc.clips).toHaveLength(2);
    expect(store.session.isDirty()).toBe(false);
    expect(service.sent("GET /api/sequence").map(query).at(-1)).toBe("projectId=p1");
  });
});
