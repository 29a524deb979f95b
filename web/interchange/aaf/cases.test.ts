import { describe, expect, it } from "vitest";
import { clip, makeDoc, meta, mixedRatePairs, track, transition, videoInfo, writerInput } from "../testing/fixture";
import { ExportWarnings } from "../warnings";
import { headHandle, sourceEndExclusive, sourceFrameAt, tailHandle, type Transform } from "../../model";
import { CfbWriteError } from "../cfb/writer";
import { sequenceToAaf } from "./writer";
import { aafLocatorUrl, aafMobId } from "./objects";
import { clipSource, fitDissolveToHandles } from "./tracks";
import { poolMediaOf } from "../common";
import { CLASS } from "./metaClasses";
import {
  auidText,
  child,
  hex,
  i64,
  items,
  prop,
  rational,
  readAafFile,
  readAafFileWithCfb,
  str,
  u16,
  u32,
  u8,
  weak,
  type ReadObject,
} from "./testing/aafReader";

const TRANSFORM: Transform = {
  scaleX: 1,
  scaleY: 1,
  positionX: 0,
  positionY: 0,
  rotation: 0,
  anchorX: 0,
  anchorY: 0,
  cropLeft: 0,
  cropRight: 0,
  cropTop: 0,
  cropBottom: 0,
  fit: "letterbox",
};
const DELIVERABLE = {
  id: "d",
  name: "Square",
  kind: "video",
  audio: null,
  width: 1080,
  height: 1080,
  fit: "crop",
  bitrate: null,
  overrides: {},
  opacityOverrides: {},
} as const;

function composition(bytes: Uint8Array, read = readAafFile): ReadObject {
  return items(child(read(bytes).header, 0x3b03), 0x1901)[0];
}
/** Components of the sequence in composition slot n (1-based) as [class name, length, extra]. */
function components(bytes: Uint8Array, slotNo: number, read = readAafFile): Array<[string, number, number?]> {
  const seq = child(items(composition(bytes, read), 0x4403)[slotNo - 1], 0x4803);
  const names = new Map(Object.entries(CLASS).map(([k, v]) => [v, k]));
  return items(seq, 0x1001).map((c) => {
    const name = names.get(c.classAuid) ?? c.classAuid;
    if (name === "SourceClip") return [name, i64(c, 0x0202), i64(c, 0x1201)];
    if (name === "Transition") return [name, i64(c, 0x0202), i64(c, 0x1802)];
    return [name, i64(c, 0x0202)];
  });
}

/** Two clips meeting at 100 on V1 with a dissolve; outgoing media of `frames` frames. */
function dissolveDoc(opts: {
  d: number;
  inSrc: number;
  frames: number;
  outSrc?: number;
  kind?: "video" | "audio";
  alignment?: "center" | "start" | "end";
}) {
  const t = opts.kind === "audio" ? "A1" : "V1";
  return makeDoc({
    tracks: [track(t, opts.kind ?? "video", 0)],
    clips: [clip("o", t, "m", 50, 50, { srcIn: opts.outSrc ?? 0 }), clip("i", t, "n", 100, 40, { srcIn: opts.inSrc })],
    transitions: [transition("t", t, 100, opts.d, { alignment: opts.alignment ?? "center" })],
    metas: { m: meta("m.mov", videoInfo({ nbFrames: opts.frames })), n: meta("n.mov", videoInfo()) },
  });
}

