import { describe, expect, test } from "vitest";
import { ZodError } from "zod";
import { WrenlyError } from "./errors";
import { deserializeSequence, migrateSequenceJson, serializeSequence } from "./sequenceJson";
import { clip, docOf, LOCAL_REF, SETTINGS, track, transition } from "./testing/fixtures";
import { makeRng } from "./testing/prng";
import { randomSequence } from "./testing/randomSequence";

/** A small valid document as stored JSON. */
function stored(): Record<string, any> {
  return JSON.parse(
    JSON.stringify({
      schemaVersion: 1,
      settings: SETTINGS,
      tracks: [track("V1"), track("A1", "audio")],
      clips: [clip("a", "V1", 0, 10), clip("b", "V1", 10, 10, { speed: { num: -2, den: 1 } })],
      transitions: [transition("t", "V1", 10)],
      markers: [{ id: "mk", frame: 3, label: "x", color: "#FFC53D" }],
      marks: { inFrame: 2, outFrame: 8 },
      media: { m: LOCAL_REF },
      deliverables: [],
    }),
  );
}

function issuesOf(value: unknown): { path: (string | number)[]; message: string }[] {
  try {
    deserializeSequence(value);
  } catch (e) {
    expect(e).toBeInstanceOf(ZodError);
    return (e as ZodError).issues.map((i) => ({ path: i.path, message: i.message }));
  }
  throw new Error("expected a validation error");
}

describe("migrateSequenceJson", () => {
  test.each([
    ["a non-object", 5, 5],
    ["null", null, null],
    ["deliveries becomes deliverables", { a: 1, deliveries: [1] }, { a: 1, deliverables: [1] }],
    ["both keys keep deliverables", { deliveries: [1], deliverables: [2] }, { deliveries: [1], deliverables: [2] }],
    ["deliveries that is not a list", { deliveries: "x" }, { deliveries: "x" }],
  ])("%s", (_n, value, expected) => {
    expect(migrateSequenceJson(value)).toEqual(expected);
  });

  test("the input is not changed", () => {
    const v = { deliveries: [] as unknown[] };
    migrateSequenceJson(v);
    expect(v).toEqual({ deliveries: [] });
  });
});

