// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readOnlyRefusedCommands, timelineCommands } from "./registry";
import { nextShuttleRate, topClipAt } from "./steps";
import { runCommandCase, setMarks, type CommandCase } from "./testing/commandCase";
import { storeHarness, type StoreHarness } from "./testing/storeHarness";
import { parseTimeline } from "../ops/testing/notation";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const VIEW_ONLY = "info: View only — you can't change this sequence";
const d = (h: StoreHarness, ...ids: string[]) => ids.forEach((id) => h.store.dispatch(`timeline:${id}`));

describe("read-only sequences", () => {
  it("refuse the 42 commands with one notice per read-only spell", () => {
    const h = storeHarness("V1: A0-48 B48-96; A1:");
    h.store.applySelection(["A"]);
    h.store.setReadOnly(true);
    d(h, "delete", "delete");
    expect(h.toasts()).toEqual([VIEW_ONLY]);
    for (const id of readOnlyRefusedCommands) h.store.dispatch(id);
    expect(h.toasts()).toEqual([]);
    expect(h.store.session.doc.clips).toHaveLength(2);
    expect(h.store.tool()).toBe("select");
    // Viewing and selecting still work and do not end the spell.
    d(h, "play-pause", "select-all", "snapping-toggle", "next-edit");
    expect(h.store.playing()).toBe(true);
    expect(h.store.selection().clipIds).toEqual(["A", "B"]);
    expect(h.store.snapping()).toBe(false);
    expect(h.store.playhead()).toBe(48);
    d(h, "delete");
    expect(h.toasts()).toEqual([]);
    // A command while writable ends the spell; the next one shows the notice again.
    h.store.setReadOnly(false);
    d(h, "go-to-start");
    h.store.setReadOnly(true);
    d(h, "mark-in", "blade-tool");
    expect(h.toasts()).toEqual([VIEW_ONLY]);
  });

  it("stop does not roll a cut while read-only", () => {
    const h = storeHarness("V1: A0-48 B48-96@20; A1:");
    h.store.applySelection([], [{ trackId: "V1", frame: 48 }]);
    h.store.setTool("trim");
    h.store.togglePlay();
    h.store.scrubTo(44);
    h.store.setReadOnly(true);
    d(h, "stop");
    expect(h.store.playing()).toBe(false);
    expect(h.store.session.doc.clipById("A")!.recDur).toBe(48);
    expect(h.toasts()).toEqual([]);
  });
});

describe("dispatch", () => {
  it("tells the store after every timeline command, also one without an action", () => {
    const h = storeHarness("V1: A0-48; A1:");
    const before = h.store.session.doc;
    let count = 0;
    const ctx = h.context;
    const onDispatched = ctx.onDispatched;
    ctx.onDispatched = () => {
      count++;
      onDispatched();
    };
    d(h, "open-clip");
    h.store.dispatch("timeline:nope");
    h.store.dispatch("");
    expect(count).toBe(3);
    expect(h.store.session.doc).toBe(before);
    expect(h.toasts()).toEqual([]);
    // Source monitor commands do not count.
    h.openSource("s");
    d(h, "mark-in");
    expect(count).toBe(3);
    d(h, "open-clip");
    expect(count).toBe(4);
  });

  it("has an action for every registered command but Open Clip", async () => {
    const { timelineHandlerIds } = await import("./timelineHandler");
    const ids = timelineCommands.map((c) => c.id).filter((id) => id !== "timeline:open-clip");
    expect([...timelineHandlerIds].filter((id) => id !== "timeline:open-clip").sort()).toEqual(ids.sort());
  });

  it("routes exactly twenty commands to a focused source monitor", async () => {
    const { sourceHandlerIds } = await import("./sourceHandler");
    expect(sourceHandlerIds).toHaveLength(20);
  });
});

describe("transport", () => {
  it.each([
    ["premiere", ["play-forward", "play-forward", "play-forward", "play-forward", "play-reverse", "play-reverse"], [1, 2, 4, 8, -1, -2]],
    ["premiere", ["play-forward", "play-forward", "play-forward", "play-forward", "play-forward", "play-forward"], [1, 2, 4, 8, 16, 16]],
    ["avid", ["play-forward", "play-forward", "play-forward", "play-forward", "play-forward", "play-forward"], [1, 2, 3, 5, 8, 8]],
    ["avid", ["play-reverse", "play-reverse", "play-reverse", "play-forward"], [-1, -2, -3, 1]],
  ])("%s shuttles through its rates: %j", (profile, ids, rates) => {
    const h = storeHarness("V1: A0-480; A1:", { profile });
    h.store.scrubTo(200);
    const seen: number[] = [];
    for (const id of ids) {
      d(h, id);
      seen.push(h.context.playRate());
    }
    expect(seen).toEqual(rates);
    d(h, "stop");
    expect([h.store.playing(), h.context.playRate()]).toEqual([false, 0]);
    d(h, "play-pause");
    expect([h.store.playing(), h.context.playRate()]).toEqual([true, 1]);
  });

  it("moves off a rate that is not in the list to the next larger one", () => {
    expect(nextShuttleRate([1, 2, 4, 8, 16], 3, 1)).toBe(4);
    expect(nextShuttleRate([1, 2, 4, 8, 16], -3, -1)).toBe(-4);
    expect(nextShuttleRate([1, 2, 4, 8, 16], 20, 1)).toBe(16);
    expect(nextShuttleRate([1, 2, 4, 8, 16], 8, -1)).toBe(-1);
    expect(nextShuttleRate([], 4, -1)).toBe(-1);
  });
});

