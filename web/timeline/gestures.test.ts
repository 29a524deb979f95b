import { describe, expect, it } from "vitest";
import { emptySelection, type Keyframe, type Selection } from "../model";
import { batchEdit, EditSession, type EditOp } from "../ops";
import { testPool } from "../ops/testing/media";
import { parseTimeline, printTimeline } from "../ops/testing/notation";
import { docJson } from "../ops/testing/opCase";
import type { EditorBehavior, GestureDeps, Tool } from "../store/ports";
import { behaviorOf } from "../store/testing/fakes";
import { createTimelineGestures, snapTolerance } from "./gestures";
import type { PointerMods } from "./ports";

// Lanes at default heights, 48 px with a 2 px gap from y 24: the highest video
// track on top, then V1, then A1 (one video track: V1 at 24..72, A1 at 74..122).
// At zoom 2 a frame is 2 px: x = 2 × frame.
interface Options {
  tool?: Tool;
  snapping?: boolean;
  zoom?: number;
  playhead?: number;
  behavior?: Partial<EditorBehavior>;
  readOnly?: boolean;
  selection?: Selection;
  keyframes?: Record<string, Keyframe[]>;
  markers?: number[];
}

const key = (id: string, offset: number, value: number): Keyframe => ({ id, offset, value, interp: "linear", bezier: null });

function harness(text: string, o: Options = {}) {
  const doc = parseTimeline(text);
  for (const [clipId, keys] of Object.entries(o.keyframes ?? {})) doc.clipById(clipId)!.keyframes = { gainDb: keys };
  (o.markers ?? []).forEach((frame, i) => doc.markers.push({ id: `m${i}`, frame, label: "", color: "#FFC53D" }));
  const pool = testPool();
  const session = new EditSession(doc, pool);
  const state = {
    tool: o.tool ?? ("select" as Tool),
    snapping: o.snapping ?? false,
    zoom: o.zoom ?? 2,
    playhead: o.playhead ?? 0,
    readOnly: o.readOnly ?? false,
  };
  let selection: Selection = o.selection ?? emptySelection();
  const batches: EditOp[][] = [];
  const scrubs: number[] = [];
  const deps: GestureDeps = {
    doc: () => session.doc,
    pool,
    viewport: () => ({ zoom: state.zoom, scrollFrame: 0, width: 800 }),
    tool: () => state.tool,
    snapping: () => state.snapping,
    trackHeights: () => ({ video: 48, audio: 48 }),
    behavior: () => behaviorOf(o.behavior),
    playhead: () => state.playhead,
    selection: () => selection,
    setSelection: (s) => void (selection = s),
    runOps: (ops) => {
      batches.push(ops);
      return session.applyEdit(batchEdit(pool, ops));
    },
    scrubTo: (f) => void scrubs.push(f),
    readOnly: () => state.readOnly,
  };
  const g = createTimelineGestures(deps);
  const before = docJson(session.doc);
  return {
    g,
    session,
    pool,
    batches,
    scrubs,
    selection: () => selection,
    text: () => printTimeline(session.doc),
    /** Press, move through the points, release. */
    drag(from: [number, number], path: [number, number][], mods: Partial<PointerMods> = {}) {
      const m = { alt: false, shift: false, ctrlMeta: false, ...mods };
      g.pointerDown(from[0], from[1], m);
      for (const [x, y] of path) g.pointerMove(x, y, m);
      g.pointerUp();
    },
    /** One undo restores the exact document from before, and there is no second step. */
    expectOneUndoStep() {
      expect(session.undo()).toBe(true);
      expect(docJson(session.doc)).toBe(before);
      expect(session.undo()).toBe(false);
    },
    unchanged() {
      return docJson(session.doc) === before && !session.canUndo;
    },
  };
}

describe("snap tolerance", () => {
  it.each([
    [2, 4],
    [30, 1],
    [0.05, 160],
    [16, 1],
    [5.3, 2],
  ])("at zoom %s: %s frames", (zoom, frames) => {
    expect(snapTolerance(zoom)).toBe(frames);
  });
});

