// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runCommandCase, setMarks, type CommandCase } from "./testing/commandCase";
import { storeHarness } from "./testing/storeHarness";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const AV = "V1: A0-48 B48-96; A1: a0-48 b48-96";
const NO_TARGETS = "info: No target tracks — click a track's header strip to target it";
const noTargets = (h: Parameters<NonNullable<CommandCase["setup"]>>[0]) => {
  h.store.toggleTargetTrack("V1");
  h.store.toggleTargetTrack("A1");
};

describe("ranges and the editor clipboard", () => {
  const cases: CommandCase[] = [
    {
      name: "lift leaves a gap on the targeted tracks",
      timeline: AV,
      setup: (h) => setMarks(h, 40, 59),
      commands: ["lift-range"],
      after: "V1: A0-40 B60-96@12; A1: a0-40 b60-96@12",
      marks: [40, 59],
      steps: 1,
    },
    {
      name: "extract closes the gap, clears the marks and parks on the old in mark",
      timeline: AV,
      setup: (h) => {
        setMarks(h, 40, 59);
        h.store.toggleTargetTrack("A1");
        h.store.scrubTo(80);
      },
      commands: ["extract-range"],
      after: "V1: A0-40 B40-76@12; A1: a0-48 b48-96",
      marks: [null, null],
      playhead: 40,
      steps: 1,
    },
    {
      name: "lift without both marks does nothing",
      timeline: AV,
      setup: (h) => setMarks(h, 40, null),
      commands: ["lift-range", "extract-range"],
    },
    {
      name: "lift without targets says so",
      timeline: AV,
      setup: (h) => {
        setMarks(h, 40, 59);
        noTargets(h);
      },
      commands: ["lift-range"],
      toasts: [NO_TARGETS],
    },
    {
      name: "copy a marked range, then paste it at the playhead; the clipboard stays",
      timeline: "V1: A0-48; A1:",
      setup: (h) => setMarks(h, 10, 19),
      commands: ["copy-range", "go-to-end", "paste", "paste"],
      after: "V1: A0-47 nc47-57@10 nb57-67@10 na67-68@47; A1:",
      check: (h) => expect(h.store.clipboard()?.lengthFrames).toBe(10),
    },
    {
      name: "cut of selected clips leaves a gap and clears the selection",
      timeline: AV,
      setup: (h) => h.store.applySelection(["B"]),
      commands: ["cut-range"],
      after: "V1: A0-48; A1: a0-48 b48-96",
      selection: { clipIds: [], editPoints: [] },
      check: (h) => expect(h.store.clipboard()?.clips.map((c) => c.recDur)).toEqual([48]),
    },
    {
      name: "cut of a marked range removes and closes it",
      timeline: AV,
      setup: (h) => setMarks(h, 40, 59),
      commands: ["cut-range"],
      after: "V1: A0-40 B40-76@12; A1: a0-40 b40-76@12",
      marks: [null, null],
      playhead: 40,
      check: (h) => expect(h.store.clipboard()?.lengthFrames).toBe(20),
    },
    {
      name: "copy with nothing to copy, paste with nothing copied",
      timeline: AV,
      commands: ["copy-range", "cut-range", "paste"],
      toasts: [
        "info: Select clips or set in/out marks on the timeline first (I / O)",
        "info: Select clips or set in/out marks on the timeline first (I / O)",
        "info: Nothing to paste — cut or copy a marked range first",
      ],
    },
    {
      name: "copy of a range empty on the targeted tracks shows the capture's message",
      timeline: "V1: A0-10; A1:",
      setup: (h) => setMarks(h, 20, 29),
      commands: ["copy-range"],
      toasts: ["error: nothing to copy — the marked range is empty on the targeted tracks"],
    },
    {
      name: "copy of a range without targets says so",
      timeline: AV,
      setup: (h) => {
        setMarks(h, 20, 29);
        noTargets(h);
      },
      commands: ["copy-range"],
      toasts: [NO_TARGETS],
    },
  ];
  it.each(cases)("$name", (c) => void runCommandCase(c));
});