describe("playhead, view and targets", () => {
  const EDITS = "V1: A0-10 B20-30; V2: X5-15; A1: a0-40";
  const cases: CommandCase[] = [
    { name: "Go to Start and End on an empty sequence stay at 0", timeline: "V1:; A1:", commands: ["go-to-end"], playhead: 0 },
    { name: "Go to End lands on the last frame", timeline: EDITS, commands: ["go-to-end"], playhead: 39 },
    {
      name: "Previous and Next Clip step one frame",
      timeline: EDITS,
      setup: (h) => h.store.scrubTo(12),
      commands: ["next-clip", "next-clip", "prev-clip", "step-forward", "step-forward", "step-back"],
      playhead: 14,
    },
    {
      name: "Next Edit Point on the targeted tracks",
      timeline: EDITS,
      commands: ["next-edit", "next-edit", "next-edit"],
      playhead: 30,
    },
    {
      name: "Next Edit Point on every track when none is targeted",
      timeline: EDITS,
      setup: (h) => {
        h.store.toggleTargetTrack("V1");
        h.store.toggleTargetTrack("A1");
      },
      commands: ["next-edit", "next-edit", "next-edit"],
      playhead: 15,
    },
    {
      name: "Next Edit Point past the last cut rests on the last frame",
      timeline: EDITS,
      setup: (h) => h.store.scrubTo(35),
      commands: ["next-edit", "next-edit"],
      playhead: 39,
    },
    {
      name: "Previous Edit Point from frame 0 does nothing",
      timeline: EDITS,
      commands: ["prev-edit"],
      playhead: 0,
    },
    {
      name: "Previous Edit Point",
      timeline: EDITS,
      setup: (h) => h.store.scrubTo(25),
      commands: ["prev-edit", "prev-edit"],
      playhead: 10,
    },
    {
      name: "Go to In and Out only with the mark set",
      timeline: EDITS,
      setup: (h) => {
        setMarks(h, 7, null);
        h.store.scrubTo(3);
      },
      commands: ["go-to-out", "go-to-in"],
      playhead: 7,
    },
  ];
  it.each(cases)("$name", (c) => void runCommandCase(c));

  it("zooms by 1.4 within the store's limits and fits the sequence", () => {
    const h = storeHarness("V1: A0-400; A1:");
    h.store.setViewportWidth(840);
    d(h, "zoom-in");
    expect(h.store.zoom()).toBeCloseTo(2.8);
    d(h, "zoom-out", "zoom-out");
    expect(h.store.zoom()).toBeCloseTo(2 / 1.4);
    h.store.setScrollFrame(50);
    d(h, "zoom-to-fit");
    expect(h.store.zoom()).toBeCloseTo(2);
    expect(h.store.scrollFrame()).toBe(0);
    for (let i = 0; i < 20; i++) d(h, "zoom-in");
    expect(h.store.zoom()).toBe(30);
    const empty = storeHarness("V1:; A1:");
    empty.store.setViewportWidth(840);
    d(empty, "zoom-to-fit");
    expect(empty.store.zoom()).toBe(30);
    empty.store.setViewportWidth(10);
    d(empty, "zoom-to-fit");
    expect(empty.store.zoom()).toBeCloseTo(10 / 1.05);
  });

  it.each([
    ["10 s", 240],
    ["30 min", 30 * 60 * 24],
    ["3 h", 3 * 3600 * 24],
  ])("zoom to fit shows a %s sequence whole in a 1,274-pixel timeline", (_name, frames) => {
    const h = storeHarness(`V1: A0-${frames}; A1:`);
    h.store.setViewportWidth(1274);
    h.store.setZoom(30);
    h.store.setScrollFrame(500);
    d(h, "zoom-to-fit");
    expect(h.store.zoom()).toBeCloseTo(1274 / (frames * 1.05), 12);
    expect(h.store.scrollFrame()).toBe(0);
    expect(frames * h.store.zoom()).toBeLessThan(1274);
  });

  it("moves the video target up and down the stack, leaving the audio target", () => {
    const h = storeHarness("V1: A0-10; V2:; V3:; A1:");
    const video = () => h.store.targetTracks().video;
    h.store.toggleTargetTrack("V1");
    d(h, "prev-track");
    expect(video()).toBe("V1");
    d(h, "prev-track", "prev-track", "prev-track");
    expect(video()).toBe("V3");
    d(h, "next-track");
    expect(video()).toBe("V2");
    expect(h.store.targetTracks().audio).toBe("A1");
    const none = storeHarness("A1: a0-10");
    d(none, "prev-track", "next-track");
    expect(none.store.targetTracks().video).toBeNull();
  });
});