describe("deserializeSequence", () => {
  const deliverable = {
    id: "d",
    name: "Vertical",
    width: 1921,
    height: 1080,
    fit: "crop",
    bitrate: null,
    overrides: {},
    opacityOverrides: {},
  };

  test("an old document's deliveries are read as deliverables", () => {
    const v = stored();
    delete v.deliverables;
    v.deliveries = [deliverable];
    const doc = deserializeSequence(v);
    expect(doc.deliverables.map((d) => [d.id, d.kind, d.audio, d.width])).toEqual([["d", "video", null, 1921]]);
    expect(serializeSequence(doc)).not.toHaveProperty("deliveries");
  });

  test("a document with neither has no deliverables; with both, deliverables win", () => {
    const v = stored();
    delete v.deliverables;
    expect(deserializeSequence(v).deliverables).toEqual([]);
    v.deliverables = [];
    v.deliveries = [deliverable];
    expect(deserializeSequence(v).deliverables).toEqual([]);
  });

  test("defaults: clip transform, keyframes and speed; transition alignment and fade shape; marks", () => {
    const v = stored();
    delete v.clips[0].transform;
    delete v.clips[0].keyframes;
    delete v.clips[0].speed;
    delete v.transitions[0].alignment;
    delete v.transitions[0].fadeShape;
    delete v.marks;
    const doc = deserializeSequence(v);
    expect([doc.clips[0].transform, doc.clips[0].keyframes, doc.clips[0].speed]).toEqual([null, null, null]);
    expect([doc.transitions[0].alignment, doc.transitions[0].fadeShape]).toEqual(["center", "equal-power"]);
    expect(doc.marks).toEqual({ inFrame: null, outFrame: null });
    expect(serializeSequence(doc).marks).toEqual({ inFrame: null, outFrame: null });
  });

  test("speeds are read as stored", () => {
    const v = stored();
    v.clips[0].speed = { num: 2, den: 2 };
    const doc = deserializeSequence(v);
    expect(doc.clips[0].speed).toEqual({ num: 2, den: 2 });
    expect(doc.clips[1].speed).toEqual({ num: -2, den: 1 });
  });

  test("an empty keyframe channel reads as no channel", () => {
    const v = stored();
    v.clips[0].keyframes = { opacity: [] };
    v.clips[1].keyframes = { opacity: [], gainDb: [{ id: "k", offset: -2, value: 1, interp: "hold", bezier: null }] };
    const doc = deserializeSequence(v);
    expect(doc.clips[0].keyframes).toBeNull();
    expect(Object.keys(doc.clips[1].keyframes!)).toEqual(["gainDb"]);
  });

  test("an empty track list stays empty", () => {
    const v = stored();
    v.tracks = [];
    v.clips = [];
    v.transitions = [];
    expect(deserializeSequence(v).tracks).toEqual([]);
  });

  test("unknown keys disappear and are not written back", () => {
    const v = stored();
    v.extra = 1;
    v.clips[0].note = "x";
    v.settings.frameRate.fps = 24;
    v.media.m.path = "/secret";
    v.markers[0].z = null;
    const out = serializeSequence(deserializeSequence(v));
    const text = JSON.stringify(out);
    for (const key of ['"extra"', '"note"', '"fps"', '"path"', '"z"']) expect(text).not.toContain(key);
    delete v.extra;
    delete v.clips[0].note;
    delete v.settings.frameRate.fps;
    delete v.media.m.path;
    delete v.markers[0].z;
    expect(out).toEqual(v);
  });

  test("the document shares nothing with the value it was read from", () => {
    const v = stored();
    v.media.m.info = {
      durationSec: 1,
      hasVideo: false,
      hasAudio: true,
      width: 0,
      height: 0,
      frameRate: { num: 24, den: 1 },
      isVfr: false,
      nbFrames: null,
    };
    v.media.m.ptsTable = [0, 1];
    const doc = deserializeSequence(v);
    v.clips[0].recStart = 77;
    v.settings.frameRate.num = 1;
    v.media.m.info.durationSec = 9;
    v.media.m.ptsTable.push(2);
    v.tracks[0].name = "changed";
    expect(doc.clips[0].recStart).toBe(0);
    expect(doc.settings.frameRate.num).toBe(24);
    expect(doc.mediaRefs.get("m")!.info!.durationSec).toBe(1);
    expect(doc.mediaRefs.get("m")!.ptsTable).toEqual([0, 1]);
    expect(doc.tracks[0].name).toBe("V1");
  });

  test("reading builds the same document the constructor builds", () => {
    for (let seed = 1; seed <= 20; seed++) {
      const doc = randomSequence(makeRng(seed));
      const read = deserializeSequence(JSON.parse(JSON.stringify(serializeSequence(doc))), doc.newId);
      expect(read).toStrictEqual(doc);
    }
  });

  test("the id factory becomes the document's", () => {
    const factory = () => "fresh";
    expect(deserializeSequence(stored(), factory).newId).toBe(factory);
  });

  test("MediaInfo: nbFrames null passes, missing fails", () => {
    const v = stored();
    v.media.m.info = {
      durationSec: 1,
      hasVideo: true,
      hasAudio: false,
      width: 2,
      height: 2,
      frameRate: { num: 24, den: 1 },
      isVfr: false,
      nbFrames: null,
    };
    expect(deserializeSequence(v).mediaRefs.get("m")!.info!.nbFrames).toBeNull();
    delete v.media.m.info.nbFrames;
    expect(issuesOf(v)).toEqual([{ path: ["media", "m", "info", "nbFrames"], message: "Required" }]);
  });

  test.each<[string, (v: Record<string, any>) => void, { path: (string | number)[]; message: string }[]]>([
    [
      "speed numerator 0",
      (v) => (v.clips[0].speed = { num: 0, den: 1 }),
      [{ path: ["clips", 0, "speed", "num"], message: "speed numerator cannot be zero" }],
    ],
    ["no linkedGroupId", (v) => delete v.clips[1].linkedGroupId, [{ path: ["clips", 1, "linkedGroupId"], message: "Required" }]],
    [
      "durFrames 1",
      (v) => (v.transitions[0].durFrames = 1),
      [{ path: ["transitions", 0, "durFrames"], message: "Number must be greater than or equal to 2" }],
    ],
    ["recDur 0", (v) => (v.clips[0].recDur = 0), [{ path: ["clips", 0, "recDur"], message: "Number must be greater than 0" }]],
    [
      "bitrate 0",
      (v) => (v.deliverables = [{ ...deliverable, bitrate: 0 }]),
      [{ path: ["deliverables", 0, "bitrate"], message: "Number must be greater than 0" }],
    ],
    ["schema version 2", (v) => (v.schemaVersion = 2), [{ path: ["schemaVersion"], message: "Invalid literal value, expected 1" }]],
    ["NaN gain", (v) => (v.clips[0].gainDb = NaN), [{ path: ["clips", 0, "gainDb"], message: "Expected number, received nan" }]],
    [
      "opacity above 1",
      (v) => (v.clips[0].opacity = 1.5),
      [{ path: ["clips", 0, "opacity"], message: "Number must be less than or equal to 1" }],
    ],
    [
      "fractional recStart",
      (v) => (v.clips[0].recStart = 0.5),
      [{ path: ["clips", 0, "recStart"], message: "Expected integer, received float" }],
    ],
    ["empty clip id", (v) => (v.clips[0].id = ""), [{ path: ["clips", 0, "id"], message: "String must contain at least 1 character(s)" }]],
    [
      "unknown keyframe channel",
      (v) => (v.clips[0].keyframes = { blur: [] }),
      [{ path: ["clips", 0, "keyframes", "blur"], message: expect.stringContaining("Invalid enum value") as unknown as string }],
    ],
    [
      "several issues at once",
      (v) => {
        v.settings.width = 0;
        v.tracks[0].kind = "text";
      },
      [
        { path: ["settings", "width"], message: "Number must be greater than 0" },
        { path: ["tracks", 0, "kind"], message: "Invalid enum value. Expected 'video' | 'audio', received 'text'" },
      ],
    ],
  ])("validation: %s", (_n, mutate, issues) => {
    const v = stored();
    mutate(v);
    expect(issuesOf(v)).toEqual(issues);
  });

  test("the whole value must be an object", () => {
    expect(issuesOf(null)).toEqual([{ path: [], message: "Expected object, received null" }]);
    expect(issuesOf([])).toEqual([{ path: [], message: "Expected object, received array" }]);
  });

  test.each<[string, (v: Record<string, any>) => void, string]>([
    ["a clip on a missing track", (v) => (v.clips[0].trackId = "V9"), "clip a references missing track V9"],
    ["overlapping clips", (v) => (v.clips[1].recStart = 5), "clips a and b overlap on track V1"],
    ["a clip on unregistered media", (v) => (v.clips[1].mediaId = "zz"), "clip b references unregistered media zz"],
    ["a transition off its cut", (v) => (v.transitions[0].editFrame = 11), "transition t is not on a real edit point"],
    [
      "out-of-order keys",
      (v) =>
        (v.clips[0].keyframes = {
          opacity: [
            { id: "k", offset: 5, value: 0, interp: "linear", bezier: null },
            { id: "l", offset: 5, value: 0, interp: "linear", bezier: null },
          ],
        }),
      "clip a has out-of-order or duplicate opacity keyframes at offset 5",
    ],
    [
      "a media id dropped as __proto__",
      (v) => {
        v.media = JSON.parse('{"__proto__": {"kind": "local", "id": "x"}}');
        v.clips.forEach((c: any) => (c.mediaId = "__proto__"));
      },
      "clip a references unregistered media __proto__",
    ],
  ])("invariants: %s", (_n, mutate, message) => {
    const v = stored();
    mutate(v);
    expect(() => deserializeSequence(v)).toThrowError(new WrenlyError("INVARIANT", message));
  });
});