describe("fitDissolveToHandles", () => {
  const out = clip("o", "V1", "m", 50, 50, { srcIn: 0 });
  it.each<[string, number, number, number, ReturnType<typeof fitDissolveToHandles>, string | null]>([
    ["centred with enough handle", 24, 30, 100 + 50, { editFrame: 100, length: 24, cutPoint: 12 }, null],
    [
      "off-centre with a short head",
      24,
      5,
      50 + 19,
      { editFrame: 100, length: 24, cutPoint: 5 },
      'the dissolve at frame 100 on "V1" is off-centre (cut point 5 of 24) because the incoming shot has only 5 frames of head handle',
    ],
    [
      "shortened with a short tail",
      24,
      5,
      50 + 3,
      { editFrame: 100, length: 8, cutPoint: 5 },
      'the dissolve at frame 100 on "V1" was shortened from 24 to 8 frames — that is all the handle the media has',
    ],
    [
      "dropped without handles",
      24,
      0,
      50,
      null,
      'the 24-frame dissolve at frame 100 on "V1" was dropped: neither shot has the handles a dissolve needs',
    ],
    [
      "dropped when only one frame fits",
      24,
      1,
      50,
      null,
      'the 24-frame dissolve at frame 100 on "V1" was dropped: neither shot has the handles a dissolve needs',
    ],
    ["an odd length keeps its longer half after the edit", 25, 30, 200, { editFrame: 100, length: 25, cutPoint: 12 }, null],
  ])("%s", (_, d, inSrc, frames, want, message) => {
    const w = new ExportWarnings();
    const pools = { m: poolMediaOf("m", meta("m.mov", videoInfo({ nbFrames: frames }))), n: poolMediaOf("n", meta("n.mov", videoInfo())) };
    const source = clipSource({ num: 24, den: 1 }, (id) => pools[id as "m" | "n"]);
    const got = fitDissolveToHandles(transition("t", "V1", 100, d), out, clip("i", "V1", "n", 100, 40, { srcIn: inSrc }), source, "V1", w);
    expect(got).toEqual(want);
    expect(w.list.map((x) => x.message)).toEqual(message ? [message] : []);
  });
});

