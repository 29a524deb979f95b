import { describe, expect, it } from "vitest";
import type { Interp, Keyframe, KeyframeChannel, SequenceDoc } from "../model";
import { expectOpCase, type OpCase } from "./testing/opCase";

const op = (name: string, args: object) => ({ name, args });
const DOC = "V1: A0-100; A1: a0-100; L!: B0-100";

const key = (id: string, offset: number, value: number, interp: Interp = "linear"): Keyframe => ({
  id,
  offset,
  value,
  interp,
  bezier: null,
});

/** Puts keyframes on clip A (or the clip named) before the batch. */
function keyed(channels: Partial<Record<KeyframeChannel, Keyframe[]>>, clipId = "A") {
  return (doc: SequenceDoc) => {
    doc.clipById(clipId)!.keyframes = channels;
  };
}

/** The channel of the clip as [id, offset, value, interp] rows. */
function rows(doc: SequenceDoc, channel: KeyframeChannel, clipId = "A") {
  return doc.clipById(clipId)!.keyframes?.[channel]?.map((k) => [k.id, k.offset, k.value, k.interp]);
}

interface KeyCase extends OpCase {
  channel?: KeyframeChannel;
  clip?: string;
  /** Rows of the channel afterwards; undefined when the channel is gone. */
  rows?: (string | number)[][] | undefined;
  /** The clip's whole keyframes field is null afterwards. */
  none?: boolean;
}

function check(c: KeyCase) {
  const run = expectOpCase(c);
  if (!run.result.ok) return;
  if ("rows" in c) expect(rows(run.doc, c.channel ?? "opacity", c.clip)).toEqual(c.rows);
  if (c.none) expect(run.doc.clipById(c.clip ?? "A")!.keyframes).toBeNull();
}

describe("set_keyframe", () => {
  const set = (args: object) => op("set_keyframe", { clipId: "A", channel: "opacity", ...args });
  const cases: KeyCase[] = [
    { name: "value 3 on opacity stores 1", doc: DOC, ops: set({ offset: 5, value: 3 }), changed: ["A"], rows: [["na", 5, 1, "linear"]] },
    {
      name: "twice at one offset keeps the first id and the second value",
      doc: DOC,
      ops: [set({ offset: 5, value: 0.2 }), set({ offset: 5, value: 0.6 })],
      rows: [["na", 5, 0.6, "linear"]],
    },
    {
      name: "interp omitted keeps the existing keyframe's",
      doc: DOC,
      setup: keyed({ opacity: [key("k", 5, 0.5, "ease-in")] }),
      ops: set({ offset: 5, value: 0.1 }),
      rows: [["k", 5, 0.1, "ease-in"]],
    },
    {
      name: "sorted in among others, negative offsets allowed",
      doc: DOC,
      setup: keyed({ opacity: [key("k", 0, 0), key("j", 30, 1)] }),
      ops: set({ offset: -4, value: 0.5, interp: "hold" }),
      rows: [
        ["na", -4, 0.5, "hold"],
        ["k", 0, 0, "linear"],
        ["j", 30, 1, "linear"],
      ],
    },
    {
      name: "gainDb of an audio clip, clamped",
      doc: DOC,
      ops: op("set_keyframe", { clipId: "a", channel: "gainDb", offset: 0, value: 40 }),
      channel: "gainDb",
      clip: "a",
      rows: [["na", 0, 12, "linear"]],
    },
    {
      name: "gainDb of a video clip",
      doc: DOC,
      ops: op("set_keyframe", { clipId: "A", channel: "gainDb", offset: 0, value: 0 }),
      fail: ["TRACK_KIND_MISMATCH", "Level is a audio channel; clip A is video"],
    },
    {
      name: "rotation of an audio clip",
      doc: DOC,
      ops: op("set_keyframe", { clipId: "a", channel: "rotation", offset: 0, value: 0 }),
      fail: ["TRACK_KIND_MISMATCH", "Rotation is a video channel; clip a is audio"],
    },
    { name: "infinite value", doc: DOC, ops: set({ offset: 0, value: Infinity }), fail: ["BAD_ARGS", "value must be a finite number"] },
    {
      name: "missing clip",
      doc: DOC,
      ops: op("set_keyframe", { clipId: "Z", channel: "opacity", offset: 0, value: 0 }),
      fail: ["NOT_FOUND", "clip Z does not exist"],
    },
    {
      name: "locked track",
      doc: DOC,
      ops: op("set_keyframe", { clipId: "B", channel: "opacity", offset: 0, value: 0 }),
      fail: ["LOCKED_TRACK", "track L is locked"],
    },
  ];
  it.each(cases)("$name", check);

  it("bezier handles are normalised, and dropped for other interpolations", () => {
    const run = expectOpCase({
      name: "",
      doc: DOC,
      ops: [
        set({ offset: 0, value: 0, interp: "bezier", bezier: { x1: 2, y1: 5, x2: -1, y2: 0 } }),
        set({ offset: 10, value: 0, interp: "bezier" }),
        set({ offset: 20, value: 0, interp: "linear", bezier: { x1: 0.3, y1: 0, x2: 0.6, y2: 1 } }),
      ],
    });
    expect(run.doc.clipById("A")!.keyframes!.opacity!.map((k) => k.bezier)).toEqual([
      { x1: 1, y1: 5, x2: 0, y2: 0 },
      { x1: 0, y1: 0, x2: 1, y2: 1 },
      null,
    ]);
  });
});