describe("deleting and closing gaps", () => {
  const GAP = "V1: A0-20 B30-50; A1:";
  const cases: CommandCase[] = [
    {
      name: "Delete leaves a gap in premiere",
      timeline: AV,
      setup: (h) => h.store.applySelection(["A"]),
      commands: ["delete"],
      after: "V1: B48-96; A1: a0-48 b48-96",
    },
    {
      name: "Delete ripples in finalcut",
      timeline: "V1: A0-48 B48-96; A1:",
      profile: "finalcut",
      setup: (h) => h.store.applySelection(["A"]),
      commands: ["delete"],
      after: "V1: B0-48; A1:",
    },
    {
      name: "Delete ripples in splice segment mode",
      timeline: "V1: A0-48 B48-96; A1:",
      profile: "avid",
      setup: (h) => h.store.applySelection(["A"]),
      commands: ["segment-mode-splice", "delete-keyframe"],
      after: "V1: B0-48; A1:",
    },
    {
      name: "Ripple Delete closes the gap in any profile",
      timeline: "V1:; A1: a0-48 b48-96",
      setup: (h) => h.store.applySelection(["a"]),
      commands: ["ripple-delete"],
      after: "V1:; A1: b0-48",
    },
    {
      name: "Delete with a gap selected closes it",
      timeline: GAP,
      setup: (h) => h.context.setSelection({ clipIds: ["A"], editPoints: [], gap: { trackId: "V1", start: 20, end: 30 } }),
      commands: ["delete"],
      after: "V1: A0-20 B20-40; A1:",
      selection: { clipIds: [], editPoints: [] },
    },
    {
      name: "Delete with nothing selected closes a marked empty range and clears the marks",
      timeline: GAP,
      setup: (h) => setMarks(h, 22, 27),
      commands: ["delete"],
      after: "V1: A0-20 B24-44; A1:",
      marks: [null, null],
      playhead: 22,
    },
    {
      name: "Delete with nothing selected and a clip in the marked range does nothing",
      timeline: GAP,
      setup: (h) => setMarks(h, 15, 27),
      commands: ["delete", "ripple-delete", "nudge-left"],
      marks: [15, 27],
    },
    {
      name: "Close Gap with marks over a clip says there is nothing to close",
      timeline: GAP,
      setup: (h) => setMarks(h, 15, 27),
      commands: ["close-gap"],
      toasts: ["info: Nothing to close — select a gap, or mark an empty range with I and O"],
    },
    {
      name: "Close Gap closes a selected gap",
      timeline: GAP,
      setup: (h) => h.context.setSelection({ clipIds: [], editPoints: [], gap: { trackId: "V1", start: 20, end: 30 } }),
      commands: ["close-gap"],
      after: "V1: A0-20 B20-40; A1:",
    },
    {
      name: "Ripple Delete does not close a selected gap",
      timeline: GAP,
      setup: (h) => h.context.setSelection({ clipIds: [], editPoints: [], gap: { trackId: "V1", start: 20, end: 30 } }),
      commands: ["ripple-delete"],
    },
    {
      name: "a ripple that would break sync fails quietly",
      timeline: AV,
      setup: (h) => h.store.applySelection(["A"]),
      commands: ["ripple-delete"],
    },
    {
      name: "a refused delete stays quiet",
      timeline: "V1!: A0-20; A1:",
      setup: (h) => h.store.applySelection(["A"]),
      commands: ["delete", "ripple-delete", "nudge-right", "ripple-trim-end", "blade"],
    },
  ];
  it.each(cases)("$name", (c) => void runCommandCase(c));
});