describe("sequenceToAaf: dissolves, gaps and clips", () => {
  // a (0-100) cuts to b (100-150) under a centred dissolve, both of media at
  // another rate than the sequence's. StartTime counts b's media frames and
  // the composition counts sequence frames, so the head and the tail are each
  // measured in the media's own frames before they become sequence frames.
  const mixedCases = mixedRatePairs().flatMap(
    ([label, mediaRate, seqRate]) =>
      [
        [`${label}, 10 frames, long handles`, mediaRate, seqRate, 10, 40, 5000],
        [`${label}, 30 frames, long handles`, mediaRate, seqRate, 30, 40, 5000],
        [`${label}, 10 frames, 3 frames of head and 4 of tail`, mediaRate, seqRate, 10, 3, 4],
      ] as const,
  );
  it.each(mixedCases)(
    "starts the incoming clip at its first frame under the dissolve: %s",
    (_, mediaRate, seqRate, d, inSrc, tailFrames) => {
      const settings = { frameRate: seqRate };
      const a = clip("a", "V1", "a", 0, 100, { srcIn: 5 });
      const b = clip("b", "V1", "b", 100, 50, { srcIn: inSrc });
      const b0 = meta("b.mov", videoInfo({ frameRate: mediaRate, nbFrames: 5000 }));
      const end = sourceEndExclusive(a, poolMediaOf("a", meta("a.mov", videoInfo({ frameRate: mediaRate, nbFrames: 5000 }))), settings);
      const a0 = meta("a.mov", videoInfo({ frameRate: mediaRate, nbFrames: end + tailFrames }));
      const f = makeDoc({
        settings,
        tracks: [track("V1", "video", 0)],
        clips: [a, b],
        transitions: [transition("t", "V1", 100, d)],
        metas: { a: a0, b: b0 },
      });
      const [[, lenA, startA], [, length, cutPoint], [, lenB, startB]] = components(sequenceToAaf(writerInput(f)).bytes, 2);
      const cut = cutPoint!;
      const head = headHandle(b, poolMediaOf("b", b0), settings);
      const tail = tailHandle(a, poolMediaOf("a", a0), settings);
      expect({ cut, after: length - cut }).toEqual({
        cut: Math.min(Math.floor(d / 2), head),
        after: Math.min(d - Math.floor(d / 2), tail),
      });
      expect([startA, lenA, lenB]).toEqual([5, 100 + length - cut, 50 + cut]);
      expect(startB).toBe(sourceFrameAt(b, poolMediaOf("b", b0), settings, -cut));
      expect(startB).toBeGreaterThanOrEqual(0);
    },
  );

  it("lengthens the outgoing clip and starts the incoming one earlier by the fitted dissolve", () => {
    const f = dissolveDoc({ d: 24, inSrc: 30, frames: 100 });
    const { bytes, warnings } = sequenceToAaf(writerInput(f));
    expect(components(bytes, 2)).toEqual([
      ["Filler", 50],
      ["SourceClip", 62, 0],
      ["Transition", 24, 12],
      ["SourceClip", 52, 18],
    ]);
    expect(warnings.filter((x) => x.code.startsWith("TRANSITIONS"))).toEqual([]);
  });

  // A 10-frame dissolve at 100 between o (50-100, source 0) and i (100-140):
  // its cut point is where the timeline has the edit inside it, and the
  // outgoing clip runs on by length - cut, the incoming starts cut frames early.
  it.each<[string, "start" | "end", number, number, Array<[string, number, number?]>, string | null]>([
    [
      "start-aligned: the dissolve begins at the cut",
      "start",
      30,
      100,
      [
        ["Filler", 50],
        ["SourceClip", 60, 0],
        ["Transition", 10, 0],
        ["SourceClip", 40, 30],
      ],
      null,
    ],
    [
      "end-aligned: the dissolve ends at the cut",
      "end",
      30,
      100,
      [
        ["Filler", 50],
        ["SourceClip", 50, 0],
        ["Transition", 10, 10],
        ["SourceClip", 50, 20],
      ],
      null,
    ],
    [
      "end-aligned needs no tail",
      "end",
      30,
      50,
      [
        ["Filler", 50],
        ["SourceClip", 50, 0],
        ["Transition", 10, 10],
        ["SourceClip", 50, 20],
      ],
      null,
    ],
    [
      "end-aligned with a short head starts late",
      "end",
      4,
      100,
      [
        ["Filler", 50],
        ["SourceClip", 56, 0],
        ["Transition", 10, 4],
        ["SourceClip", 44, 0],
      ],
      'the end-aligned dissolve at frame 100 on "V1" starts 6 frame(s) late (cut point 4 of 10) because the incoming shot has only 4 frames of head handle',
    ],
    [
      "start-aligned with a short tail is shortened",
      "start",
      30,
      53,
      [
        ["Filler", 50],
        ["SourceClip", 53, 0],
        ["Transition", 3, 0],
        ["SourceClip", 40, 30],
      ],
      'the dissolve at frame 100 on "V1" was shortened from 10 to 3 frames — that is all the handle the media has',
    ],
  ])("places an aligned dissolve where the timeline has it: %s", (_, alignment, inSrc, frames, want, message) => {
    const { bytes, warnings } = sequenceToAaf(writerInput(dissolveDoc({ d: 10, inSrc, frames, alignment })));
    expect(components(bytes, 2)).toEqual(want);
    expect(components(bytes, 2, readAafFileWithCfb)).toEqual(want);
    expect(warnings.filter((x) => x.code.startsWith("TRANSITIONS")).map((x) => x.message)).toEqual(message ? [message] : []);
  });

  it("writes an off-centre dissolve when the incoming head is short", () => {
    const { bytes, warnings } = sequenceToAaf(writerInput(dissolveDoc({ d: 24, inSrc: 5, frames: 69 })));
    expect(components(bytes, 2)).toEqual([
      ["Filler", 50],
      ["SourceClip", 69, 0],
      ["Transition", 24, 5],
      ["SourceClip", 45, 0],
    ]);
    expect(warnings.find((x) => x.code === "TRANSITIONS_APPROXIMATED")?.subject).toBe("t");
  });

  it("lets the clips meet as a cut when a dissolve is dropped", () => {
    const { bytes, warnings } = sequenceToAaf(writerInput(dissolveDoc({ d: 24, inSrc: 0, frames: 50 })));
    expect(components(bytes, 2)).toEqual([
      ["Filler", 50],
      ["SourceClip", 50, 0],
      ["SourceClip", 40, 0],
    ]);
    expect(warnings.filter((x) => x.code === "TRANSITIONS_DROPPED")).toHaveLength(1);
  });

  it("drops a dissolve with a clip on only one side", () => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0)],
      clips: [clip("o", "V1", "m", 0, 50)],
      transitions: [transition("t", "V1", 50, 10)],
      metas: { m: meta("m.mov", videoInfo()) },
    });
    const { bytes, warnings } = sequenceToAaf(writerInput(f));
    expect(components(bytes, 2)).toEqual([["SourceClip", 50, 0]]);
    expect(warnings).toContainEqual({
      code: "TRANSITIONS_DROPPED",
      message: 'the dissolve at frame 50 on "V1" has a clip on only one side; AAF transitions need both',
      subject: "t",
    });
  });

  it("uses the mono audio dissolve on sound tracks", () => {
    const { bytes } = sequenceToAaf(writerInput(dissolveDoc({ d: 10, inSrc: 30, frames: 100, kind: "audio" })));
    const seq = child(items(composition(bytes), 0x4403)[1], 0x4803);
    const tr = items(seq, 0x1001)[2];
    expect(weak(child(tr, 0x1801), 0x0b01)).toEqual([3, "0c3bea41-fc05-11d2-8a29-0050040ef7d2"]);
    expect(weak(tr, 0x0201)[1]).toBe("01030202-0200-0000-060e-2b3404010101");
  });

  it("writes a clip whose media is not in the document with an all-zero source id", () => {
    const f = makeDoc({ tracks: [track("V1", "video", 0)], clips: [clip("c", "V1", "ghost", 0, 10)], metas: {} });
    const { bytes, warnings } = sequenceToAaf(writerInput(f));
    const seq = child(items(composition(bytes), 0x4403)[1], 0x4803);
    expect(hex(items(seq, 0x1001)[0], 0x1101)).toBe("00".repeat(32));
    expect(warnings).toContainEqual({
      code: "MEDIA_UNRESOLVED",
      message: "clip c references media ghost, which is not in the document's media table",
      subject: "c",
    });
  });

  it("writes an empty sequence as a composition with only its timecode slot", () => {
    const f = makeDoc({ tracks: [], metas: {} });
    const { bytes, warnings } = sequenceToAaf(writerInput(f, { now: undefined, generator: undefined }));
    const slots = items(composition(bytes), 0x4403);
    expect(slots.map((s) => str(s, 0x4802))).toEqual(["TC1"]);
    expect(i64(child(slots[0], 0x4803), 0x0202)).toBe(1);
    expect(warnings).toEqual([{ code: "NO_SEQUENCE", message: "the sequence has no tracks; the composition holds only a timecode slot" }]);
    const ident = items(readAafFile(bytes).header, 0x3b06)[0];
    expect(str(ident, 0x3c02)).toBe("Splicewright");
    expect(hex(ident, 0x3c06)).toBe("b207010100000000");
  });

  it("writes an empty track as filler the length of the composition, so readers keep it", () => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0), track("V2", "video", 1), track("V3", "video", 2), track("A1", "audio", 0)],
      clips: [clip("v", "V1", "m", 10, 90), clip("w", "V3", "m", 0, 120), clip("a", "A1", "m", 0, 40)],
      transitions: [transition("t", "V2", 50, 10)],
      metas: { m: meta("m.mov", videoInfo()) },
    });
    const { bytes } = sequenceToAaf(writerInput(f));
    for (const read of [readAafFile, readAafFileWithCfb]) {
      const slots = items(composition(bytes, read), 0x4403);
      expect(slots.map((s) => [str(s, 0x4802), i64(child(s, 0x4803), 0x0202)])).toEqual([
        ["TC1", 120],
        ["V1", 100],
        ["V2", 120],
        ["V3", 120],
        ["A1", 40],
      ]);
      expect(components(bytes, 3, read)).toEqual([["Filler", 120]]);
    }
    expect(components(sequenceToAaf(writerInput(makeDoc({ tracks: [track("V1", "video", 0)], metas: {} }))).bytes, 2)).toEqual([
      ["Filler", 1],
    ]);
  });

  it("keeps the track order video then audio, by index, with 1-based track numbers", () => {
    const f = makeDoc({
      tracks: [track("A1", "audio", 1, { name: "" }), track("V2", "video", 1), track("A0", "audio", 0), track("V1", "video", 0)],
      metas: {},
    });
    const slots = items(composition(sequenceToAaf(writerInput(f)).bytes), 0x4403);
    expect(slots.map((s) => [s.props.has(0x4802) ? str(s, 0x4802) : null, s.props.has(0x4804) ? i64Track(s) : null])).toEqual([
      ["TC1", null],
      ["V1", 1],
      ["V2", 2],
      ["A0", 1],
      [null, 2],
    ]);
  });
});

