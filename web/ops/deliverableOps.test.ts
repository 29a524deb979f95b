import { describe, expect, it } from "vitest";
import { IDENTITY_TRANSFORM, type Deliverable, type DeliverableAudio, type SequenceDoc } from "../model";
import { expectOpCase, type OpCase } from "./testing/opCase";

const op = (name: string, args: object) => ({ name, args });
const DOC = "V1: A0-10; A1: a0-10; L!: B0-10";

function deliverable(id: string, more: Partial<Deliverable> = {}): Deliverable {
  return {
    id,
    name: id,
    kind: "video",
    audio: null,
    width: 1080,
    height: 1080,
    fit: "letterbox",
    bitrate: null,
    overrides: {},
    opacityOverrides: {},
    ...more,
  };
}

const SQUARE = deliverable("sq", {
  name: "Square",
  overrides: { A: { ...IDENTITY_TRANSFORM, scaleX: 2 } },
  opacityOverrides: { A: 0.5 },
});
const MIX = deliverable("mix", {
  name: "Mix",
  kind: "audio",
  audio: { format: "wav", sampleRate: 44100, channels: 1, bitDepth: 24 },
  width: 1920,
  height: 1080,
});
const withDeliverables = (doc: SequenceDoc) => {
  doc.deliverables = [structuredClone(SQUARE), structuredClone(MIX)];
};

interface DeliverableCase extends OpCase {
  /** Fields of the deliverable with this id afterwards: [id, fields]. */
  stored?: [string, Partial<Deliverable>];
}

function check(c: DeliverableCase) {
  const run = expectOpCase({ setup: withDeliverables, ...c });
  if (c.stored) {
    const d = run.doc.deliverables.find((x) => x.id === c.stored![0]);
    expect(d).toBeDefined();
    expect(d).toMatchObject(c.stored[1]);
  }
  return run;
}

const WAV: DeliverableAudio = { format: "wav", sampleRate: 48000, channels: 2, bitDepth: 24 };