describe("write_automation", () => {
  const write = (points: [number, number][], more: object = {}) =>
    op("write_automation", { clipId: "a", channel: "gainDb", points: points.map(([offset, value]) => ({ offset, value })), ...more });
  const ramp = (from: number, to: number, v0: number, v1: number) =>
    Array.from({ length: to - from + 1 }, (_, i): [number, number] => [from + i, v0 + ((v1 - v0) * i) / (to - from)]);
  const level = (keys: Keyframe[]) => keyed({ gainDb: keys }, "a");
  const cases: KeyCase[] = [
    {
      name: "a ride over 10..20 keeps keys outside, adds guards at 9 and 21 on the old curve, replaces inside",
      doc: DOC,
      setup: level([key("k0", 0, 0), key("k15", 15, 5), key("k30", 30, -30)]),
      ops: write([
        [10, -6],
        [20, -6],
        [15, -6],
      ]),
      channel: "gainDb",
      clip: "a",
      rows: [
        ["k0", 0, 0, "linear"],
        ["na", 9, 3, "linear"],
        ["nc", 10, -6, "linear"],
        ["nd", 20, -6, "linear"],
        ["nb", 21, -9, "linear"],
        ["k30", 30, -30, "linear"],
      ],
    },
    {
      name: "no guards on a channel without keyframes",
      doc: DOC,
      ops: write([
        [10, -6],
        [20, -3],
      ]),
      channel: "gainDb",
      clip: "a",
      rows: [
        ["na", 10, -6, "linear"],
        ["nb", 20, -3, "linear"],
      ],
    },
    {
      name: "a straight ramp of 50 points stores two keyframes",
      doc: DOC,
      ops: write(ramp(0, 49, -20, 4)),
      channel: "gainDb",
      clip: "a",
      rows: [
        ["na", 0, -20, "linear"],
        ["nb", 49, 4, "linear"],
      ],
    },
    {
      name: "a single point stores one keyframe",
      doc: DOC,
      ops: write([[7, -3]]),
      channel: "gainDb",
      clip: "a",
      rows: [["na", 7, -3, "linear"]],
    },
    {
      name: "a written key on an old key's offset keeps its id; no guard beyond the old curve",
      doc: DOC,
      setup: level([key("k5", 5, 0), key("k10", 10, 0)]),
      ops: write([
        [5, -1],
        [10, -12],
      ]),
      channel: "gainDb",
      clip: "a",
      rows: [
        ["k5", 5, -1, "linear"],
        ["k10", 10, -12, "linear"],
      ],
    },
    {
      name: "points sharing an offset give one keyframe, the last value",
      doc: DOC,
      ops: write([
        [3, -1],
        [3, -2],
        [3, -9],
      ]),
      channel: "gainDb",
      clip: "a",
      rows: [["na", 3, -9, "linear"]],
    },
    {
      name: "values are clamped",
      doc: DOC,
      ops: write([
        [0, 50],
        [1, -500],
      ]),
      channel: "gainDb",
      clip: "a",
      rows: [
        ["na", 0, 12, "linear"],
        ["nb", 1, -96, "linear"],
      ],
    },
    {
      name: "a tolerance keeps a small bump",
      doc: DOC,
      ops: write(
        [
          [0, 0],
          [5, -0.5],
          [10, 0],
        ],
        { tolerance: 0.1 },
      ),
      channel: "gainDb",
      clip: "a",
      rows: [
        ["na", 0, 0, "linear"],
        ["nb", 5, -0.5, "linear"],
        ["nc", 10, 0, "linear"],
      ],
    },
    {
      name: "a non-finite point",
      doc: DOC,
      ops: write([
        [0, 0],
        [1, -Infinity],
      ]),
      fail: ["BAD_ARGS", "every automation point needs a finite value"],
    },
    {
      name: "a video channel on an audio clip",
      doc: DOC,
      ops: write([[0, 0]], { channel: "opacity" }),
      fail: ["TRACK_KIND_MISMATCH", "Opacity is a video channel; clip a is audio"],
    },
  ];
  it.each(cases)("$name", check);
});