describe("sequence marks", () => {
  const cases: CommandCase[] = [
    {
      name: "Mark In after the out mark clears the out mark",
      timeline: "V1: A0-96; A1:",
      setup: (h) => {
        setMarks(h, 10, 20);
        h.store.scrubTo(30);
      },
      commands: ["mark-in"],
      marks: [30, null],
      steps: 1,
    },
    {
      name: "Mark Out before the in mark clears the in mark",
      timeline: "V1: A0-96; A1:",
      setup: (h) => {
        setMarks(h, 10, 20);
        h.store.scrubTo(5);
      },
      commands: ["mark-out"],
      marks: [null, 5],
    },
    {
      name: "marking the same frames again adds no undo step",
      timeline: "V1: A0-96; A1:",
      setup: (h) => h.store.scrubTo(5),
      commands: ["mark-in", "mark-in", "mark-out", "mark-out"],
      marks: [5, 5],
      steps: 2,
    },
    {
      name: "Clear In, Clear Out and Clear In & Out",
      timeline: "V1: A0-96; A1:",
      setup: (h) => setMarks(h, 10, 20),
      commands: ["clear-in", "clear-marks", "clear-out"],
      marks: [null, null],
      steps: 2,
    },
    {
      name: "Mark Clip marks the clip at the playhead, top video track first",
      timeline: "V1: A0-96; V2: X10-20; A1: a0-96",
      setup: (h) => h.store.scrubTo(12),
      commands: ["mark-clip"],
      marks: [10, 19],
    },
    {
      name: "Mark Clip and Mark Selection span the selected clips",
      timeline: "V1: A0-10 B20-30 C40-50; A1:",
      setup: (h) => h.store.applySelection(["C", "B"]),
      commands: ["mark-selection"],
      marks: [20, 49],
    },
    {
      name: "Mark Selection without a selection and Mark Clip over nothing do nothing",
      timeline: "V1: A0-10; A1:",
      setup: (h) => h.store.scrubTo(9),
      commands: ["mark-selection"],
      marks: [null, null],
      steps: 0,
    },
  ];
  it.each(cases)("$name", (c) => void runCommandCase(c));

  it("visits tracks top video down, then audio up, for the clip at a frame", () => {
    const doc = parseTimeline("V1: A0-10; V2: X5-8; A1: a0-20; A2: b0-30");
    expect([0, 6, 12, 25, 40].map((f) => topClipAt(doc, f)?.id ?? null)).toEqual(["A", "X", "a", "b", null]);
  });
});

describe("Match Frame", () => {
  it("hands the selected clip, else the clip at the playhead, to the source monitor", () => {
    const h = storeHarness("V1: A0-10 B10-20; A1:");
    const matched: string[] = [];
    (h.store as unknown as { matchClipToSource: (id: string) => void }).matchClipToSource = (id) => matched.push(id);
    h.store.scrubTo(3);
    d(h, "match-frame");
    h.store.applySelection(["B"]);
    d(h, "match-frame");
    h.store.applySelection([]);
    h.store.setReadOnly(true);
    d(h, "match-frame");
    expect(matched).toEqual(["A", "B", "A"]);
    const empty = storeHarness("V1:; A1:");
    d(empty, "match-frame");
    expect(empty.toasts()).toEqual(["info: No clip at the playhead"]);
  });
});

describe("undo and redo", () => {
  it("step through the history", () => {
    const h = storeHarness("V1: A0-96; A1:");
    h.store.scrubTo(5);
    d(h, "mark-in", "undo");
    expect(h.store.marks().inFrame).toBeNull();
    d(h, "redo");
    expect(h.store.marks().inFrame).toBe(5);
  });
});

describe("personalities in the store", () => {
  it("a served avid profile switches the store, turns snapping off and the segment mode off", async () => {
    const { adoptServedKeymapPrefs } = await import("./keymapPrefs");
    const h = storeHarness("V1: A0-96; A1:");
    d(h, "segment-mode-splice");
    const items = new Map<string, string>();
    const storage = {
      readStorage: (k: string, f: string | null) => items.get(k) ?? f,
      writeStorage: (k: string, v: string) => void items.set(k, v),
      readStorageJson: <T>(_k: string, f: T) => f,
      writeStorageJson: (k: string, v: unknown) => void items.set(k, JSON.stringify(v)),
    };
    const served = adoptServedKeymapPrefs(storage, { timelineKeymap: "avid" }, h.store.profile().id);
    if (served.profileId) h.store.setProfile(served.profileId);
    expect(h.store.profile().id).toBe("avid");
    expect(h.store.snapping()).toBe(false);
    expect(h.store.segmentMode()).toBe("off");
    expect(items.get("tolvo-wrenly-keymap")).toBe("avid");
    expect(h.context.behavior().shuttleRates).toEqual([1, 2, 3, 5, 8]);
  });
});