describe("gestures that commit one batch", () => {
  const cases: {
    name: string;
    doc: string;
    options?: Options;
    press: [number, number];
    path: [number, number][];
    mods?: Partial<PointerMods>;
    ops: EditOp[];
    after: string;
  }[] = [
    {
      name: "a drag of 100 px at zoom 2 moves the clip 50 frames (overwrite)",
      doc: "V1: A0-50 B50-100 C100-200",
      press: [50, 48],
      path: [[150, 48]],
      ops: [{ name: "move_clips", args: { clipIds: ["A"], deltaFrames: 50, mode: "overwrite" } }],
      after: "V1: A50-100 C100-200",
    },
    {
      name: "a drag onto another lane of the clip's kind retargets a single clip",
      doc: "V1: A0-50; V2:",
      press: [50, 100],
      path: [[70, 40]],
      ops: [{ name: "move_clips", args: { clipIds: ["A"], deltaFrames: 10, mode: "overwrite", targetTrackId: "V2" } }],
      after: "V1:; V2: A10-60",
    },
    {
      name: "with several selected, dragging one of them moves all of them",
      doc: "V1: A0-50 B60-100 C100-200",
      options: { selection: { clipIds: ["A", "B"], editPoints: [] } },
      press: [50, 48],
      path: [[70, 48]],
      ops: [{ name: "move_clips", args: { clipIds: ["A", "B"], deltaFrames: 10, mode: "overwrite" } }],
      after: "V1: A10-60 B70-110 C110-200@10",
    },
    {
      name: "Ctrl flips the drop mode to insert",
      doc: "V1: A0-50 B50-100 C100-200",
      press: [50, 48],
      path: [[250, 48]],
      mods: { ctrlMeta: true },
      ops: [{ name: "move_clips", args: { clipIds: ["A"], deltaFrames: 100, mode: "insert" } }],
      after: "V1: B50-100 A100-150 C150-250",
    },
    {
      name: "Alt on the body slips",
      doc: "V1: A0-50@100",
      press: [50, 48],
      path: [[70, 48]],
      mods: { alt: true },
      ops: [{ name: "slip", args: { clipId: "A", deltaFrames: 10 } }],
      after: "V1: A0-50@110",
    },
    {
      name: "Alt+Shift on the body slides",
      doc: "V1: A0-50 B50-100@100 C100-200@100",
      press: [150, 48],
      path: [[160, 48]],
      mods: { alt: true, shift: true },
      ops: [{ name: "slide", args: { clipId: "B", deltaFrames: 5 } }],
      after: "V1: A0-55 B55-105@100 C105-200@105",
    },
    {
      name: "the trim tool slips without Alt",
      doc: "V1: A0-50@100",
      options: { tool: "trim" },
      press: [50, 48],
      path: [[40, 48]],
      ops: [{ name: "slip", args: { clipId: "A", deltaFrames: -5 } }],
      after: "V1: A0-50@95",
    },
    {
      name: "an edge drags the profile's default trim (resize)",
      doc: "V1: A0-50 B50-100",
      press: [99, 48],
      path: [[79, 48]],
      ops: [{ name: "resize_trim", args: { clipId: "A", edge: "out", deltaFrames: -10 } }],
      after: "V1: A0-40 B50-100",
    },
    {
      name: "the trim tool ripple-trims an edge",
      doc: "V1: A0-50 B50-100",
      options: { tool: "trim" },
      press: [99, 48],
      path: [[79, 48]],
      ops: [{ name: "ripple_trim", args: { clipId: "A", edge: "out", deltaFrames: -10 } }],
      after: "V1: A0-40 B40-90",
    },
    {
      name: "Ctrl at a cut where two clips meet rolls it",
      doc: "V1: A0-50@100 B50-100@100",
      press: [102, 48],
      path: [[122, 48]],
      mods: { ctrlMeta: true },
      ops: [{ name: "roll_trim", args: { trackId: "V1", frame: 50, deltaFrames: 10 } }],
      after: "V1: A0-60@100 B60-100@110",
    },
    {
      name: "Ctrl on an edge with a gap beside it flips resize to ripple",
      doc: "V1: A0-50 B60-100",
      press: [99, 48],
      path: [[79, 48]],
      mods: { ctrlMeta: true },
      ops: [{ name: "ripple_trim", args: { clipId: "A", edge: "out", deltaFrames: -10 } }],
      after: "V1: A0-40 B50-90",
    },
    {
      name: "Ctrl on an edge with a gap flips ripple to resize (trim tool)",
      doc: "V1: A0-50 B60-100",
      options: { tool: "trim" },
      press: [99, 48],
      path: [[79, 48]],
      mods: { ctrlMeta: true },
      ops: [{ name: "resize_trim", args: { clipId: "A", edge: "out", deltaFrames: -10 } }],
      after: "V1: A0-40 B60-100",
    },
    {
      name: "the position tool resizes and drops in overwrite even where the profile splices",
      doc: "V1: A0-50 B60-100",
      options: { tool: "position", behavior: { defaultTrim: "ripple", dragDropMode: "splice" } },
      press: [1, 48],
      path: [[21, 48]],
      ops: [{ name: "resize_trim", args: { clipId: "A", edge: "in", deltaFrames: 10 } }],
      after: "V1: A10-50@10 B60-100",
    },
    {
      name: "a drag that ends at an invalid position commits the last valid one",
      doc: "V1: A0-50 B60-100",
      press: [99, 48],
      path: [
        [105, 48],
        [140, 48],
      ],
      ops: [{ name: "resize_trim", args: { clipId: "A", edge: "out", deltaFrames: 3 } }],
      after: "V1: A0-53 B60-100",
    },
    {
      name: "a marker drag moves it by the pointer's frames",
      doc: "V1: A0-50",
      options: { markers: [40] },
      press: [80, 4],
      path: [[130, 4]],
      ops: [{ name: "move_marker", args: { markerId: "m0", frame: 65 } }],
      after: "V1: A0-50",
    },
    {
      name: "a blade press cuts the clip's track at the pointer frame",
      doc: "V1: A0-50; V2: X0-50",
      options: { tool: "blade" },
      press: [41, 100],
      path: [],
      ops: [{ name: "blade", args: { frame: 21, trackIds: ["V1"] } }],
      after: "V1: A0-21 na21-50@21; V2: X0-50",
    },
  ];

  it.each(cases)("$name", (c) => {
    const h = harness(c.doc, c.options);
    h.drag(c.press, c.path, c.mods);
    expect(h.batches).toEqual([c.ops]);
    expect(h.text()).toBe(c.after);
    expect(h.g.previewDoc()).toBeNull();
    expect(h.g.isActive()).toBe(false);
    h.expectOneUndoStep();
  });

  it("the marker drag lands on the frame it was dragged to", () => {
    const h = harness("V1: A0-50", { markers: [40] });
    h.drag([80, 4], [[130, 4]]);
    expect(h.session.doc.markers.map((m) => m.frame)).toEqual([65]);
  });
});