describe("remove, move, interpolation and clear", () => {
  const two = keyed({ opacity: [key("k", 0, 0), key("j", 30, 1)] });
  const both = keyed({ opacity: [key("k", 0, 0)], scaleX: [key("s", 0, 2)] });
  const k = (name: string, args: object) => op(name, { clipId: "A", channel: "opacity", keyframeId: "k", ...args });
  const cases: KeyCase[] = [
    { name: "remove one of two", doc: DOC, setup: two, ops: k("remove_keyframe", {}), changed: ["A"], rows: [["j", 30, 1, "linear"]] },
    { name: "remove a channel's only keyframe removes the channel", doc: DOC, setup: both, ops: k("remove_keyframe", {}), rows: undefined },
    {
      name: "remove the clip's only keyframe leaves null",
      doc: DOC,
      setup: keyed({ opacity: [key("k", 0, 0)] }),
      ops: k("remove_keyframe", {}),
      none: true,
    },
    {
      name: "remove a keyframe of another channel",
      doc: DOC,
      setup: both,
      ops: k("remove_keyframe", { keyframeId: "s" }),
      fail: ["NOT_FOUND", "keyframe s is not on opacity"],
    },
    {
      name: "move onto another keyframe replaces it",
      doc: DOC,
      setup: two,
      ops: k("move_keyframe", { offset: 30 }),
      rows: [["k", 30, 0, "linear"]],
    },
    {
      name: "move past another re-sorts; value clamped",
      doc: DOC,
      setup: two,
      ops: k("move_keyframe", { offset: 40, value: -3 }),
      rows: [
        ["j", 30, 1, "linear"],
        ["k", 40, 0, "linear"],
      ],
    },
    {
      name: "move with neither offset nor value still reports the clip",
      doc: DOC,
      setup: two,
      ops: k("move_keyframe", {}),
      changed: ["A"],
      rows: [
        ["k", 0, 0, "linear"],
        ["j", 30, 1, "linear"],
      ],
    },
    {
      name: "move with an infinite value",
      doc: DOC,
      setup: two,
      ops: k("move_keyframe", { value: Infinity }),
      fail: ["BAD_ARGS", "value must be a finite number"],
    },
    {
      name: "move a missing keyframe",
      doc: DOC,
      setup: two,
      ops: k("move_keyframe", { keyframeId: "q", offset: 1 }),
      fail: ["NOT_FOUND", "keyframe q is not on opacity"],
    },
    {
      name: "interpolation is set",
      doc: DOC,
      setup: two,
      ops: k("set_keyframe_interpolation", { interp: "ease-out" }),
      rows: [
        ["k", 0, 0, "ease-out"],
        ["j", 30, 1, "linear"],
      ],
    },
    {
      name: "interpolation on a channel without keyframes",
      doc: DOC,
      ops: k("set_keyframe_interpolation", { interp: "hold" }),
      fail: ["NOT_FOUND", "keyframe k is not on opacity"],
    },
    {
      name: "clear one channel",
      doc: DOC,
      setup: both,
      ops: op("clear_keyframes", { clipId: "A", channel: "scaleX" }),
      changed: ["A"],
      rows: [["k", 0, 0, "linear"]],
    },
    { name: "clear all channels", doc: DOC, setup: both, ops: op("clear_keyframes", { clipId: "A" }), none: true },
    {
      name: "clear a clip without keyframes changes nothing",
      doc: DOC,
      ops: op("clear_keyframes", { clipId: "A" }),
      changed: [],
      none: true,
    },
    { name: "clear on a locked track", doc: DOC, ops: op("clear_keyframes", { clipId: "B" }), fail: ["LOCKED_TRACK", "track L is locked"] },
    { name: "clear a missing clip", doc: DOC, ops: op("clear_keyframes", { clipId: "Z" }), fail: ["NOT_FOUND", "clip Z does not exist"] },
  ];
  it.each(cases)("$name", check);

  it("bezier interpolation takes given handles, else the keyframe's own; others drop them", () => {
    const own = keyed({ opacity: [{ ...key("k", 0, 0, "bezier"), bezier: { x1: 0.2, y1: 0.1, x2: 0.7, y2: 0.9 } }] });
    const run = expectOpCase({
      name: "",
      doc: DOC,
      setup: own,
      ops: k("set_keyframe_interpolation", { interp: "bezier", bezier: null }),
    });
    expect(run.doc.clipById("A")!.keyframes!.opacity![0].bezier).toEqual({ x1: 0.2, y1: 0.1, x2: 0.7, y2: 0.9 });
    const given = expectOpCase({
      name: "",
      doc: DOC,
      setup: own,
      ops: k("set_keyframe_interpolation", { interp: "bezier", bezier: { x1: 9, y1: 0, x2: 0.5, y2: 1 } }),
    });
    expect(given.doc.clipById("A")!.keyframes!.opacity![0].bezier).toEqual({ x1: 1, y1: 0, x2: 0.5, y2: 1 });
    const hold = expectOpCase({ name: "", doc: DOC, setup: own, ops: k("set_keyframe_interpolation", { interp: "hold" }) });
    expect(hold.doc.clipById("A")!.keyframes!.opacity![0].bezier).toBeNull();
  });
});
