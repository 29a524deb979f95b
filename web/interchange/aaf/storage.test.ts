import { describe, expect, it } from "vitest";
import { CfbWriteError, type CfbNode, type CfbStorage, type CfbStream } from "../cfb/writer";
import {
  auidBytes,
  encBoolean,
  encInt32,
  encInt64,
  encRational,
  encString,
  encStringArray,
  encTimeStamp,
  encUInt16,
  encUInt32,
} from "./encode";
import {
  AafEncoder,
  aafFileRoot,
  aafObjectStorage,
  aafPropertyStorageName,
  encodeObject,
  META_DICTIONARY_STORAGE,
  referencedPropertiesStream,
  type AafObject,
} from "./storage";

const hex = (b: Uint8Array) => Buffer.from(b).toString("hex");
const find = (s: CfbStorage, name: string): CfbNode => {
  const c = s.children.find((x) => x.name === name);
  if (!c) throw new Error(`no ${name} in ${s.name}: ${s.children.map((x) => x.name).join(", ")}`);
  return c;
};
const streamData = (s: CfbStorage, name: string) => (find(s, name) as CfbStream).data;
const K1 = "0d010101-0101-0900-060e-2b3402060101";
const K2 = "01030202-0100-0000-060e-2b3404010101";
const leaf = (): AafObject => ({ classAuid: K1, props: new Map([[0x0202, { form: "data", data: encInt64(7) }]]) });

describe("value encodings", () => {
  it("writes AUIDs in the GUID layout", () => {
    expect(Array.from(auidBytes("0d010101-0101-1100-060e-2b3402060101"))).toEqual([
      0x01, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x00, 0x11, 0x06, 0x0e, 0x2b, 0x34, 0x02, 0x06, 0x01, 0x01,
    ]);
    expect(() => auidBytes("1234")).toThrow(RangeError);
  });

  it.each<[string, Uint8Array, string]>([
    ["Int32 truncates toward zero", encInt32(-2.9), "feffffff"],
    ["Int64 negative", encInt64(-5), "fbffffffffffffff"],
    ["Int64 large", encInt64(2 ** 40 + 1.7), "0100000000010000"],
    ["UInt16", encUInt16(0x4949), "4949"],
    ["Boolean", encBoolean(true), "01"],
    ["String with terminator", encString("Ab"), "410062000000"],
    ["String array", encStringArray(["a", ""]), "610000000000"],
    ["Rational", encRational(30000, 1001), "30750000e9030000"],
    ["TimeStamp", encTimeStamp("2026-03-04T05:06:07.123Z"), "ea07030405060700"],
    ["TimeStamp with a space", encTimeStamp("1999-12-31 23:59:58"), "cf070c1f173b3a00"],
    ["TimeStamp of other text", encTimeStamp("yesterday"), "0000010100000000"],
    ["Int64 large negative", encInt64(-(2 ** 40) - 3), "fdfffffffffeffff"],
    ["Int64 past 2^53", encInt64(2 ** 60 + 2 ** 12), "0010000000000010"],
    ["Int64 negative past 2^53", encInt64(-(2 ** 60)), "00000000000000f0"],
    ["UInt32 wraps", encUInt32(-1), "ffffffff"],
    ["UInt16 wraps", encUInt16(0x12345), "4523"],
  ])("%s", (_, bytes, want) => {
    expect(hex(bytes)).toBe(want);
  });

  it("refuses a length that is not a number rather than writing garbage", () => {
    expect(() => encInt64(Number.NaN)).toThrow(RangeError);
  });
});

describe("aafPropertyStorageName", () => {
  it.each<[string, number, boolean, string]>([
    ["Segment", 0x4803, false, "Segment-4803"],
    ["EssenceDescription", 0x4701, false, "EssenceDescription-4701"],
    ["ClassDefinitions", 3, true, "ClassDefinitions-3"],
    ["IdentificationList", 0x3b06, true, "Identifi-ionList-3b06"],
    ["OperationDefinitions", 0x2603, true, "Operatio-nitions-2603"],
    ["Mobs", 0x1901, true, "Mobs-1901"],
  ])("%s, local id %i", (name, pid, collection, want) => {
    expect(aafPropertyStorageName(name, pid, collection)).toBe(want);
  });
  it("keeps every collection name short enough for its item suffix and index stream", () => {
    const name = aafPropertyStorageName("X".repeat(40), 0xffff, true);
    expect(name.length).toBe(21);
    expect(`${name}{ffff}`.length).toBeLessThanOrEqual(31);
    expect(aafPropertyStorageName("Y".repeat(40), 0xffff, false).length).toBe(30);
  });
});