function i64Track(s: ReadObject) {
  return new DataView(s.props.get(0x4804)!.value.buffer).getUint32(0, true);
}

describe("sequenceToAaf: rates and timecode", () => {
  it("marks drop-frame timecode on the composition and on NTSC tapes only", () => {
    const f = makeDoc({
      settings: { frameRate: { num: 30000, den: 1001 }, dropFrame: true },
      tracks: [track("V1", "video", 0)],
      metas: {
        ntsc: meta("a.mov", videoInfo({ frameRate: { num: 60000, den: 2002 } })),
        pal: meta("b.mov", videoInfo({ frameRate: { num: 25, den: 1 } })),
      },
    });
    const { bytes, warnings } = sequenceToAaf(writerInput(f));
    const mobs = items(child(readAafFile(bytes).header, 0x3b03), 0x1901);
    // The composition's timecode slot comes first, a tape's after its picture and sound slots.
    const tc = (m: ReadObject) => child(items(m, 0x4403).at(m === mobs[0] ? 0 : -1)!, 0x4803);
    expect([u16(tc(mobs[0]), 0x1502), u8(tc(mobs[0]), 0x1503)]).toEqual([30, 1]);
    expect([u16(tc(mobs[1]), 0x1502), u8(tc(mobs[1]), 0x1503)]).toEqual([30, 1]);
    expect([u16(tc(mobs[5]), 0x1502), u8(tc(mobs[5]), 0x1503)]).toEqual([25, 0]);
    // Edit rates are reduced; the descriptor's sample rate too.
    const editRate = new DataView(items(mobs[1], 0x4403)[0].props.get(0x4b01)!.value.buffer);
    expect([editRate.getInt32(0, true), editRate.getInt32(4, true)]).toEqual([30000, 1001]);
    expect(warnings.map((x) => [x.code, x.subject])).toEqual([["MIXED_RATES", "pal"]]);
    expect(warnings[0].message).toBe('media "b.mov" runs at 25/1, not the sequence\'s 30000/1001; Avid will conform it by frame count');
  });

  it("refuses a name too long for a property value instead of writing a corrupt file", () => {
    const f = makeDoc({ metas: {} });
    expect(() => sequenceToAaf(writerInput(f, { name: "n".repeat(40000) }))).toThrow(
      'property 0x4402 of "Mobs-1901{0}" is 80002 bytes, max 65535',
    );
    const long = makeDoc({ metas: { m: meta("m.mov", videoInfo(), { path: `/${"p".repeat(33000)}.mov` }) } });
    expect(() => sequenceToAaf(writerInput(long))).toThrow(CfbWriteError);
  });

  it("throws for an invalid frame rate of the sequence or of a media item", () => {
    expect(() => sequenceToAaf(writerInput(makeDoc({ settings: { frameRate: { num: 0, den: 1 } }, metas: {} })))).toThrow(
      new RangeError("invalid frame rate 0/1"),
    );
    const bad = makeDoc({ metas: { m: meta("m.mov", videoInfo({ frameRate: { num: 24, den: 0 } })) } });
    expect(() => sequenceToAaf(writerInput(bad))).toThrow(RangeError);
  });
});

