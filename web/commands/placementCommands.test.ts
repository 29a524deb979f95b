// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runCommandCase, setMarks, type CommandCase } from "./testing/commandCase";
import { storeHarness } from "./testing/storeHarness";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const TWO = "V1: A0-48 B48-96; A1:";
const NOT_LOADED = "error: That media is not loaded";

describe("placing from the source", () => {
  const cases: CommandCase[] = [
    {
      name: "insert at the playhead with the whole source, linked audio on the audio target",
      timeline: TWO,
      setup: (h) => {
        h.openSource("s");
        h.store.scrubTo(48);
      },
      commands: ["insert-edit"],
      after: "V1: A0-48 nb48-148~na#s B148-196; A1: nc48-148~na#s",
      playhead: 148,
      steps: 1,
      check: (h) => {
        expect(h.store.focusedPanel()).toBe("timeline");
        expect(h.store.session.doc.clipById("nb")!.label).toBe("clip-s");
      },
    },
    {
      name: "overwrite from the source's marks at the sequence in mark",
      timeline: TWO,
      setup: (h) => {
        h.openSource("v");
        h.source.marks = { inFrame: 10, outFrame: 19 };
        setMarks(h, 40, null);
      },
      commands: ["overwrite-edit"],
      after: "V1: A0-40 na40-50@10#v B50-96@2; A1:",
      playhead: 50,
    },
    {
      name: "a marked source with both sequence marks keeps the source's length",
      timeline: TWO,
      setup: (h) => {
        h.openSource("v");
        h.source.marks = { inFrame: 0, outFrame: 9 };
        setMarks(h, 20, 79);
      },
      commands: ["overwrite-edit"],
      after: "V1: A0-20 nc20-30#v nb30-48@30 B48-96; A1:",
    },
    {
      name: "an unmarked source fills at most the marked sequence range",
      timeline: "V1: A0-10; A1:",
      setup: (h) => {
        h.openSource("v");
        setMarks(h, 20, 29);
      },
      commands: ["overwrite-edit"],
      after: "V1: A0-10 na20-30#v; A1:",
      playhead: 29,
    },
    {
      name: "only an out mark back-times the clip to end there",
      timeline: "V1: A0-10; A1:",
      setup: (h) => {
        h.openSource("v");
        h.source.marks = { inFrame: 0, outFrame: 4 };
        setMarks(h, null, 59);
      },
      commands: ["overwrite-edit"],
      after: "V1: A0-10 na55-60#v; A1:",
    },
    {
      name: "append takes the bin's asset to the end, ignoring marks and playhead",
      timeline: TWO,
      setup: (h) => {
        h.store.selectBinAsset("a");
        setMarks(h, 5, 9);
        h.store.scrubTo(3);
      },
      commands: ["append-at-end"],
      after: "V1: A0-48 B48-96; A1: na96-1536#a",
      playhead: 1535,
    },
    {
      name: "video-only media with only an audio target has nowhere to go",
      timeline: TWO,
      setup: (h) => {
        h.openSource("v");
        h.store.toggleTargetTrack("V1");
      },
      commands: ["insert-edit"],
      toasts: ["info: No target track — click a track's header strip to target it"],
    },
    {
      name: "nothing open and nothing selected in the bin",
      timeline: TWO,
      commands: ["insert-edit", "overwrite-edit", "append-at-end", "fit-to-fill"],
      toasts: Array(4).fill("info: Open a clip in the source monitor (or select one in the bin) first"),
    },
    {
      name: "media without a bin entry",
      timeline: TWO,
      setup: (h) => {
        h.world.resolver().entries.delete("s");
        h.openSource("s");
      },
      commands: ["overwrite-edit"],
      toasts: [NOT_LOADED],
    },
    {
      name: "a source in mark past the media's end is the resolver's error",
      timeline: TWO,
      setup: (h) => {
        h.openSource("s");
        h.source.marks = { inFrame: 150, outFrame: null };
      },
      commands: ["insert-edit"],
      toasts: ["error: the source in point is past the end of the media"],
    },
    {
      name: "back-timing longer than the room before the out mark",
      timeline: TWO,
      setup: (h) => {
        h.openSource("s");
        setMarks(h, null, 9);
      },
      commands: ["overwrite-edit"],
      toasts: ["error: the source is longer than the room before the out point"],
    },
  ];
  it.each(cases)("$name", (c) => void runCommandCase(c));
});