describe("serializeSequence", () => {
  test("key order of the top level and of clips", () => {
    const out = serializeSequence(docOf([clip("a", "V1", 0, 10)]));
    expect(Object.keys(out)).toEqual([
      "schemaVersion",
      "settings",
      "tracks",
      "clips",
      "transitions",
      "markers",
      "marks",
      "media",
      "deliverables",
    ]);
    expect(Object.keys(out.clips[0])).toEqual([
      "id",
      "trackId",
      "mediaId",
      "role",
      "recStart",
      "recDur",
      "srcIn",
      "linkedGroupId",
      "gainDb",
      "opacity",
      "color",
      "transform",
      "keyframes",
      "speed",
      "label",
    ]);
  });

  test("a new tree; only media info and tables are shared", () => {
    const info = {
      durationSec: 1,
      hasVideo: false,
      hasAudio: true,
      width: 0,
      height: 0,
      frameRate: { num: 24, den: 1 },
      isVfr: false,
      nbFrames: null,
    };
    const table = [0, 0.5];
    const doc = docOf([clip("a", "V1", 0, 10)]);
    doc.mediaRefs.set("m", { kind: "take", id: "t1", info, ptsTable: table });
    const out = serializeSequence(doc);
    expect(out.media.m).not.toBe(doc.mediaRefs.get("m"));
    expect(out.media.m.info).toBe(info);
    expect(out.media.m.ptsTable).toBe(table);
    expect(out.clips[0]).not.toBe(doc.clips[0]);
    expect(out.settings).not.toBe(doc.settings);
  });

  test("media keep their registration order, a replaced entry its place", () => {
    const doc = docOf([]);
    doc.mediaRefs.set("z", { kind: "local", id: "z" });
    doc.mediaRefs.set("m", { kind: "take", id: "t" });
    expect(Object.keys(serializeSequence(doc).media)).toEqual(["m", "z"]);
    expect(serializeSequence(doc).media.m).toEqual({ kind: "take", id: "t" });
  });
});

// Seeds that once failed, kept as regressions.
const PINNED_SEEDS: number[] = [];

describe("round trip of random valid documents", () => {
  const seeds = [...PINNED_SEEDS, ...Array.from({ length: 300 }, (_, i) => i + 1)];

  test.each(seeds.map((s) => [s]))("seed %d", (seed) => {
    // Every third seed carries nearly every optional attribute.
    const doc = randomSequence(makeRng(seed), seed % 3 === 0 ? { richness: 0.9 } : {});
    doc.assertInvariants();
    const first = serializeSequence(doc);
    const text = JSON.stringify(first);
    const back = deserializeSequence(JSON.parse(text));
    const second = serializeSequence(back);
    expect(second).toStrictEqual(first);
    expect(JSON.stringify(second)).toBe(text);
    // Without the text step too (values JSON could not hold would show here).
    expect(serializeSequence(deserializeSequence(first))).toStrictEqual(first);
  });
});
