import { describe, expect, it } from "vitest";
import { verifyCompoundFile } from "../cfb/verify";
import { npmCfbStreams, olefileRead, sha256 } from "../cfb/testing/independent";
import { sequenceToAaf } from "./writer";
import { aafMobId } from "./objects";
import { CLASS } from "./metaClasses";
import {
  auid,
  auidText,
  child,
  hex,
  i32,
  i64,
  items,
  rational,
  readAafFile,
  str,
  u16,
  u32,
  u8,
  weak,
  type ReadObject,
} from "./testing/aafReader";
import { smallInput, UMID } from "./testing/fixtures";

const PICTURE = "01030202-0100-0000-060e-2b3404010101";
const SOUND = "01030202-0200-0000-060e-2b3404010101";
const TIMECODE = "01030201-0100-0000-060e-2b3404010101";
const VIDEO_DISSOLVE = "0c3bea40-fc05-11d2-8a29-0050040ef7d2";
const idHex = (key: string, umid?: string) => Buffer.from(aafMobId(key, umid)).toString("hex");

function contentOf(bytes: Uint8Array) {
  const f = readAafFile(bytes);
  const content = child(f.header, 0x3b03);
  const mobs = items(content, 0x1901);
  const byId = new Map(mobs.map((m) => [hex(m, 0x4401), m]));
  const mobOf = (key: string, umid?: string) => {
    const m = byId.get(idHex(key, umid));
    if (!m) throw new Error(`no mob for ${key}`);
    return m;
  };
  return { f, content, mobs, mobOf };
}

/** A segment as a short readable record. */
function seg(o: ReadObject): unknown {
  const kind = { [PICTURE]: "P", [SOUND]: "S", [TIMECODE]: "T" }[weak(o, 0x0201)[1]];
  switch (o.classAuid) {
    case CLASS.Filler:
      return ["filler", kind, i64(o, 0x0202)];
    case CLASS.SourceClip:
      return ["clip", kind, i64(o, 0x0202), i64(o, 0x1201), hex(o, 0x1101), u32(o, 0x1102)];
    case CLASS.Transition: {
      const g = child(o, 0x1801);
      return ["dissolve", kind, i64(o, 0x0202), i64(o, 0x1802), i64(g, 0x0202), weak(g, 0x0b01)];
    }
    case CLASS.Timecode:
      return ["tc", i64(o, 0x0202), i64(o, 0x1501), u16(o, 0x1502), u8(o, 0x1503)];
    case CLASS.Sequence:
      return ["seq", kind, i64(o, 0x0202), items(o, 0x1001).map(seg)];
    default:
      throw new Error(`unexpected class ${o.classAuid}`);
  }
}

function slot(o: ReadObject) {
  return {
    id: u32(o, 0x4801),
    name: o.props.has(0x4802) ? str(o, 0x4802) : null,
    rate: rational(o, 0x4b01),
    origin: i64(o, 0x4b02),
    track: o.props.has(0x4804) ? u32(o, 0x4804) : null,
    segment: seg(child(o, 0x4803)),
  };
}

