import { describe, expect, it } from "vitest";
import { IDENTITY_TRANSFORM, type Clip, type SequenceDoc } from "../model";
import { expectOpCase, type OpCase } from "./testing/opCase";

const op = (name: string, args: object) => ({ name, args });
const V = "V1: A0-10; A1: a0-10; L!: B0-10";

interface AttrCase extends OpCase {
  /** The fields of clip A afterwards. */
  expectA?: Partial<Clip>;
}

function check(c: AttrCase) {
  const run = expectOpCase(c);
  if (c.expectA) expect(run.doc.clipById("A")).toMatchObject(c.expectA);
}

const graded = (doc: SequenceDoc) => {
  doc.clipById("A")!.color = { exposure: 1, contrast: 2, saturation: 1, temperature: 0, tint: 0 };
};
const transformed = (doc: SequenceDoc) => {
  doc.clipById("A")!.transform = { ...IDENTITY_TRANSFORM, scaleX: 3 };
};

describe("clip attributes: values out of range are clamped", () => {
  const cases: AttrCase[] = [
    {
      name: "grade {exposure 0} on an ungraded clip stays null",
      doc: V,
      ops: op("set_clip_color", { clipId: "A", grade: { exposure: 0 } }),
      changed: ["A"],
      expectA: { color: null },
    },
    {
      name: "grade {exposure 9} stores exposure 4",
      doc: V,
      ops: op("set_clip_color", { clipId: "A", grade: { exposure: 9 } }),
      expectA: { color: { exposure: 4, contrast: 1, saturation: 1, temperature: 0, tint: 0 } },
    },
    {
      name: "grade fields merge into the existing grade",
      doc: V,
      setup: graded,
      ops: op("set_clip_color", { clipId: "A", grade: { tint: -500 } }),
      expectA: { color: { exposure: 1, contrast: 2, saturation: 1, temperature: 0, tint: -100 } },
    },
    { name: "grade null clears", doc: V, setup: graded, ops: op("set_clip_color", { clipId: "A", grade: null }), expectA: { color: null } },
    {
      name: "a grade merged back to neutral is stored as null",
      doc: V,
      setup: graded,
      ops: op("set_clip_color", { clipId: "A", grade: { exposure: 0, contrast: 1 } }),
      expectA: { color: null },
    },
    { name: "opacity 1.5 stores 1", doc: V, ops: op("set_clip_opacity", { clipId: "A", opacity: 1.5 }), expectA: { opacity: 1 } },
    { name: "opacity −2 stores 0", doc: V, ops: op("set_clip_opacity", { clipId: "A", opacity: -2 }), expectA: { opacity: 0 } },
    { name: "opacity 0.25 is kept", doc: V, ops: op("set_clip_opacity", { clipId: "A", opacity: 0.25 }), expectA: { opacity: 0.25 } },
    {
      name: "transform {scaleX 1} on an untransformed clip stays null",
      doc: V,
      ops: op("set_clip_transform", { clipId: "A", transform: { scaleX: 1 } }),
      expectA: { transform: null },
    },
    {
      name: "transform {positionX 0.5} stores a full transform",
      doc: V,
      ops: op("set_clip_transform", { clipId: "A", transform: { positionX: 0.5 } }),
      expectA: { transform: { ...IDENTITY_TRANSFORM, positionX: 0.5 } },
    },
    {
      name: "transform fields merge, clamped",
      doc: V,
      setup: transformed,
      ops: op("set_clip_transform", { clipId: "A", transform: { rotation: 9999, fit: "crop" } }),
      expectA: { transform: { ...IDENTITY_TRANSFORM, scaleX: 3, rotation: 3600, fit: "crop" } },
    },
    {
      name: "transform null resets",
      doc: V,
      setup: transformed,
      ops: op("set_clip_transform", { clipId: "A", transform: null }),
      expectA: { transform: null },
    },
  ];
  it.each(cases)("$name", check);

  it("gain is clamped to −96..12", () => {
    for (const [given, stored] of [
      [20, 12],
      [-200, -96],
      [-6.5, -6.5],
    ]) {
      const run = expectOpCase({ name: "", doc: V, ops: op("set_clip_gain", { clipId: "a", gainDb: given }) });
      expect(run.doc.clipById("a")!.gainDb).toBe(stored);
    }
  });
});

describe("clip attributes: structural problems are refused", () => {
  const cases: OpCase[] = [
    {
      name: "opacity of an audio clip",
      doc: V,
      ops: op("set_clip_opacity", { clipId: "a", opacity: 1 }),
      fail: ["TRACK_KIND_MISMATCH", "opacity applies to video clips"],
    },
    {
      name: "grade of an audio clip",
      doc: V,
      ops: op("set_clip_color", { clipId: "a", grade: null }),
      fail: ["TRACK_KIND_MISMATCH", "color applies to video clips"],
    },
    {
      name: "transform of an audio clip",
      doc: V,
      ops: op("set_clip_transform", { clipId: "a", transform: null }),
      fail: ["TRACK_KIND_MISMATCH", "geometry applies to video clips"],
    },
    {
      name: "gain of a video clip",
      doc: V,
      ops: op("set_clip_gain", { clipId: "A", gainDb: 0 }),
      fail: ["TRACK_KIND_MISMATCH", "gain applies to audio clips"],
    },
    {
      name: "missing clip",
      doc: V,
      ops: op("set_clip_opacity", { clipId: "Z", opacity: 1 }),
      fail: ["NOT_FOUND", "clip Z does not exist"],
    },
    {
      name: "clip on a locked track",
      doc: V,
      ops: op("set_clip_color", { clipId: "B", grade: { exposure: 1 } }),
      fail: ["LOCKED_TRACK", "track L is locked"],
    },
  ];
  it.each(cases)("$name", (c) => {
    expectOpCase(c);
  });
});
