import { describe, expect, it } from "vitest";
import type { Marker, SequenceDoc } from "../model";
import { expectOpCase, type OpCase } from "./testing/opCase";

const op = (name: string, args: object = {}) => ({ name, args });
const DOC = "V1: A0-100";
const MARKERS: Marker[] = [
  { id: "m1", frame: 40, label: "Beat", color: "#FF4D4F" },
  { id: "m2", frame: 10, label: "", color: "#ffc53d" },
];
const withMarkers = (doc: SequenceDoc) => {
  doc.markers = MARKERS.map((m) => ({ ...m }));
};

interface MarkCase extends OpCase {
  marks?: { inFrame: number | null; outFrame: number | null };
  markers?: Marker[];
}

function check(c: MarkCase) {
  const run = expectOpCase(c);
  if (c.marks) expect(run.doc.marks).toEqual(c.marks);
  if (c.markers) expect(run.doc.markers).toEqual(c.markers);
}

describe("set_marks", () => {
  const marks = (inFrame: number | null, outFrame: number | null) => op("set_marks", { inFrame, outFrame });
  const cases: MarkCase[] = [
    { name: "in after out", doc: DOC, ops: marks(50, 10), fail: ["BAD_ARGS", "mark in (50) is after mark out (10)"] },
    { name: "equal marks mark one frame", doc: DOC, ops: marks(10, 10), changed: [], marks: { inFrame: 10, outFrame: 10 } },
    { name: "both null clear both", doc: DOC, ops: [marks(5, 20), marks(null, null)], marks: { inFrame: null, outFrame: null } },
    { name: "one side only", doc: DOC, ops: [marks(5, 20), marks(null, 30)], marks: { inFrame: null, outFrame: 30 } },
  ];
  it.each(cases)("$name", check);
});

describe("markers", () => {
  const cases: MarkCase[] = [
    {
      name: "add with defaults",
      doc: DOC,
      ops: op("add_marker", { frame: 12 }),
      changed: ["na"],
      markers: [{ id: "na", frame: 12, label: "", color: "#FFC53D" }],
    },
    {
      name: "add with label and colour",
      doc: DOC,
      ops: op("add_marker", { frame: 0, label: "Cue", color: "#00ff00" }),
      markers: [{ id: "na", frame: 0, label: "Cue", color: "#00ff00" }],
    },
    { name: "remove", doc: DOC, setup: withMarkers, ops: op("remove_marker", { markerId: "m1" }), changed: ["m1"], markers: [MARKERS[1]] },
    {
      name: "remove a missing marker",
      doc: DOC,
      setup: withMarkers,
      ops: op("remove_marker", { markerId: "zz" }),
      fail: ["NOT_FOUND", "marker zz does not exist"],
    },
    {
      name: "move",
      doc: DOC,
      setup: withMarkers,
      ops: op("move_marker", { markerId: "m2", frame: 500 }),
      changed: ["m2"],
      markers: [MARKERS[0], { ...MARKERS[1], frame: 500 }],
    },
    {
      name: "move a missing marker",
      doc: DOC,
      ops: op("move_marker", { markerId: "zz", frame: 1 }),
      fail: ["NOT_FOUND", "marker zz does not exist"],
    },
    {
      name: "update the label only",
      doc: DOC,
      setup: withMarkers,
      ops: op("update_marker", { markerId: "m1", label: "" }),
      markers: [{ ...MARKERS[0], label: "" }, MARKERS[1]],
    },
    {
      name: "update the colour only",
      doc: DOC,
      setup: withMarkers,
      ops: op("update_marker", { markerId: "m1", color: "#36CFC9" }),
      markers: [{ ...MARKERS[0], color: "#36CFC9" }, MARKERS[1]],
    },
    {
      name: "update a missing marker",
      doc: DOC,
      ops: op("update_marker", { markerId: "zz", label: "x" }),
      fail: ["NOT_FOUND", "marker zz does not exist"],
    },
    {
      name: "clear removes all, ids in list order",
      doc: DOC,
      setup: withMarkers,
      ops: op("clear_markers"),
      changed: ["m1", "m2"],
      markers: [],
    },
    { name: "clear without markers", doc: DOC, ops: op("clear_markers"), fail: ["NOT_FOUND", "the sequence has no markers"] },
    {
      name: "markers stay when clips ripple",
      doc: DOC,
      setup: withMarkers,
      ops: op("delete_clips", { clipIds: ["A"], ripple: true }),
      markers: MARKERS,
    },
  ];
  it.each(cases)("$name", check);
});

// Marker colours end up as fills in the timeline canvas and as CSS in the
// panels, so only #RRGGBB is ever stored.
describe("marker colours are validated where they are set", () => {
  const bad = ["red", "#FFF", "#FFC53D80", "FFC53D", "#GGGGGG", "", "#FFC53D; background:url(x)", "url(javascript:alert(1))", "#FFC53D\n"];
  it.each(bad)("%j is refused by add_marker and update_marker", (color) => {
    const message = `marker color must be #RRGGBB, got ${JSON.stringify(color)}`;
    check({ name: "", doc: DOC, ops: op("add_marker", { frame: 1, color }), fail: ["BAD_ARGS", message] });
    check({
      name: "",
      doc: DOC,
      setup: withMarkers,
      ops: op("update_marker", { markerId: "m1", label: "x", color }),
      fail: ["BAD_ARGS", message],
    });
  });
});