describe("gestures that commit nothing", () => {
  it("a press and release after 3 px in both axes is a click: it selects", () => {
    const h = harness("V1: A0-50 B50-100");
    h.drag([50, 48], [[53, 51]]);
    expect(h.batches).toEqual([]);
    expect(h.selection()).toEqual({ clipIds: ["A"], editPoints: [] });
    expect(h.unchanged()).toBe(true);
  });

  it("4 px in x alone starts the drag and previews on a copy", () => {
    const h = harness("V1: A0-50 B60-100");
    h.g.pointerDown(50, 48, { alt: false, shift: false, ctrlMeta: false });
    h.g.pointerMove(54, 48, { alt: false, shift: false, ctrlMeta: false });
    expect(printTimeline(h.g.previewDoc()!)).toBe("V1: A2-52 B60-100");
    expect(h.text()).toBe("V1: A0-50 B60-100");
    expect(h.g.cursorAt(0, 0)).toBe("grabbing");
  });

  it("dragging back to the start clears the preview and commits nothing", () => {
    const h = harness("V1: A0-50 B60-100");
    h.drag(
      [50, 48],
      [
        [90, 48],
        [50, 48],
      ],
    );
    expect(h.batches).toEqual([]);
    expect(h.unchanged()).toBe(true);
  });

  it.each([
    ["slip", { alt: true }],
    ["slide", { alt: true, shift: true }],
  ])("a %s dragged back to the start leaves no empty undo step", (_name, mods) => {
    const h = harness("V1: A0-50@100 B50-100@100 C100-200@100");
    h.drag(
      [150, 48],
      [
        [170, 48],
        [150, 48],
      ],
      mods,
    );
    expect(h.batches).toEqual([]);
    expect(h.unchanged()).toBe(true);
  });

  it("a drag that never found a valid position commits nothing", () => {
    const h = harness("V1: A0-50 B50-100");
    h.drag([99, 48], [[140, 48]]); // resize into B
    expect(h.batches).toEqual([]);
    expect(h.unchanged()).toBe(true);
  });

  it("cancel drops the gesture, the preview and the marquee", () => {
    const h = harness("V1: A0-50 B60-100");
    h.g.pointerDown(50, 48, { alt: false, shift: false, ctrlMeta: false });
    h.g.pointerMove(90, 48, { alt: false, shift: false, ctrlMeta: false });
    h.g.cancel();
    h.g.pointerUp();
    expect(h.g.previewDoc()).toBeNull();
    expect(h.batches).toEqual([]);
  });

  it("an edge press without a drag selects that edit point; a transition press its cut", () => {
    const h = harness("V1: A0-50 %T@50 B50-100");
    h.drag([99, 60], []);
    expect(h.selection()).toEqual({ clipIds: [], editPoints: [{ trackId: "V1", frame: 50 }] });
    h.drag([150, 40], []);
    expect(h.selection()).toEqual({ clipIds: ["B"], editPoints: [] });
    h.drag([99, 30], []);
    expect(h.selection()).toEqual({ clipIds: [], editPoints: [{ trackId: "V1", frame: 50 }] });
    expect(h.batches).toEqual([]);
  });

  it("Shift-pressing a selected clip removes it; dragging it then moves it alone", () => {
    const h = harness("V1: A0-50 B60-100 C100-200", { selection: { clipIds: ["A", "B"], editPoints: [] } });
    h.drag([150, 48], [[170, 48]], { shift: true });
    expect(h.batches).toEqual([[{ name: "move_clips", args: { clipIds: ["B"], deltaFrames: 10, mode: "overwrite" } }]]);
    expect(h.selection().clipIds).toEqual(["A"]);
  });

  it("a profile that forbids dragging clips keeps body presses to selection", () => {
    const h = harness("V1: A0-50 B60-100", { behavior: { dragClips: false } });
    h.drag([50, 48], [[90, 48]]);
    expect(h.batches).toEqual([]);
    expect(h.selection().clipIds).toEqual(["A"]);
  });
});