describe("aafObjectStorage", () => {
  it("writes each property form with its index stream and the properties stream last", () => {
    const obj: AafObject = {
      classAuid: K1,
      props: new Map([
        [0x0201, { form: "weakRef", index: 2, key: K2 }],
        [0x4803, { form: "strongRef", name: "Segment", child: leaf() }],
        [0x1001, { form: "strongVector", name: "Components", items: [leaf(), leaf()] }],
        [0x1901, { form: "strongSet", name: "Mobs", items: [leaf()], keys: [new Uint8Array(32).fill(9)], keyPid: 0x4401 }],
        [0x1c, { form: "weakVector", name: "MemberTypes", index: 1, keys: [K1, K2] }],
      ]),
    };
    const s = aafObjectStorage("Thing-1", obj);
    expect(s.name).toBe("Thing-1");
    expect(s.clsid).toEqual(auidBytes(K1));
    expect(s.children.map((c) => c.name)).toEqual([
      "Segment-4803",
      "Components-1001{0}",
      "Components-1001{1}",
      "Components-1001 index",
      "Mobs-1901{0}",
      "Mobs-1901 index",
      "MemberTypes-1c index",
      "properties",
    ]);
    expect(hex(streamData(s, "Components-1001 index"))).toBe("02000000" + "02000000" + "ffffffff" + "00000000" + "01000000");
    expect(hex(streamData(s, "Mobs-1901 index"))).toBe(
      "01000000" + "01000000" + "ffffffff" + "0144" + "20" + "00000000" + "01000000" + "09".repeat(32),
    );
    expect(hex(streamData(s, "MemberTypes-1c index"))).toBe("02000000" + "0100" + "0500" + "10" + hex(auidBytes(K1)) + hex(auidBytes(K2)));
    const props = streamData(s, "properties");
    const weak = "0200" + "0500" + "10" + hex(auidBytes(K2));
    const name = (t: string) => hex(encString(t));
    expect(hex(props)).toBe(
      "4c20" +
        "0500" +
        "0102" +
        "0200" +
        "1500" +
        "0348" +
        "2200" +
        "1a00" +
        "0110" +
        "3200" +
        "2000" +
        "0119" +
        "3a00" +
        "1400" +
        "1c00" +
        "1200" +
        "1e00" +
        weak +
        name("Segment-4803") +
        name("Components-1001") +
        name("Mobs-1901") +
        name("MemberTypes-1c"),
    );
    const seg = find(s, "Segment-4803") as CfbStorage;
    expect(hex(streamData(seg, "properties"))).toBe("4c200100" + "0202" + "8200" + "0800" + "0700000000000000");
  });

  it("writes an empty strong set as a 15-byte index with key length 16", () => {
    const s = aafObjectStorage("C", {
      classAuid: K1,
      props: new Map([[0x1902, { form: "strongSet", name: "EssenceData", items: [], keys: [], keyPid: 0x2701 }]]),
    });
    expect(hex(streamData(s, "EssenceData-1902 index"))).toBe("00000000" + "00000000" + "ffffffff" + "0127" + "10");
  });

  it("refuses a value longer than its 16-bit length field instead of writing a corrupt file", () => {
    const long = "x".repeat(32768); // 65,538 bytes with its terminator
    const obj: AafObject = { classAuid: K1, props: new Map([[0x4402, { form: "data", data: encString(long) }]]) };
    expect(() => aafObjectStorage("Mob-1", obj)).toThrow(CfbWriteError);
    expect(() => aafObjectStorage("Mob-1", obj)).toThrow('property 0x4402 of "Mob-1" is 65538 bytes, max 65535');
    const fits: AafObject = { classAuid: K1, props: new Map([[0x4402, { form: "data", data: encString("x".repeat(32766)) }]]) };
    expect(() => aafObjectStorage("Mob-1", fits)).not.toThrow();
  });
});

describe("file root", () => {
  it("writes the referenced-properties table and the root properties stream exactly", () => {
    expect(hex(referencedPropertiesStream())).toBe(
      "4c" + "0400" + "0e000000" + "010003000000" + "010004000000" + "0200043b05260000" + "0200043b03260000",
    );
    const e = new AafEncoder();
    aafFileRoot(e, encodeObject(e, leaf()), encodeObject(e, leaf()));
    const root = e.tree.toNode(0) as CfbStorage;
    expect(root.children.map((c) => c.name)).toEqual([META_DICTIONARY_STORAGE, "Header-2", "referenced properties", "properties"]);
    const props = streamData(root, "properties");
    expect(hex(props)).toBe(
      "4c200200" + "0100" + "2200" + "2200" + "0200" + "2200" + "1200" + hex(encString("MetaDictionary-1")) + hex(encString("Header-2")),
    );
  });
});