describe("selection, nudging, trimming and cutting", () => {
  const cases: CommandCase[] = [
    {
      name: "Select All takes every clip, locked tracks included; Deselect and Close Editor clear it",
      timeline: "V1: A0-10; A1!: a0-10",
      commands: ["select-all"],
      selection: { clipIds: ["A", "a"], editPoints: [] },
    },
    {
      name: "Deselect All",
      timeline: AV,
      setup: (h) => h.store.applySelection(["A"], [{ trackId: "V1", frame: 48 }]),
      commands: ["deselect"],
      selection: { clipIds: [], editPoints: [] },
    },
    {
      name: "Close Editor on the timeline clears the selection",
      timeline: AV,
      setup: (h) => h.store.applySelection(["A"]),
      commands: ["close-popup"],
      selection: { clipIds: [], editPoints: [] },
    },
    {
      name: "nudges move the selected clips a frame per press",
      timeline: "V1: A0-10 B20-30; A1:",
      setup: (h) => h.store.applySelection(["B"]),
      commands: ["nudge-right", "nudge-right", "nudge-left", "nudge-right"],
      after: "V1: A0-10 B22-32; A1:",
      steps: 4,
    },
    {
      name: "a nudge before frame 0 fails quietly",
      timeline: "V1: A0-10; A1:",
      setup: (h) => h.store.applySelection(["A"]),
      commands: ["nudge-left"],
    },
    {
      name: "Ripple Trim Start trims the first selected clip's head to the playhead",
      timeline: "V1: A0-48 B48-96 C96-100; A1:",
      setup: (h) => {
        h.store.applySelection(["B", "A"]);
        h.store.scrubTo(60);
      },
      commands: ["ripple-trim-start"],
      after: "V1: A0-48 B48-84@12 C84-88; A1:",
    },
    {
      name: "Ripple Trim End trims the tail to the playhead",
      timeline: "V1: A0-48 B48-96 C96-100; A1:",
      setup: (h) => {
        h.store.applySelection(["B"]);
        h.store.scrubTo(80);
      },
      commands: ["ripple-trim-end"],
      after: "V1: A0-48 B48-80 C80-84; A1:",
    },
    {
      name: "Ripple Trim without a selected clip does nothing",
      timeline: AV,
      setup: (h) => h.store.scrubTo(20),
      commands: ["ripple-trim-start", "ripple-trim-end", "link-toggle"],
    },
    {
      name: "Blade cuts every unlocked track at the playhead",
      timeline: "V1: A0-48; V2!: X0-48; A1: a0-48",
      setup: (h) => h.store.scrubTo(20),
      commands: ["blade"],
      after: "V1: A0-20 na20-48@20; V2!: X0-48; A1: a0-20 nb20-48@20",
    },
    {
      name: "Blade cuts only the tracks of the selected clips",
      timeline: "V1: A0-48; A1: a0-48",
      setup: (h) => {
        h.store.applySelection(["a"]);
        h.store.scrubTo(20);
      },
      commands: ["blade"],
      after: "V1: A0-48; A1: a0-20 na20-48@20",
    },
    {
      name: "Extend Edit rolls the selected cut to the playhead and keeps it selected",
      timeline: "V1: A0-48 B48-96@20; A1:",
      setup: (h) => {
        h.store.applySelection([], [{ trackId: "V1", frame: 48 }]);
        h.store.scrubTo(40);
      },
      commands: ["extend-edit"],
      after: "V1: A0-40 B40-96@12; A1:",
      selection: { clipIds: [], editPoints: [{ trackId: "V1", frame: 40 }] },
    },
    {
      name: "Extend Edit without handles shows the operation's message",
      timeline: "V1: A0-48 B48-96; A1:",
      setup: (h) => {
        h.store.applySelection([], [{ trackId: "V1", frame: 48 }]);
        h.store.scrubTo(40);
      },
      commands: ["extend-edit"],
      toasts: ["error: incoming clip B has insufficient head handle for -8"],
    },
    {
      name: "Extend Edit without an edit point says so",
      timeline: AV,
      commands: ["extend-edit"],
      toasts: ["info: Select an edit point first — click a cut with the selection tool"],
    },
    {
      name: "Stop with the trim tool rolls the selected cut to where playback stopped",
      timeline: "V1: A0-48 B48-96@20; A1:",
      setup: (h) => {
        h.store.applySelection([], [{ trackId: "V1", frame: 48 }]);
        h.store.setTool("trim");
        h.store.togglePlay();
        h.store.scrubTo(44);
      },
      commands: ["stop", "stop"],
      after: "V1: A0-44 B44-96@16; A1:",
      selection: { clipIds: [], editPoints: [{ trackId: "V1", frame: 44 }] },
      check: (h) => expect(h.store.playing()).toBe(false),
    },
    {
      name: "Stop while paused does nothing",
      timeline: "V1: A0-48 B48-96@20; A1:",
      setup: (h) => {
        h.store.applySelection([], [{ trackId: "V1", frame: 48 }]);
        h.store.setTool("trim");
        h.store.scrubTo(44);
      },
      commands: ["stop"],
    },
    {
      name: "Link / Unlink links the selection, then dissolves the group",
      timeline: AV,
      setup: (h) => h.store.applySelection(["A", "a"]),
      commands: ["link-toggle"],
      after: "V1: A0-48~na B48-96; A1: a0-48~na b48-96",
    },
    {
      name: "Link / Unlink on a linked clip unlinks its group",
      timeline: "V1: A0-48~g; A1: a0-48~g",
      setup: (h) => h.store.applySelection(["a"]),
      commands: ["link-toggle"],
      after: "V1: A0-48; A1: a0-48",
    },
  ];
  it.each(cases)("$name", (c) => void runCommandCase(c));
});

describe("tools and modes", () => {
  it("toggles tools, segment modes and snapping", () => {
    const h = storeHarness(AV);
    const d = (id: string) => h.store.dispatch(`timeline:${id}`);
    const seen: string[] = [];
    for (const id of ["blade-tool", "blade-tool", "trim-tool", "position-tool", "position-tool", "trim-tool", "select-tool"]) {
      d(id);
      seen.push(h.store.tool());
    }
    expect(seen).toEqual(["blade", "select", "trim", "position", "select", "trim", "select"]);
    const modes: string[] = [];
    for (const id of ["segment-mode-splice", "segment-mode-lift", "segment-mode-lift", "segment-mode-splice", "segment-mode-splice"]) {
      d(id);
      modes.push(h.store.segmentMode());
    }
    expect(modes).toEqual(["splice", "overwrite", "off", "splice", "off"]);
    d("segment-mode-lift");
    expect(h.context.behavior().dragDropMode).toBe("overwrite");
    expect(h.store.snapping()).toBe(true);
    d("snapping-toggle");
    expect(h.store.snapping()).toBe(false);
    d("snapping-toggle");
    expect(h.store.snapping()).toBe(true);
  });
});