describe("the preview follows the document and the media under the drag", () => {
  const m = { alt: false, shift: false, ctrlMeta: false };
  const edit = (h: ReturnType<typeof harness>, ops: EditOp[]) => expect(h.session.applyEdit(batchEdit(h.pool, ops)).ok).toBe(true);

  it("an edit or an undo mid-drag makes the preview again from the new document; the release commits what is shown", () => {
    const h = harness("V1: A0-50 B50-100", { tool: "trim" });
    h.g.pointerDown(99, 48, m);
    h.g.pointerMove(79, 48, m);
    const first = h.g.previewDoc();
    expect(printTimeline(first!)).toBe("V1: A0-40 B40-90");
    h.g.pointerMove(79.4, 48, m); // the same frame: nothing to make again
    expect(h.g.previewDoc()).toBe(first);

    edit(h, [{ name: "move_clips", args: { clipIds: ["B"], deltaFrames: 10, mode: "overwrite" } }]);
    expect(printTimeline(h.g.previewDoc()!)).toBe("V1: A0-40 B50-100");
    h.g.pointerMove(79, 48, m);
    expect(printTimeline(h.g.previewDoc()!)).toBe("V1: A0-40 B50-100");

    expect(h.session.undo()).toBe(true);
    expect(printTimeline(h.g.previewDoc()!)).toBe("V1: A0-40 B40-90");
    const shown = docJson(h.g.previewDoc()!);
    h.g.pointerUp();
    expect(docJson(h.session.doc)).toBe(shown);
    expect(h.batches).toEqual([[{ name: "ripple_trim", args: { clipId: "A", edge: "out", deltaFrames: -10 } }]]);
  });

  it("a change that refuses the dragged ops drops the preview instead of showing the old document's", () => {
    const h = harness("V1: A0-50 B50-100", { tool: "trim" });
    h.g.pointerDown(99, 48, m);
    h.g.pointerMove(79, 48, m);
    edit(h, [{ name: "set_track_state", args: { trackId: "V1", locked: true } }]);
    h.g.pointerMove(79, 48, m);
    expect(h.g.previewDoc()).toBeNull();
    h.g.pointerMove(75, 48, m);
    expect(h.g.previewDoc()).toBeNull();
    h.g.pointerUp();
    expect(h.batches).toEqual([]);
  });

  it("media replaced in the pool mid-drag is seen at the same position", () => {
    // "s" has 100 frames: 50 frames of tail, too few for 60 more; "m" has 1000.
    const h = harness("V1: A0-50#s", { tool: "trim" });
    const short = h.pool.require("s");
    h.g.pointerDown(99, 48, m);
    h.g.pointerMove(220, 48, m);
    expect(h.g.previewDoc()).toBeNull();
    h.pool.add({ ...h.pool.require("m"), id: "s" });
    h.g.pointerMove(220, 48, m);
    expect(printTimeline(h.g.previewDoc()!)).toBe("V1: A0-110#s");
    h.pool.add(short);
    expect(h.g.previewDoc()).toBeNull();
    h.g.pointerUp();
    expect(h.batches).toEqual([]);
    expect(h.text()).toBe("V1: A0-50#s");
  });
});