describe("placing twice in a row", () => {
  // Ten frames of the source each time; the second placement follows the first.
  const twice = (name: string, command: string, timeline: string, at: number, after: string, playhead: number): CommandCase => ({
    name,
    timeline,
    setup: (h) => {
      h.openSource("v");
      h.source.marks = { inFrame: 0, outFrame: 9 };
      h.store.scrubTo(at);
    },
    commands: [command, command],
    after,
    playhead,
  });
  const cases: CommandCase[] = [
    twice("insert at the sequence end", "insert-edit", "V1: A0-48; A1:", 48, "V1: A0-48 na48-58#v nb58-68#v; A1:", 67),
    twice("overwrite at the sequence end", "overwrite-edit", "V1: A0-48; A1:", 48, "V1: A0-48 na48-58#v nb58-68#v; A1:", 67),
    twice("insert mid-sequence", "insert-edit", TWO, 48, "V1: A0-48 na48-58#v nb58-68#v B68-116; A1:", 68),
    twice("overwrite mid-sequence", "overwrite-edit", TWO, 48, "V1: A0-48 na48-58#v nb58-68#v B68-96@20; A1:", 68),
  ];
  it.each(cases)("$name", (c) => void runCommandCase(c));
});

describe("fit to fill", () => {
  const cases: CommandCase[] = [
    {
      name: "retimes the marked source to land exactly in the marked range",
      timeline: "V1: A0-10; A1:",
      setup: (h) => {
        h.openSource("v");
        h.source.marks = { inFrame: 0, outFrame: 9 };
        setMarks(h, 20, 39);
      },
      commands: ["fit-to-fill"],
      after: "V1: A0-10 na20-40*1/2#v; A1:",
      playhead: 39,
      check: (h) => expect(h.store.focusedPanel()).toBe("timeline"),
    },
    {
      name: "needs a sequence out mark after the start",
      timeline: "V1: A0-10; A1:",
      setup: (h) => {
        h.openSource("v");
        setMarks(h, 20, null);
      },
      commands: ["fit-to-fill"],
      toasts: ["info: Mark a range on the sequence first — fit to fill needs a hole to fill"],
    },
    {
      name: "needs something in the source",
      timeline: "V1: A0-10; A1:",
      setup: (h) => {
        h.openSource("v");
        h.source.marks = { inFrame: 999, outFrame: 998 };
        setMarks(h, 0, 9);
      },
      commands: ["fit-to-fill"],
      toasts: ["info: Mark a range in the source first — fit to fill needs something to fit"],
    },
  ];
  it.each(cases)("$name", (c) => void runCommandCase(c));
});