describe("sequenceToAaf: ids and locators", () => {
  it("derives MobIDs from their keys and takes a 32-digit umid for the master only", () => {
    expect(Buffer.from(aafMobId("abc")).toString("hex")).toBe("060a2b340101010501010f2013000000" + "0be9471a3406b59b59da57c28abd6486");
    expect(Buffer.from(aafMobId("x", "00112233445566778899AABBCCDDEEFF")).toString("hex").slice(32)).toBe(
      "00112233445566778899aabbccddeeff",
    );
    for (const umid of ["0011", "00112233-4455-6677-8899-aabbccddeeff", "zz112233445566778899aabbccddeeff"]) {
      expect(aafMobId("x", umid)).toEqual(aafMobId("x"));
    }
  });

  it("gives two sequences with the same name the same composition MobID", () => {
    const a = sequenceToAaf(writerInput(makeDoc({ metas: {} }), { name: "Cut" })).bytes;
    const b = sequenceToAaf(writerInput(makeDoc({ tracks: [], metas: {} }), { name: "Cut" })).bytes;
    expect(hex(composition(a), 0x4401)).toBe(hex(composition(b), 0x4401));
    expect(hex(composition(a), 0x4401)).toBe(Buffer.from(aafMobId("Cut#composition")).toString("hex"));
  });

  it.each([
    ["C:\\Media\\take 1.mov", "file:///C%3A/Media/take%201.mov"],
    ["/Volumes/A/b.mov", "file:///Volumes/A/b.mov"],
    ["relative/ü#.mov", "file:///relative/%C3%BC%23.mov"],
    ["https://host/x.mov", "https://host/x.mov"],
    ["file:///x", "file:///x"],
  ])("locator URL of %s", (path, url) => {
    expect(aafLocatorUrl(path)).toBe(url);
  });
});