describe("snapping", () => {
  it("a scrub within 4 frames of a clip edge lands on it and shows the snap line; never on the playhead", () => {
    const h = harness("V1: A0-50 B60-100", { snapping: true, playhead: 30 });
    h.g.pointerDown(112, 10, { alt: false, shift: false, ctrlMeta: false }); // frame 56
    expect(h.g.snappedFrame()).toBe(60);
    h.g.pointerMove(62, 10, { alt: false, shift: false, ctrlMeta: false }); // frame 31
    expect(h.g.snappedFrame()).toBeNull();
    h.g.pointerMove(200, 10, { alt: false, shift: false, ctrlMeta: false }); // 100 is 0 away
    h.g.pointerUp();
    expect(h.scrubs).toEqual([60, 31, 100]);
    expect(h.g.snappedFrame()).toBeNull();
  });

  it("a move snaps the edge with the smallest correction; without snapping it passes", () => {
    const on = harness("V1: A0-50 B100-150", { snapping: true });
    // delta 46: A's start 46 (no target within 4), end 96 → 100 (+4). Markers count too.
    on.g.pointerDown(50, 48, { alt: false, shift: false, ctrlMeta: false });
    on.g.pointerMove(142, 48, { alt: false, shift: false, ctrlMeta: false });
    expect(on.g.snappedFrame()).toBe(100);
    expect(printTimeline(on.g.previewDoc()!)).toBe("V1: A50-100 B100-150");
    on.g.pointerUp();
    expect(on.g.snappedFrame()).toBeNull();

    const off = harness("V1: A0-50 B100-150");
    off.drag([50, 48], [[142, 48]]);
    expect(off.text()).toBe("V1: A46-96 B100-150");
  });

  it("a trim snaps to the playhead; a blade snaps too", () => {
    const trim = harness("V1: A0-50 B100-150", { snapping: true, playhead: 70 });
    trim.drag([99, 48], [[136, 48]]); // 50 + 18 = 68 → 70
    expect(trim.text()).toBe("V1: A0-70 B100-150");
    const blade = harness("V1: A0-50", { snapping: true, playhead: 20, tool: "blade" });
    blade.drag([44, 48], []);
    expect(blade.batches).toEqual([[{ name: "blade", args: { frame: 20, trackIds: ["V1"] } }]]);
  });
});