describe("the source monitor's own commands", () => {
  it("marks the source without an undo step while it has the focus, and still places on the timeline", () => {
    const h = storeHarness(TWO);
    h.openSource("s");
    h.source.playhead = 10;
    h.store.dispatch("timeline:mark-in");
    h.source.playhead = 19;
    h.store.dispatch("timeline:mark-out");
    expect(h.source.marks).toEqual({ inFrame: 10, outFrame: 19 });
    expect(h.store.marks()).toEqual({ inFrame: null, outFrame: null });
    expect(h.undoDepth()).toBe(0);
    h.store.scrubTo(48);
    h.store.dispatch("timeline:insert-edit");
    expect(h.store.session.doc.clipAt("V1", 48)).toMatchObject({ mediaId: "s", recStart: 48, recDur: 10, srcIn: 10 });
    // Back on the timeline the same key marks the sequence.
    expect(h.store.focusedPanel()).toBe("timeline");
    h.store.dispatch("timeline:mark-in");
    expect(h.store.marks().inFrame).toBe(58);
  });

  it("marks the sequence when the source monitor has the focus but nothing open", () => {
    const h = storeHarness(TWO);
    h.store.setFocusedPanel("source");
    h.store.scrubTo(12);
    h.store.dispatch("timeline:mark-in");
    expect(h.store.marks().inFrame).toBe(12);
    expect(h.undoDepth()).toBe(1);
  });

  it("runs transport, marks and Close Editor on the source", () => {
    const h = storeHarness(TWO);
    h.openSource("s");
    const d = (id: string) => h.store.dispatch(`timeline:${id}`);
    d("go-to-end");
    expect(h.source.playhead).toBe(99);
    d("step-forward");
    expect(h.source.playhead).toBe(99);
    d("prev-clip");
    d("step-back");
    expect(h.source.playhead).toBe(97);
    d("mark-in");
    d("go-to-start");
    d("mark-out");
    expect(h.source.marks).toEqual({ inFrame: null, outFrame: 0 });
    d("go-to-out");
    d("next-clip");
    d("mark-in");
    d("clear-out");
    expect(h.source.marks).toEqual({ inFrame: 1, outFrame: null });
    d("go-to-in");
    expect(h.source.playhead).toBe(1);
    d("clear-marks");
    expect(h.source.marks).toEqual({ inFrame: null, outFrame: null });
    d("play-forward");
    d("play-forward");
    expect(h.source.playRate).toBe(2);
    d("play-reverse");
    expect(h.source.playRate).toBe(-1);
    d("stop");
    expect(h.source.playing).toBe(false);
    d("stop");
    expect(h.source.playing).toBe(false);
    d("play-pause");
    expect(h.source.playing).toBe(true);
    expect(h.store.playing()).toBe(false);
    d("close-popup");
    expect(h.source.assetId).toBeNull();
    expect(h.store.focusedPanel()).toBe("timeline");
    expect(h.toasts()).toEqual([]);
  });

  it("copies the source's marked range as a linked pair; cut removes nothing", () => {
    const h = storeHarness(TWO);
    h.openSource("s");
    h.source.marks = { inFrame: 10, outFrame: 29 };
    h.store.dispatch("timeline:cut-range");
    const clip = {
      mediaId: "s",
      offset: 0,
      recDur: 20,
      srcIn: 10,
      linkedGroupId: "source-av",
      gainDb: 0,
      opacity: 1,
      color: null,
      transform: null,
      keyframes: null,
      speed: null,
      label: "clip-s",
    };
    const s = h.store.pool.get("s")!;
    expect(h.store.clipboard()).toEqual({
      lengthFrames: 20,
      clips: [
        { ...clip, trackId: "V1", role: "video" },
        { ...clip, trackId: "A1", role: "audio" },
      ],
      refs: { s: { kind: "local", id: "s", info: s.info, ptsTable: null } },
    });
    expect(h.undoDepth()).toBe(0);
    // Pasted on the timeline it lands as a linked pair.
    h.store.setFocusedPanel("timeline");
    h.store.scrubTo(48);
    h.store.dispatch("timeline:paste");
    expect(h.store.session.doc.clipsOf("A1")).toHaveLength(1);
    expect(h.toasts()).toEqual([]);
  });

  it.each([
    ["an empty source range", { inFrame: 20, outFrame: 10 }, true, "info: The source range is empty"],
    ["no target", { inFrame: null, outFrame: null }, false, "info: No target track — click a track's header strip to target it"],
  ])("says so when copying %s", (_name, marks, targeted, toast) => {
    const h = storeHarness(TWO);
    h.openSource("s");
    h.source.marks = marks;
    if (!targeted) {
      h.store.toggleTargetTrack("V1");
      h.store.toggleTargetTrack("A1");
    }
    h.store.dispatch("timeline:copy-range");
    expect(h.store.clipboard()).toBeNull();
    expect(h.toasts()).toEqual([toast]);
  });
});
