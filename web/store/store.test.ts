import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createComputed, createRoot } from "solid-js";
import { READ_ONLY_MESSAGE } from "../ops";
import { clipReader, useWrenlyNleStore } from "./store";
import { fakeWorld, memoryProject } from "./testing/fakes";
import { makeStore } from "./testing/storeFixture";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const HUNDRED = "V1: A0-100; A1: a0-100";

describe("playhead", () => {
  it.each([
    [-5, 0],
    [2.5, 3],
    [250, 99],
    [10.49, 10],
  ])("scrubTo(%s) on 100 frames lands on %s", (frame, expected) => {
    const { store } = makeStore({ timeline: HUNDRED });
    store.scrubTo(frame);
    expect(store.playhead()).toBe(expected);
  });

  it("lands on 0 on an empty sequence", () => {
    const { store } = makeStore();
    store.scrubTo(40);
    expect(store.playhead()).toBe(0);
  });

  it("scrolls so the playhead sits a tenth into the view", () => {
    const { store } = makeStore({ timeline: "V1: A0-5000" });
    store.setViewportWidth(800);
    store.setZoom(2); // 400 frames visible
    store.scrubTo(1000);
    expect(store.scrollFrame()).toBe(960);
    store.scrubTo(1100); // still visible
    expect(store.scrollFrame()).toBe(960);
  });

  it("seeks the program player", () => {
    const { store, world } = makeStore({ timeline: HUNDRED });
    store.attachCanvas({});
    store.scrubTo(12);
    expect(world.players[0].seeks.at(-1)).toBe(12);
  });
});

describe("zoom and scroll", () => {
  it.each([
    [100, 30],
    [0, 0.0001],
    [3, 3],
  ])("setZoom(%s) stores %s", (value, stored) => {
    const { store } = makeStore();
    store.setZoom(value);
    expect(store.zoom()).toBe(stored);
  });

  it("never scrolls before frame 0", () => {
    const { store } = makeStore();
    store.setScrollFrame(-10);
    expect(store.scrollFrame()).toBe(0);
  });

  it("fits an overflowing sequence and leaves a fitting one", () => {
    const { store, world } = makeStore({ timeline: "V1: A0-1000" });
    store.setViewportWidth(800);
    store.setScrollFrame(50);
    world.context().fitIfOverflow();
    expect(store.zoom()).toBeCloseTo(800 / 1050);
    expect(store.scrollFrame()).toBe(0);
    store.setZoom(2);
    const { store: small, world: w2 } = makeStore({ timeline: "V1: A0-100" });
    w2.context().fitIfOverflow();
    expect(small.zoom()).toBe(2);
  });
});

describe("runOps", () => {
  it("leaves everything unchanged when the second operation fails", () => {
    const { store } = makeStore({ timeline: HUNDRED });
    const before = store.session.doc;
    const version = store.docVersion();
    const depth = store.session.history.depth;
    const result = store.runOps([
      { name: "set_marks", args: { inFrame: 10, outFrame: 20 } },
      { name: "set_clip_gain", args: { clipId: "nope", gainDb: -3 } },
    ]);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.code).toBe("NOT_FOUND");
    expect(store.session.doc).toBe(before);
    expect(store.docVersion()).toBe(version);
    expect(store.session.isDirty()).toBe(false);
    expect(store.session.history.depth).toBe(depth);
    expect(store.marks()).toEqual({ inFrame: null, outFrame: null });
  });

  it("records one undo step and follows the session on success, undo and redo", () => {
    const { store } = makeStore({ timeline: HUNDRED });
    const result = store.runOps([{ name: "blade", args: { frame: 40, trackIds: ["V1"] } }]);
    expect(result.ok).toBe(true);
    expect(store.docVersion()).toBe(store.session.docVersion);
    expect(store.session.doc.clips).toHaveLength(3);
    store.undo();
    expect(store.session.doc.clips).toHaveLength(2);
    expect(store.docVersion()).toBe(store.session.docVersion);
    store.redo();
    expect(store.session.doc.clips).toHaveLength(3);
  });

  it("updates the reader of a changed clip only", () => {
    const { store } = makeStore({ timeline: "A1: A0-50 B50-100" });
    createRoot((dispose) => {
      const runs = { A: 0, B: 0 };
      const a = clipReader(store, "A");
      const b = clipReader(store, "B");
      createComputed(() => void (a(), runs.A++));
      createComputed(() => void (b(), runs.B++));
      store.runOps([{ name: "set_clip_gain", args: { clipId: "B", gainDb: -6 } }]);
      expect(runs).toEqual({ A: 1, B: 2 });
      expect(b()?.gainDb).toBe(-6);
      store.undo();
      expect(b()?.gainDb).toBe(0);
      expect(runs).toEqual({ A: 1, B: 3 });
      dispose();
    });
  });
});