describe("add, rename, remove and duplicate", () => {
  const add = (args: object) => op("add_deliverable", args);
  const cases: DeliverableCase[] = [
    {
      name: "a trimmed name, letterbox and no bitrate",
      doc: DOC,
      ops: add({ name: "  Vertical \t", width: 1080, height: 1920 }),
      changed: ["na"],
      stored: [
        "na",
        {
          name: "Vertical",
          kind: "video",
          audio: null,
          width: 1080,
          height: 1920,
          fit: "letterbox",
          bitrate: null,
          overrides: {},
          opacityOverrides: {},
        },
      ],
    },
    {
      name: "with fit crop and a bitrate",
      doc: DOC,
      ops: add({ name: "Web", width: 1280, height: 720, fit: "crop", bitrate: 5000000 }),
      stored: ["na", { fit: "crop", bitrate: 5000000 }],
    },
    {
      name: "audio without a format: WAV 48 kHz stereo 24 bit at the sequence's size",
      doc: DOC,
      ops: add({ name: "Stems", kind: "audio", width: 640, height: 480 }),
      stored: ["na", { kind: "audio", audio: WAV, width: 1920, height: 1080 }],
    },
    {
      name: "audio m4a is 16 bit",
      doc: DOC,
      ops: add({ name: "Review", kind: "audio", audio: { format: "m4a", bitDepth: 32 } }),
      stored: ["na", { audio: { ...WAV, format: "m4a", bitDepth: 16 } }],
    },
    { name: "no frame size", doc: DOC, ops: add({ name: "V" }), fail: ["BAD_ARGS", "width must be between 16 and 8192, got 0"] },
    {
      name: "odd width",
      doc: DOC,
      ops: add({ name: "V", width: 1081, height: 1920 }),
      fail: ["BAD_ARGS", "width must be even (H.264 cannot encode odd dimensions), got 1081"],
    },
    {
      name: "odd height after a good width",
      doc: DOC,
      ops: add({ name: "V", width: 1080, height: 1919 }),
      fail: ["BAD_ARGS", "height must be even (H.264 cannot encode odd dimensions), got 1919"],
    },
    {
      name: "bitrate too low",
      doc: DOC,
      ops: add({ name: "V", width: 1080, height: 1920, bitrate: 50000 }),
      fail: ["BAD_ARGS", "bitrate must be an integer between 100000 and 800000000, got 50000"],
    },
    {
      name: "blank name",
      doc: DOC,
      ops: add({ name: "   ", width: 1080, height: 1920 }),
      fail: ["BAD_ARGS", "a deliverable needs a name"],
    },
    {
      name: "audio while the sequence's own size fails the frame-size rule",
      doc: DOC,
      ops: [op("set_sequence_size", { width: 1081, height: 1080 }), add({ name: "Mix", kind: "audio" })],
      fail: ["BAD_ARGS", "width must be even (H.264 cannot encode odd dimensions), got 1081"],
    },
    {
      name: "rename, trimmed",
      doc: DOC,
      ops: op("rename_deliverable", { deliverableId: "sq", name: " Social " }),
      changed: ["sq"],
      stored: ["sq", { name: "Social" }],
    },
    {
      name: "rename to blank",
      doc: DOC,
      ops: op("rename_deliverable", { deliverableId: "sq", name: "" }),
      fail: ["BAD_ARGS", "a deliverable needs a name"],
    },
    {
      name: "rename a missing one",
      doc: DOC,
      ops: op("rename_deliverable", { deliverableId: "zz", name: "x" }),
      fail: ["NOT_FOUND", "deliverable zz does not exist"],
    },
    {
      name: "remove a missing one",
      doc: DOC,
      ops: op("remove_deliverable", { deliverableId: "zz" }),
      fail: ["NOT_FOUND", "deliverable zz does not exist"],
    },
    {
      name: "duplicate without a name copies every override",
      doc: DOC,
      ops: op("duplicate_deliverable", { deliverableId: "sq" }),
      changed: ["na"],
      stored: ["na", { name: "Square copy", width: 1080, overrides: SQUARE.overrides, opacityOverrides: { A: 0.5 } }],
    },
    {
      name: "duplicate with a blank name",
      doc: DOC,
      ops: op("duplicate_deliverable", { deliverableId: "mix", name: "  " }),
      stored: ["na", { name: "Mix copy", audio: MIX.audio! }],
    },
    {
      name: "duplicate with a name",
      doc: DOC,
      ops: op("duplicate_deliverable", { deliverableId: "sq", name: " B " }),
      stored: ["na", { name: "B" }],
    },
  ];
  it.each(cases)("$name", (c) => {
    check(c);
  });

  it("remove leaves the others and the cut", () => {
    const run = check({
      name: "",
      doc: DOC,
      ops: op("remove_deliverable", { deliverableId: "sq" }),
      changed: ["sq"],
      after: "V1: A0-10; A1: a0-10; L!: B0-10",
    });
    expect(run.doc.deliverables.map((d) => d.id)).toEqual(["mix"]);
  });

  it("a duplicate shares no record with its original", () => {
    const run = check({
      name: "",
      doc: DOC,
      ops: [
        op("duplicate_deliverable", { deliverableId: "sq" }),
        op("set_deliverable_override", { deliverableId: "na", clipId: "A", transform: { scaleX: 5 }, opacity: 0.1 }),
      ],
    });
    const [sq] = run.doc.deliverables;
    expect(sq.overrides.A.scaleX).toBe(2);
    expect(sq.opacityOverrides.A).toBe(0.5);
  });
});

describe("set_deliverable_format", () => {
  const fmt = (deliverableId: string, args: object) => op("set_deliverable_format", { deliverableId, ...args });
  const cases: DeliverableCase[] = [
    {
      name: "video: only a height keeps the width",
      doc: DOC,
      ops: fmt("sq", { height: 1350 }),
      changed: ["sq"],
      stored: ["sq", { width: 1080, height: 1350 }],
    },
    {
      name: "video: only a height, checked as a pair",
      doc: DOC,
      ops: fmt("sq", { height: 9000 }),
      fail: ["BAD_ARGS", "height must be between 16 and 8192, got 9000"],
    },
    {
      name: "video: fit and bitrate, then bitrate null",
      doc: DOC,
      ops: [fmt("sq", { fit: "crop", bitrate: 8000000 }), fmt("sq", { bitrate: null })],
      stored: ["sq", { fit: "crop", bitrate: null }],
    },
    {
      name: "video: a bad bitrate",
      doc: DOC,
      ops: fmt("sq", { bitrate: 900000000 }),
      fail: ["BAD_ARGS", "bitrate must be an integer between 100000 and 800000000, got 900000000"],
    },
    {
      name: "video: an audio patch",
      doc: DOC,
      ops: fmt("sq", { audio: { format: "wav" } }),
      fail: ["TRACK_KIND_MISMATCH", '"Square" is a video deliverable'],
    },
    {
      name: "video: audio null is refused too",
      doc: DOC,
      ops: fmt("sq", { audio: null }),
      fail: ["TRACK_KIND_MISMATCH", '"Square" is a video deliverable'],
    },
    {
      name: "audio: m4a keeps rate and channels at 16 bit",
      doc: DOC,
      ops: fmt("mix", { audio: { format: "m4a" } }),
      stored: ["mix", { audio: { format: "m4a", sampleRate: 44100, channels: 1, bitDepth: 16 } }],
    },
    {
      name: "audio: an unsupported sample rate falls back to 48000",
      doc: DOC,
      ops: fmt("mix", { audio: { sampleRate: 12345 } }),
      stored: ["mix", { audio: { format: "wav", sampleRate: 48000, channels: 1, bitDepth: 24 } }],
    },
    {
      name: "audio: fit is ignored, bitrate stored",
      doc: DOC,
      ops: fmt("mix", { fit: "crop", bitrate: 256000 }),
      stored: ["mix", { fit: "letterbox", bitrate: 256000 }],
    },
    {
      name: "audio: a width",
      doc: DOC,
      ops: fmt("mix", { width: 1280 }),
      fail: ["TRACK_KIND_MISMATCH", '"Mix" is an audio deliverable and has no frame size'],
    },
    { name: "missing", doc: DOC, ops: fmt("zz", {}), fail: ["NOT_FOUND", "deliverable zz does not exist"] },
  ];
  it.each(cases)("$name", (c) => {
    check(c);
  });
});