describe("sequenceToAaf: warnings", () => {
  const base = (over: Parameters<typeof makeDoc>[0]) => sequenceToAaf(writerInput(makeDoc(over))).warnings;
  const metas = { m: meta("m.mov", videoInfo(), { reel: "R1" }) };

  it("counts transformed clips and deliverables", () => {
    const two = base({
      clips: [
        clip("a", "V1", "m", 0, 10, { transform: TRANSFORM, label: "" }),
        clip("b", "V1", "m", 10, 10, { transform: TRANSFORM, label: "" }),
      ],
      deliverables: [DELIVERABLE, { ...DELIVERABLE, id: "e" }, { ...DELIVERABLE, id: "f" }],
      metas,
    });
    expect(two.slice(0, 2)).toEqual([
      {
        code: "TRANSFORM_DROPPED",
        message: "2 clips carry scale/position/rotation/crop that this format cannot express — they will arrive full-frame",
        subject: "a",
      },
      {
        code: "DELIVERABLES_DROPPED",
        message: "3 deliverable formats (and their per-clip framing) are not written — export a .lwkx bundle to keep them",
      },
    ]);
    const one = base({ clips: [clip("a", "V1", "m", 0, 10, { transform: TRANSFORM, label: "" })], metas });
    expect(one[0].message.startsWith("1 clip carry")).toBe(true);
  });

  it("reports every clip property AAF drops, per clip, then the sequence-wide losses", () => {
    const w = base({
      tracks: [track("V1", "video", 0, { locked: true }), track("A1", "audio", 0, { muted: true })],
      clips: [
        clip("a", "V1", "m", 0, 10, {
          color: { exposure: 1, contrast: 0, saturation: 1, temperature: 0, tint: 0 },
          opacity: 0.5,
          linkedGroupId: "g",
        }),
        clip("b", "A1", "m", 0, 10, {
          speed: { num: 2, den: 1 },
          gainDb: -3,
          label: "",
          keyframes: { gainDb: [{ id: "k", offset: 0, value: 1, interp: "linear", bezier: null }] },
        }),
      ],
      metas,
    });
    expect(w).toEqual([
      {
        code: "TRACK_STATE_DROPPED",
        message: 'track "V1" is locked/muted/soloed; AAF carries no track state and Avid will import it live',
        subject: "V1",
      },
      {
        code: "TRACK_STATE_DROPPED",
        message: 'track "A1" is locked/muted/soloed; AAF carries no track state and Avid will import it live',
        subject: "A1",
      },
      {
        code: "COLOR_DROPPED",
        message: "per-clip colour grades are not written to AAF; regrade in Avid or conform from the original",
        subject: "a",
      },
      { code: "OPACITY_DROPPED", message: "per-clip opacity is not written to AAF", subject: "a" },
      { code: "SPEED_DROPPED", message: "per-clip retiming is not written to AAF; the clip plays at 100%", subject: "b" },
      {
        code: "KEYFRAMES_DROPPED",
        message: "per-clip animation is not written to AAF; the clip arrives at its static value",
        subject: "b",
      },
      { code: "GAIN_DROPPED", message: "per-clip audio gain is not written to AAF", subject: "b" },
      {
        code: "NAME_SANITIZED",
        message: "1 clip label(s) are replaced by the source media name; AAF names a timeline clip after its master clip, not per edit",
      },
      { code: "LINKS_DROPPED", message: "AAF has no A/V link primitive; picture and sound arrive in Avid as separate, unlinked clips" },
    ]);
  });
});