describe("view-only mode", () => {
  it("refuses tools, segment modes and edits", () => {
    const { store, world } = makeStore({ timeline: HUNDRED });
    store.setTool("blade");
    store.setSegmentMode("splice");
    store.setReadOnly(true);
    expect(store.tool()).toBe("select");
    expect(store.segmentMode()).toBe("off");
    expect(world.gestureCancels()).toBe(1);
    expect(store.gestureVersion()).toBe(1);
    store.setTool("blade");
    store.setSegmentMode("splice");
    expect(store.tool()).toBe("select");
    expect(store.segmentMode()).toBe("off");
    expect(store.runOps([{ name: "set_marks", args: { inFrame: 1, outFrame: 2 } }])).toEqual({
      ok: false,
      code: "READ_ONLY",
      message: READ_ONLY_MESSAGE,
    });
    store.setReadOnly(true);
    expect(store.gestureVersion()).toBe(1);
  });
});

describe("marks, selection, markers and targets", () => {
  it("applyMarks keeps the other mark and records nothing for the same value", () => {
    const { store } = makeStore({ timeline: HUNDRED });
    store.applyMarks({ outFrame: 50 });
    store.applyMarks({ inFrame: 10 });
    expect(store.marks()).toEqual({ inFrame: 10, outFrame: 50 });
    const depth = store.session.history.depth;
    store.applyMarks({ inFrame: 10 });
    expect(store.session.history.depth).toBe(depth);
    store.applyMarks({ inFrame: null });
    expect(store.marks()).toEqual({ inFrame: null, outFrame: 50 });
  });

  it("applySelection drops ids of clips that do not exist", () => {
    const { store } = makeStore({ timeline: HUNDRED });
    store.applySelection(["A", "ghost"]);
    expect(store.selection().clipIds).toEqual(["A"]);
  });

  it("setEditingMarker stores only markers that exist, outside view-only mode", () => {
    const { store } = makeStore({ timeline: HUNDRED });
    store.runOps([{ name: "add_marker", args: { frame: 5, label: "x" } }]);
    const id = store.session.doc.markers[0].id;
    store.setEditingMarker("no-such-marker");
    expect(store.editingMarkerId()).toBe(null);
    store.setEditingMarker(id);
    expect(store.editingMarkerId()).toBe(id);
    store.setReadOnly(true);
    expect(store.editingMarkerId()).toBe(null);
    store.setEditingMarker(id);
    expect(store.editingMarkerId()).toBe(null);
  });

  it("toggles record targets per kind and ignores unknown tracks", () => {
    const { store } = makeStore({ timeline: "V1: ; V2: ; A1: ; A2:" });
    store.toggleTargetTrack("V2");
    store.toggleTargetTrack("A2");
    expect(store.targetTracks()).toMatchObject({ video: "V2", audio: "A2" });
    store.toggleTargetTrack("V2");
    expect(store.targetTracks().video).toBe(null);
    store.toggleTargetTrack("nope");
    expect(store.targetTracks()).toMatchObject({ video: null, audio: "A2" });
  });
});