describe("sequenceToAaf: the object tree", () => {
  const { bytes, warnings } = sequenceToAaf(smallInput());
  const { f, mobs, mobOf } = contentOf(bytes);
  const m1 = idHex("m1#master", UMID);
  const m2 = idHex("m2#master");

  it("writes the composition with its timecode slot and one slot per track", () => {
    const comp = mobs[0];
    expect(comp.classAuid).toBe(CLASS.CompositionMob);
    expect(hex(comp, 0x4401)).toBe(idHex("Demo Cut#composition"));
    expect(str(comp, 0x4402)).toBe("Demo Cut");
    expect(items(comp, 0x4403).map(slot)).toEqual([
      { id: 1, name: "TC1", rate: [24, 1], origin: 0, track: null, segment: ["tc", 208, 86400, 24, 0] },
      {
        id: 2,
        name: "V1",
        rate: [24, 1],
        origin: 0,
        track: 1,
        segment: [
          "seq",
          "P",
          208,
          [
            ["filler", "P", 100],
            ["clip", "P", 60, 20, m1, 1],
            ["dissolve", "P", 24, 12, 24, [3, VIDEO_DISSOLVE]],
            ["clip", "P", 72, 18, m2, 1],
          ],
        ],
      },
      {
        id: 3,
        name: "Music",
        rate: [24, 1],
        origin: 0,
        track: 1,
        segment: ["seq", "S", 100, [["clip", "S", 100, 0, idHex("a1#master"), 1]]],
      },
    ]);
  });

  it("chains master clip, file source and tape source for every media item", () => {
    expect(mobs.map((m) => hex(m, 0x4401))).toEqual([
      idHex("Demo Cut#composition"),
      ...["m1", "m2"].flatMap((id) => [
        idHex(`${id}#tape`),
        idHex(`${id}#file`),
        idHex(`${id}#file-sound`),
        idHex(`${id}#master`, id === "m1" ? UMID : undefined),
      ]),
      idHex("a1#tape"),
      idHex("a1#file"),
      idHex("a1#master"),
    ]);
    const tape = mobOf("m2#tape");
    expect(tape.classAuid).toBe(CLASS.SourceMob);
    expect(str(tape, 0x4402)).toBe("A001ROLL2");
    const zero = "00".repeat(32);
    expect(items(tape, 0x4403).map(slot)).toEqual([
      { id: 1, name: null, rate: [24, 1], origin: 0, track: null, segment: ["clip", "P", 252, 0, zero, 1] },
      { id: 2, name: null, rate: [24, 1], origin: 0, track: null, segment: ["clip", "S", 252, 0, zero, 2] },
      { id: 3, name: null, rate: [24, 1], origin: 0, track: null, segment: ["tc", 252, 0, 24, 0] },
    ]);
    expect(child(tape, 0x4701).classAuid).toBe(CLASS.ImportDescriptor);
    expect(child(tape, 0x4701).props.size).toBe(0);

    // Picture and sound each have a file source of their own, with a descriptor of that kind.
    const file = mobOf("m2#file");
    expect(str(file, 0x4402)).toBe("shot2.mov.PHYS");
    expect(items(file, 0x4403).map(slot)).toEqual([
      { id: 1, name: null, rate: [24, 1], origin: 0, track: null, segment: ["clip", "P", 252, 0, idHex("m2#tape"), 1] },
    ]);
    const cdci = child(file, 0x4701);
    expect(cdci.classAuid).toBe(CLASS.CDCIDescriptor);
    expect([...cdci.props.keys()]).toEqual([0x3001, 0x3002, 0x3203, 0x3202, 0x320c, 0x320d, 0x320e, 0x3301, 0x3302, 0x2f01]);
    expect([rational(cdci, 0x3001), i64(cdci, 0x3002), u32(cdci, 0x3203), u32(cdci, 0x3202), u8(cdci, 0x320c)]).toEqual([
      [24, 1],
      252,
      1280,
      720,
      0,
    ]);
    expect([hex(cdci, 0x320d), rational(cdci, 0x320e), u32(cdci, 0x3301), u32(cdci, 0x3302)]).toEqual(["0000000000000000", [16, 9], 8, 2]);
    const sound = mobOf("m2#file-sound");
    expect(str(sound, 0x4402)).toBe("shot2.mov.PHYS");
    expect(items(sound, 0x4403).map(slot)).toEqual([
      { id: 1, name: null, rate: [24, 1], origin: 0, track: null, segment: ["clip", "S", 252, 0, idHex("m2#tape"), 2] },
    ]);
    const pcm = child(sound, 0x4701);
    expect(pcm.classAuid).toBe(CLASS.PCMDescriptor);
    expect([...pcm.props.keys()]).toEqual([0x3001, 0x3002, 0x3d03, 0x3d01, 0x3d07, 0x3d09, 0x3d0a, 0x2f01]);
    // 252 frames at 24 fps are 10.5 s: 504,000 samples at 48 kHz.
    expect([rational(pcm, 0x3001), i64(pcm, 0x3002), rational(pcm, 0x3d03), u32(pcm, 0x3d07)]).toEqual([[48000, 1], 504000, [48000, 1], 2]);
    for (const d of [cdci, pcm]) {
      const [locator] = items(d, 0x2f01);
      expect(locator.classAuid).toBe(CLASS.NetworkLocator);
      expect(str(locator, 0x4001)).toBe("file:///C%3A/Media/take%201.mov");
    }

    const master = mobOf("m2#master");
    expect(master.classAuid).toBe(CLASS.MasterMob);
    expect(str(master, 0x4402)).toBe("shot2.mov");
    expect(master.props.has(0x4701)).toBe(false);
    expect(items(master, 0x4403).map((x) => slot(x).segment)).toEqual([
      ["clip", "P", 252, 0, idHex("m2#file"), 1],
      ["clip", "S", 252, 0, idHex("m2#file-sound"), 1],
    ]);
    expect([...master.props.keys()]).toEqual([0x4401, 0x4402, 0x4405, 0x4404, 0x4403]);
    expect(hex(master, 0x4405)).toBe("ea07030405060700");
  });

  it("describes media without video with a PCM descriptor and no locator when there is no path", () => {
    const pcm = child(mobOf("a1#file"), 0x4701);
    expect(pcm.classAuid).toBe(CLASS.PCMDescriptor);
    expect([...pcm.props.keys()]).toEqual([0x3001, 0x3002, 0x3d03, 0x3d01, 0x3d07, 0x3d09, 0x3d0a]);
    expect([
      rational(pcm, 0x3001),
      i64(pcm, 0x3002),
      rational(pcm, 0x3d03),
      u32(pcm, 0x3d01),
      u32(pcm, 0x3d07),
      u32(pcm, 0x3d09),
      u16(pcm, 0x3d0a),
    ]).toEqual([[48000, 1], 960000, [48000, 1], 24, 2, 288000, 6]);
    expect(items(mobOf("a1#file"), 0x4403).map(slot)[0].segment).toEqual(["clip", "S", 480, 0, idHex("a1#tape"), 1]);
    expect(str(mobOf("a1#tape"), 0x4402)).toBe("MUSICWAV");
    const tapeTc = items(mobOf("m1#tape"), 0x4403).map(slot)[2].segment;
    expect(tapeTc).toEqual(["tc", 480, 1000, 24, 0]);
  });

  it("writes the header, identification, dictionary and an empty essence set", () => {
    const h = f.header;
    expect(h.classAuid).toBe(CLASS.Header);
    expect([...h.props.keys()]).toEqual([0x3b04, 0x3b03, 0x3b09, 0x3b07, 0x3b05, 0x3b06, 0x3b02, 0x3b01]);
    expect([auid(h, 0x3b09), u32(h, 0x3b07), hex(h, 0x3b05), hex(h, 0x3b02), u16(h, 0x3b01)]).toEqual([
      "0d011201-0100-0000-060e-2b3404010105",
      1,
      "0102",
      "ea07030405060700",
      0x4949,
    ]);
    const [ident] = items(h, 0x3b06);
    expect([str(ident, 0x3c01), str(ident, 0x3c02), str(ident, 0x3c04), str(ident, 0x3c08)]).toEqual([
      "Larkspurworks",
      "Splicewright",
      "1.0.0",
      "Splicewright",
    ]);
    expect(auid(ident, 0x3c05)).toBe(auid(ident, 0x3c09));
    const dict = child(h, 0x3b04);
    expect(items(dict, 0x2605).map((d) => [auid(d, 0x1b01), str(d, 0x1b02), str(d, 0x1b03)])).toEqual([
      [PICTURE, "Picture", "Picture data"],
      [SOUND, "Sound", "Sound data"],
      [TIMECODE, "Timecode", "Timecode data"],
    ]);
    const ops = items(dict, 0x2603);
    expect(ops.map((o) => [auid(o, 0x1b01), str(o, 0x1b02), str(o, 0x1b03), weak(o, 0x1e01), u8(o, 0x1e02), i32(o, 0x1e07)])).toEqual([
      [VIDEO_DISSOLVE, "Video Dissolve", "Video Dissolve transition", [2, PICTURE], 0, 2],
      ["0c3bea41-fc05-11d2-8a29-0050040ef7d2", "Mono Audio Dissolve", "Mono Audio Dissolve transition", [2, SOUND], 0, 2],
    ]);
    const essence = child(h, 0x3b03).props.get(0x1902)!;
    expect(essence.items).toEqual([]);
    // The set indexes key the mobs by MobID and the definitions by AUID.
    const mobIndex = child(h, 0x3b03).props.get(0x1901)!.index!;
    expect(Buffer.from(mobIndex.subarray(12, 15)).toString("hex")).toBe("014420");
    expect(Buffer.from(mobIndex.subarray(23, 55)).toString("hex")).toBe(idHex("Demo Cut#composition"));
  });

  it("lists the warnings the sequence causes, in order", () => {
    expect(warnings).toEqual([
      {
        code: "REEL_TRUNCATED",
        message: 'reel "A001 roll 2" written to the tape mob as "A001ROLL2" (Avid tape names are alphanumeric, max 32)',
        subject: "m2",
      },
      { code: "MEDIA_UNRESOLVED", message: "media a1 has no file path; Avid will import it offline", subject: "a1" },
      {
        code: "NAME_SANITIZED",
        message: "2 clip label(s) are replaced by the source media name; AAF names a timeline clip after its master clip, not per edit",
      },
      { code: "MARKERS_DROPPED", message: "1 timeline marker(s) are not written to AAF" },
    ]);
  });

  it("is a sound compound file that both independent readers open", () => {
    expect(verifyCompoundFile(bytes)).toEqual([]);
    const ole = olefileRead(bytes);
    expect(ole.issues).toEqual(["incorrect CLSID in OLE header"]);
    expect(ole.root_clsid).toBe("B3B398A5-1C90-11D4-8053-080036210804");
    const npm = npmCfbStreams(bytes);
    expect(new Map(Object.entries(ole.streams))).toEqual(npm);
    expect(npm.has("Header-2/Content-3b03/Mobs-1901{0}/Slots-4403{1}/Segment-4803/Components-1001{2}/OperationGroup-1801/properties")).toBe(
      true,
    );
    expect(auidText(bytes.subarray(8, 24))).toBe("0d010201-0200-0000-060e-2b3403020101");
    expect(new DataView(bytes.buffer).getUint16(26, true)).toBe(4);
  });

  it("matches the golden file byte for byte", () => {
    // The digest of sequenceToAaf(smallInput()); a deliberate change of the
    // file's bytes means printing sha256(bytes) here and pasting it in.
    expect({ size: bytes.length, sha256: sha256(bytes) }).toEqual({
      size: 237568,
      sha256: "97cec4be1aefa63dbb51bbc3f02cff740c6f6516a0f633158a61d2f0ff2ca5b7",
    });
  });
});