describe("sequenceToAaf: what other readers look for", () => {
  const PICTURE = "01030202-0100-0000-060e-2b3404010101";
  const SOUND = "01030202-0200-0000-060e-2b3404010101";
  const TIMECODE = "01030201-0100-0000-060e-2b3404010101";
  /** A/V media cut on a picture and a sound track, an audio file and two media without reels. */
  const av = () =>
    makeDoc({
      tracks: [track("V1", "video", 0), track("A1", "audio", 0)],
      clips: [
        clip("v", "V1", "m", 0, 50, { srcIn: 10 }),
        clip("a", "A1", "m", 0, 50, { srcIn: 10 }),
        clip("w", "A1", "wav", 50, 40),
        clip("x", "V1", "n", 50, 40),
      ],
      metas: {
        m: meta("shot.mov", videoInfo()),
        wav: meta("music.wav", videoInfo({ hasVideo: false, width: 0, height: 0, nbFrames: null, durationSec: 20 })),
        n: meta("other.mov", videoInfo({ hasAudio: false })),
      },
    });
  const mobsOf = (bytes: Uint8Array) => items(child(readAafFile(bytes).header, 0x3b03), 0x1901);
  const kindOf = (o: ReadObject) => weak(o, 0x0201)[1];
  const slotKind = (slot: ReadObject) => kindOf(child(slot, 0x4803));

  it("marks the composition, and only it, as the top-level mob", () => {
    const mobs = mobsOf(sequenceToAaf(writerInput(av(), { name: "Edit 1" })).bytes);
    const top = mobs.filter((m) => m.props.has(0x4408));
    expect(top.map((m) => [m.classAuid, str(m, 0x4402)])).toEqual([[CLASS.CompositionMob, "Edit 1"]]);
    expect(auidText(prop(top[0], 0x4408).value)).toBe("0d010102-0101-0700-060e-2b3404010101");
  });

  it("points every source clip at a slot of its own data kind, down to the tape", () => {
    const mobs = mobsOf(sequenceToAaf(writerInput(av())).bytes);
    const byId = new Map(mobs.map((m) => [hex(m, 0x4401), m]));
    let checked = 0;
    const visit = (o: ReadObject) => {
      if (o.classAuid === CLASS.SourceClip && hex(o, 0x1101) !== "00".repeat(32)) {
        const target = byId.get(hex(o, 0x1101))!;
        const slot = items(target, 0x4403).find((s) => u32(s, 0x4801) === u32(o, 0x1102));
        expect(slot && slotKind(slot), `${str(target, 0x4402)} slot ${u32(o, 0x1102)}`).toBe(kindOf(o));
        checked++;
      }
      for (const p of o.props.values()) {
        if (p.child) visit(p.child);
        for (const i of p.items ?? []) visit(i);
      }
    };
    mobs.forEach(visit);
    // 4 timeline clips, and master -> file -> tape for 2 + 1 + 1 slots of media.
    expect(checked).toBe(4 + 2 * (2 + 1 + 1));
    const slotsOf = (name: string) =>
      items(
        mobs.find((m) => str(m, 0x4402) === name)!,
        0x4403,
      ).map(slotKind);
    expect(slotsOf("shot.mov")).toEqual([PICTURE, SOUND]);
    const files = (name: string) => mobs.filter((m) => str(m, 0x4402) === name).map((m) => items(m, 0x4403).map(slotKind));
    expect(files("shot.mov.PHYS")).toEqual([[PICTURE], [SOUND]]);
    expect(slotsOf("music.wav")).toEqual([SOUND]);
    expect(slotsOf("other.mov")).toEqual([PICTURE]);
    const tapes = mobs.filter((m) => m.props.has(0x4701) && child(m, 0x4701).classAuid === CLASS.ImportDescriptor);
    expect(tapes.map((t) => items(t, 0x4403).map(slotKind))).toEqual([
      [PICTURE, SOUND, TIMECODE],
      [SOUND, TIMECODE],
      [PICTURE, TIMECODE],
    ]);
  });

  it("gives each file source one slot and a descriptor of its kind, picture and sound of one media apart", () => {
    const mobs = mobsOf(sequenceToAaf(writerInput(av())).bytes);
    const kindOfDescriptor = new Map([
      [CLASS.CDCIDescriptor, PICTURE],
      [CLASS.PCMDescriptor, SOUND],
    ]);
    const described = mobs
      .filter((m) => str(m, 0x4402).endsWith(".PHYS"))
      .map((file) => {
        const d = child(file, 0x4701);
        return [str(file, 0x4402), items(file, 0x4403).map(slotKind), kindOfDescriptor.get(d.classAuid), d.props.has(0x3006)];
      });
    expect(described).toEqual([
      ["shot.mov.PHYS", [PICTURE], PICTURE, false],
      ["shot.mov.PHYS", [SOUND], SOUND, false],
      ["music.wav.PHYS", [SOUND], SOUND, false],
      ["other.mov.PHYS", [PICTURE], PICTURE, false],
    ]);
  });

  it("leads every sound clip, through the mob chain, to a PCM descriptor with channels, rate and length in samples", () => {
    // Read through the npm compound-file reader, as a reader of sound would:
    // from the composition's sound clip to the master clip's slot, then to
    // the first source mob, whose descriptor states the sound.
    const f = av();
    const mobs = items(child(readAafFileWithCfb(sequenceToAaf(writerInput(f)).bytes).header, 0x3b03), 0x1901);
    const byId = new Map(mobs.map((m) => [hex(m, 0x4401), m]));
    const follow = (clip: ReadObject): ReadObject => {
      const target = byId.get(hex(clip, 0x1101))!;
      if (target.classAuid === CLASS.SourceMob) return target;
      const slot = items(target, 0x4403).find((s) => u32(s, 0x4801) === u32(clip, 0x1102))!;
      return follow(child(slot, 0x4803));
    };
    const soundSlots = items(mobs[0], 0x4403).filter((s) => slotKind(s) === SOUND);
    const reached = soundSlots
      .flatMap((s) => items(child(s, 0x4803), 0x1001))
      .map((c) => {
        const source = follow(c);
        const d = child(source, 0x4701);
        return [str(source, 0x4402), d.classAuid, u32(d, 0x3d07), rational(d, 0x3d03), rational(d, 0x3001), i64(d, 0x3002)];
      });
    // shot.mov: 480 frames at 24 fps, 20 s; music.wav: 20 s.
    expect(reached).toEqual([
      ["shot.mov.PHYS", CLASS.PCMDescriptor, 2, [48000, 1], [48000, 1], 960000],
      ["music.wav.PHYS", CLASS.PCMDescriptor, 2, [48000, 1], [48000, 1], 960000],
    ]);
    expect(f.doc.clips.filter((c) => c.role === "audio")).toHaveLength(2);
  });

  it("names the tapes of media without a reel apart", () => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0)],
      clips: [clip("a", "V1", "m1", 0, 10), clip("b", "V1", "m2", 10, 10), clip("c", "V1", "m3", 20, 10)],
      metas: { m1: meta("take.mov", videoInfo()), m2: meta("take.mov", videoInfo()), m3: meta("b.mov", videoInfo(), { reel: "A001" }) },
    });
    const { bytes, warnings } = sequenceToAaf(writerInput(f));
    const tapes = mobsOf(bytes).filter((m) => m.props.has(0x4701) && child(m, 0x4701).classAuid === CLASS.ImportDescriptor);
    expect(tapes.map((t) => str(t, 0x4402))).toEqual(["TAKEMOV", "TAKEMOV_2", "A001"]);
    expect(warnings.filter((x) => x.code === "REEL_TRUNCATED")).toEqual([]);
  });

  it("counts PCM essence in samples at the audio rate", () => {
    const mobs = mobsOf(sequenceToAaf(writerInput(av())).bytes);
    const pcm = child(
      mobs.find((m) => str(m, 0x4402) === "music.wav.PHYS")!,
      0x4701,
    );
    expect(pcm.classAuid).toBe(CLASS.PCMDescriptor);
    // 20 s of sound at 48 kHz, whatever the media's frame rate.
    expect([rational(pcm, 0x3001), i64(pcm, 0x3002), rational(pcm, 0x3d03)]).toEqual([[48000, 1], 960000, [48000, 1]]);
  });

  it("writes the product and toolkit versions", () => {
    const ident = items(readAafFile(sequenceToAaf(writerInput(av())).bytes).header, 0x3b06)[0];
    expect([hex(ident, 0x3c03), hex(ident, 0x3c07)]).toEqual(["010000000000000001", "010000000000000001"]);
  });
});