describe("playback", () => {
  it("restarts from frame 0 on the last frame and notices the end within 200 ms", () => {
    const { store, world } = makeStore({ timeline: HUNDRED });
    store.togglePlay(); // before a canvas: nothing
    expect(store.playing()).toBe(false);
    store.attachCanvas({});
    store.scrubTo(99);
    store.togglePlay();
    expect(store.playhead()).toBe(0);
    expect(store.playing()).toBe(true);
    world.players[0].stopAtEnd(99);
    expect(store.playhead()).toBe(99);
    vi.advanceTimersByTime(200);
    expect(store.playing()).toBe(false);
  });

  it("notices the end of a shuttle too, and pauses on a second toggle", () => {
    const { store, world } = makeStore({ timeline: HUNDRED });
    store.attachCanvas({});
    store.shuttle(-2);
    expect(world.context().playRate()).toBe(-2);
    world.players[0].stopAtEnd(0);
    vi.advanceTimersByTime(200);
    expect(store.playing()).toBe(false);
    expect(world.context().playRate()).toBe(0);
    store.togglePlay();
    store.togglePlay();
    expect(store.playing()).toBe(false);
  });
});

describe("behaviour and wiring", () => {
  it("setProfile sets snapping from the profile and turns segment mode off", () => {
    const { store } = makeStore();
    store.setSegmentMode("overwrite");
    store.setProfile("avid");
    expect(store.profile().id).toBe("avid");
    expect(store.snapping()).toBe(false);
    expect(store.segmentMode()).toBe("off");
    store.setProfile("unknown");
    expect(store.profile().id).toBe("premiere");
    expect(store.snapping()).toBe(true);
  });

  it("setAccent normalises or falls back", () => {
    const { store } = makeStore();
    store.setAccent("abc");
    expect(store.accent()).toBe("#AABBCC");
    store.setAccent("nope");
    expect(store.accent()).toBe("#FB702C");
  });

  it("the command context reaches replaced members through the store", () => {
    const { store, world } = makeStore({ timeline: HUNDRED });
    const seen: number[] = [];
    store.scrubTo = (frame) => void seen.push(frame);
    world.context().scrubTo(7);
    expect(seen).toEqual([7]);
    expect(world.context().source.assetId()).toBe(null);
    expect(world.context().behavior().dragDropMode).toBe("overwrite");
    store.setSegmentMode("splice");
    expect(world.context().behavior().dragDropMode).toBe("splice");
  });

  it("activeDoc answers a gesture's preview while there is one", () => {
    const { store, world } = makeStore({ timeline: HUNDRED });
    const preview = store.session.doc.clone();
    world.setPreview(preview);
    expect(store.activeDoc()).toBe(preview);
    world.setPreview(null);
    expect(store.activeDoc()).toBe(store.session.doc);
  });

  it("dispose releases players, engines, sources and the PCM cache", () => {
    const { store, world } = makeStore();
    store.attachCanvas({});
    store.dispose();
    store.dispose();
    expect(world.players[0].disposed).toBe(true);
    expect(world.disposed.sort()).toEqual(["audio", "audio", "pcm", "sources"]);
  });
});

describe("the command layer", () => {
  it("is the timeline commands' unless a test swaps it", () => {
    const { services } = fakeWorld();
    const { makeDispatcher: _d, behaviorProfileById: _b, effectiveBehavior: _e, ...rest } = services;
    const store = useWrenlyNleStore({ services: rest, localProject: memoryProject() });
    expect(store.profile().id).toBe("premiere");
    store.setProfile("avid");
    expect(store.snapping()).toBe(false);
    store.dispatch("timeline:zoom-in");
    expect(store.zoom()).toBeGreaterThan(2);
    store.dispose();
  });
});