describe("overrides", () => {
  const ov = (args: object) => op("set_deliverable_override", { deliverableId: "sq", clipId: "A", ...args });
  const cases: DeliverableCase[] = [
    {
      name: "scaleX 2 stores a full transform with identity elsewhere, whatever the clip's own",
      doc: DOC,
      setup: (doc) => {
        withDeliverables(doc);
        doc.clipById("A")!.transform = { ...IDENTITY_TRANSFORM, rotation: 45 };
        doc.deliverables[0].overrides = {};
      },
      ops: ov({ transform: { scaleX: 2 } }),
      changed: ["sq", "A"],
      stored: ["sq", { overrides: { A: { ...IDENTITY_TRANSFORM, scaleX: 2 } } }],
    },
    {
      name: "transform fields are clamped",
      doc: DOC,
      ops: ov({ transform: { positionX: 99, cropLeft: 0.7, cropRight: 0.7 } }),
      stored: ["sq", { overrides: { A: { ...IDENTITY_TRANSFORM, positionX: 10, cropLeft: 0.4995, cropRight: 0.4995 } } }],
    },
    {
      name: "both null remove both",
      doc: DOC,
      ops: ov({ transform: null, opacity: null }),
      stored: ["sq", { overrides: {}, opacityOverrides: {} }],
    },
    {
      name: "omitted fields are left alone",
      doc: DOC,
      ops: ov({ opacity: 0 }),
      stored: ["sq", { overrides: SQUARE.overrides, opacityOverrides: { A: 0 } }],
    },
    {
      name: "a clip on a locked track",
      doc: DOC,
      ops: ov({ clipId: "B", opacity: 0.3 }),
      stored: ["sq", { opacityOverrides: { A: 0.5, B: 0.3 } }],
    },
    { name: "opacity 1.5", doc: DOC, ops: ov({ opacity: 1.5 }), fail: ["BAD_ARGS", "opacity must be between 0 and 1, got 1.5"] },
    { name: "opacity −0.1", doc: DOC, ops: ov({ opacity: -0.1 }), fail: ["BAD_ARGS", "opacity must be between 0 and 1, got -0.1"] },
    {
      name: "an audio deliverable",
      doc: DOC,
      ops: ov({ deliverableId: "mix", opacity: 1 }),
      fail: ["TRACK_KIND_MISMATCH", '"Mix" is an audio deliverable and renders no picture to frame'],
    },
    {
      name: "an audio clip",
      doc: DOC,
      ops: ov({ clipId: "a", opacity: 1 }),
      fail: ["TRACK_KIND_MISMATCH", "only video clips carry framing"],
    },
    { name: "a missing clip", doc: DOC, ops: ov({ clipId: "Z" }), fail: ["NOT_FOUND", "clip Z does not exist"] },
    { name: "a missing deliverable", doc: DOC, ops: ov({ deliverableId: "zz" }), fail: ["NOT_FOUND", "deliverable zz does not exist"] },
    {
      name: "clear drops both maps",
      doc: DOC,
      ops: op("clear_deliverable_overrides", { deliverableId: "sq" }),
      changed: ["sq"],
      stored: ["sq", { overrides: {}, opacityOverrides: {} }],
    },
    {
      name: "clear a missing one",
      doc: DOC,
      ops: op("clear_deliverable_overrides", { deliverableId: "zz" }),
      fail: ["NOT_FOUND", "deliverable zz does not exist"],
    },
  ];
  it.each(cases)("$name", (c) => {
    check(c);
  });
});