describe("gain drags", () => {
  // A1 is the only lane: y 24..72, gain lane 30..66, 0 dB at 37.2; y 48 is −18 dB.
  it("dragging the gain line of a clip without keyframes sets its static gain", () => {
    const h = harness("A1: a0-50");
    h.drag([50, 37], [[60, 48]]);
    expect(h.batches).toEqual([[{ name: "set_clip_gain", args: { clipId: "a", gainDb: -18 } }]]);
    expect(h.session.doc.clipById("a")!.gainDb).toBe(-18);
    h.expectOneUndoStep();
  });

  it("the same drag with Alt records a ride", () => {
    const h = harness("A1: a0-50");
    h.drag(
      [50, 37],
      [
        [60, 48],
        [70, 48],
      ],
      { alt: true },
    );
    const points = [
      { offset: 25, value: expect.closeTo(0.333, 3) },
      { offset: 30, value: -18 },
      { offset: 35, value: -18 },
    ];
    expect(h.batches).toEqual([[{ name: "write_automation", args: { clipId: "a", channel: "gainDb", points, tolerance: 0.5 } }]]);
    expect(h.session.doc.clipById("a")!.keyframes?.gainDb?.length).toBeGreaterThan(0);
    h.expectOneUndoStep();
  });

  it("on a clip with keyframes the line records a ride; a keyframe moves in value only", () => {
    const line = harness("A1: a0-50", { keyframes: { a: [key("k", 10, 0)] } });
    line.drag([60, 37], [[80, 48]]);
    expect(line.batches[0][0].name).toBe("write_automation");

    const dot = harness("A1: a0-50", { keyframes: { a: [key("k", 10, 0)] } });
    dot.drag([21, 38], [[60, 48]]);
    expect(dot.batches).toEqual([[{ name: "move_keyframe", args: { clipId: "a", channel: "gainDb", keyframeId: "k", value: -18 } }]]);
    expect(dot.session.doc.clipById("a")!.keyframes?.gainDb).toEqual([key("k", 10, -18)]);
    dot.expectOneUndoStep();
  });

  it("a gain press without movement selects the clip alone", () => {
    const h = harness("A1: a0-50 b50-100", { selection: { clipIds: ["b"], editPoints: [] } });
    h.drag([50, 37], []);
    expect(h.selection()).toEqual({ clipIds: ["a"], editPoints: [] });
    expect(h.batches).toEqual([]);
  });
});

describe("presses on empty lanes, the marquee and read-only", () => {
  it("a lane press selects the gap under it; a marquee selects what it touches on its lanes", () => {
    const h = harness("V1: A0-50 B100-150; A1: a0-50 b100-150");
    h.drag([150, 48], []);
    expect(h.selection()).toEqual({ clipIds: [], editPoints: [], gap: { trackId: "V1", start: 50, end: 100 } });
    // From frame 75 on V1 to frame 110 in A1's upper rows: B and b.
    h.drag([150, 60], [[220, 80]]);
    expect(h.selection()).toEqual({ clipIds: ["B", "b"], editPoints: [] });
    expect(h.g.marquee()).toBeNull();
  });

  it("the marquee rectangle is ordered whichever way it is dragged", () => {
    const h = harness("V1: A0-50 B100-150");
    h.g.pointerDown(380, 60, { alt: false, shift: false, ctrlMeta: false });
    h.g.pointerMove(200, 30, { alt: false, shift: false, ctrlMeta: false });
    expect(h.g.marquee()).toEqual({ f0: 100, f1: 190, y0: 30, y1: 60 });
  });

  it("read-only: a body press selects, an edge its edit point, a marker scrubs; nothing is changed", () => {
    const h = harness("V1: A0-50 B50-100", { readOnly: true, markers: [80] });
    h.drag([50, 48], [[150, 48]]);
    expect(h.selection()).toEqual({ clipIds: ["A"], editPoints: [] });
    h.drag([99, 48], [[150, 48]]);
    expect(h.selection()).toEqual({ clipIds: [], editPoints: [{ trackId: "V1", frame: 50 }] });
    h.drag([161, 5], [[170, 5]]);
    expect(h.scrubs).toEqual([81, 85]);
    expect(h.batches).toEqual([]);
    expect(h.g.cursorAt(50, 48)).toBe("default");
  });

  it.each([
    ["select", 50, 48, "grab"],
    ["select", 99, 48, "col-resize"],
    ["trim", 50, 48, "ew-resize"],
    ["trim", 1, 48, "col-resize"],
    ["blade", 50, 48, "blade"],
    ["blade", 80, 4, "grab"],
    ["select", 300, 48, "default"],
  ] as const)("cursor with the %s tool at (%s, %s): %s", (tool, x, y, cursor) => {
    const h = harness("V1: A0-50", { tool, markers: [40] });
    expect(h.g.cursorAt(x, y)).toBe(cursor);
  });
});
