import { afterAll, describe, expect, it } from "vitest";
import {
  CfbWriteError,
  compareCfbNames,
  completeTreeRoot,
  writeCompoundFile as writeUnchecked,
  type CfbNode,
  type CfbOptions,
} from "./writer";
import { CfbTree } from "./tree";
import { verifyCompoundFile } from "./verify";
import { childOf, readCompoundFile, type ReadNode } from "./testing/reader";
import { npmCfbStreams, olefileRead, olefileReadMany, sha256 } from "./testing/independent";

// Every file a test writes is also read back by both independent readers
// after the suite, in one olefile run.
const written: Array<{ bytes: Uint8Array; children: CfbNode[] }> = [];
function writeCompoundFile(input: CfbOptions | CfbNode[]): Uint8Array {
  const bytes = writeUnchecked(input);
  written.push({ bytes, children: Array.isArray(input) ? input : (input.children as CfbNode[]) });
  return bytes;
}
afterAll(() => {
  const small = written.filter((w) => w.bytes.length < 1024 * 1024);
  const views = olefileReadMany(small.map((w) => w.bytes));
  small.forEach((w, i) => {
    const want = expectedStreams(w.children);
    expect(views[i].issues.filter((m) => m !== AAF_HEADER_ISSUE)).toEqual([]);
    expect(new Map(Object.entries(views[i].streams))).toEqual(want);
    expect(npmCfbStreams(w.bytes)).toEqual(want);
  });
  expect(small.length).toBeGreaterThan(10);
});

const END = 0xfffffffe;
const FREE = 0xffffffff;
const FATSECT = 0xfffffffd;
const DIFSECT = 0xfffffffc;

function pattern(n: number, seed = 1): Uint8Array {
  const out = new Uint8Array(n);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < n; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}

const stream = (name: string, data: Uint8Array): CfbNode => ({ kind: "stream", name, data });
const storage = (name: string, children: CfbNode[], clsid?: Uint8Array): CfbNode => ({
  kind: "storage",
  name,
  children,
  clsid,
});

/** Paths of every stream in an input tree with their digests. */
function expectedStreams(children: CfbNode[], prefix = ""): Map<string, { size: number; sha256: string }> {
  const out = new Map<string, { size: number; sha256: string }>();
  for (const c of children) {
    const path = prefix + c.name;
    if (c.kind === "stream") out.set(path, { size: c.data.length, sha256: sha256(c.data) });
    else for (const [k, v] of expectedStreams(c.children, path + "/")) out.set(k, v);
  }
  return out;
}

const AAF_HEADER_ISSUE = "incorrect CLSID in OLE header";

/** Both independent readers see exactly the streams of the input, and olefile finds nothing wrong. */
function expectReadersAgree(bytes: Uint8Array, children: CfbNode[], allowHeaderClsid = false): void {
  const want = expectedStreams(children);
  const ole = olefileRead(bytes);
  const issues = ole.issues.filter((m) => !(allowHeaderClsid && m === AAF_HEADER_ISSUE));
  expect(issues).toEqual([]);
  expect(new Map(Object.entries(ole.streams))).toEqual(want);
  const npm = npmCfbStreams(bytes);
  expect(npm).toEqual(want);
}

function header(bytes: Uint8Array) {
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u32 = (o: number) => dv.getUint32(o, true);
  return {
    minor: dv.getUint16(24, true),
    version: dv.getUint16(26, true),
    byteOrder: dv.getUint16(28, true),
    sectorShift: dv.getUint16(30, true),
    miniShift: dv.getUint16(32, true),
    dirSectors: u32(40),
    fatSectors: u32(44),
    firstDir: u32(48),
    txn: u32(52),
    cutoff: u32(56),
    firstMiniFat: u32(60),
    miniFatSectors: u32(64),
    firstDifat: u32(68),
    difatSectors: u32(72),
    headerFat: Array.from({ length: 109 }, (_, i) => u32(76 + i * 4)),
  };
}

describe("writeCompoundFile: header and sizes", () => {
  it.each([
    [4, 12288, 12, 1],
    [3, 1536, 9, 0],
  ] as const)("an empty version %i file is %i bytes with exact header fields", (version, size, shift, dirCount) => {
    const bytes = writeCompoundFile({ version, children: [] });
    expect(bytes.length).toBe(size);
    expect(Array.from(bytes.subarray(0, 8))).toEqual([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
    expect(header(bytes)).toEqual({
      minor: 0x3e,
      version,
      byteOrder: 0xfffe,
      sectorShift: shift,
      miniShift: 6,
      dirSectors: dirCount,
      fatSectors: 1,
      firstDir: 0,
      txn: 0,
      cutoff: 4096,
      firstMiniFat: END,
      miniFatSectors: 0,
      firstDifat: END,
      difatSectors: 0,
      headerFat: [1, ...Array(108).fill(FREE)],
    });
    const f = readCompoundFile(bytes);
    expect(f.fat.slice(0, 3)).toEqual([END, FATSECT, FREE]);
    expect(f.entries[0]).toMatchObject({ name: "Root Entry", type: 5, color: 1, child: FREE, start: END, size: 0 });
    // Unused directory slots: links NOSTREAM, everything else zero.
    const slot = bytes.subarray((1 << shift) + 128, (1 << shift) + 256);
    expect(slot.subarray(0, 68).every((b) => b === 0)).toBe(true);
    expect(Array.from(slot.subarray(68, 80))).toEqual(Array(12).fill(0xff));
    expect(slot.subarray(80).every((b) => b === 0)).toBe(true);
    expectReadersAgree(bytes, []);
  });

  it("puts the 512-byte header into a zero-filled 4,096-byte sector in version 4 and sets both CLSIDs", () => {
    const clsid = Uint8Array.from({ length: 16 }, (_, i) => i + 1);
    const fileClsid = Uint8Array.from({ length: 16 }, (_, i) => 0xf0 + i);
    const bytes = writeCompoundFile({ version: 4, clsid, fileClsid, children: [stream("a", pattern(10))] });
    expect(bytes.subarray(8, 24)).toEqual(fileClsid);
    expect(bytes.subarray(512, 4096).every((b) => b === 0)).toBe(true);
    expect(readCompoundFile(bytes).entries[0].clsid).toEqual(clsid);
    const ole = olefileRead(bytes);
    expect(ole.issues).toEqual([AAF_HEADER_ISSUE]);
    expect(ole.root_clsid).toBe("04030201-0605-0807-090A-0B0C0D0E0F10");
  });

  it("accepts a plain list of children as version 3 with zero CLSIDs", () => {
    const bytes = writeCompoundFile([stream("x", pattern(3))]);
    expect(header(bytes).version).toBe(3);
    expect(bytes.subarray(8, 24).every((b) => b === 0)).toBe(true);
  });
});

describe("writeCompoundFile: mini stream and regular sectors", () => {
  it("keeps 4,095 bytes in the mini stream and gives 4,096 bytes regular sectors", () => {
    const small = pattern(4095, 7);
    const big = pattern(4096, 9);
    const children = [stream("small", small), stream("big", big), stream("empty", new Uint8Array(0))];
    const bytes = writeCompoundFile({ version: 3, children });
    const f = readCompoundFile(bytes);
    const byName = (n: string) => f.entries.find((e) => e.name === n)!;
    expect(byName("empty")).toMatchObject({ start: END, size: 0 });
    // Large streams come first: "big" takes sectors 0..7, the mini stream 8..15.
    expect(byName("big")).toMatchObject({ start: 0, size: 4096 });
    expect(f.fat.slice(0, 8)).toEqual([1, 2, 3, 4, 5, 6, 7, END]);
    expect(byName("small")).toMatchObject({ start: 0, size: 4095 });
    expect(f.miniFat.slice(0, 64)).toEqual([...Array.from({ length: 63 }, (_, i) => i + 1), END]);
    expect(f.miniFat[64]).toBe(FREE);
    expect(f.entries[0]).toMatchObject({ start: 8, size: 64 * 64 });
    const h = header(bytes);
    expect([h.firstMiniFat, h.miniFatSectors, h.firstDir]).toEqual([16, 1, 17]);
    expect(f.fat.slice(16, 20)).toEqual([END, END, FATSECT, FREE]);
    expectReadersAgree(bytes, children);
  });

  it("pads each small stream to whole mini sectors in entry order", () => {
    const children = [stream("b", pattern(65, 3)), stream("a", pattern(1, 4))];
    const f = readCompoundFile(writeCompoundFile(children));
    const a = f.entries.find((e) => e.name === "a")!;
    const b = f.entries.find((e) => e.name === "b")!;
    expect([a.start, b.start, f.entries[0].size]).toEqual([0, 1, 3 * 64]);
    expect(f.miniFat.slice(0, 4)).toEqual([END, 2, END, FREE]);
  });

  it("writes multi-MiB streams in version 4 that both readers read back", () => {
    const version = 4;
    const children: CfbNode[] = [
      stream("huge", pattern(5 * 1024 * 1024 + 17, 11)),
      storage("dir", [stream("mid", pattern(70000, 12)), stream("tiny", pattern(100, 13))]),
      stream("other", pattern(300000, 14)),
    ];
    const bytes = writeCompoundFile({ version, children });
    expect(verifyCompoundFile(bytes)).toEqual([]);
    expectReadersAgree(bytes, children);
  });

  it("adds DIFAT sectors after the FAT sectors once more than 109 FAT sectors are needed", () => {
    // Version 3: 109 FAT sectors describe 13,952 sectors (about 6.8 MiB).
    const children = [stream("big", pattern(8 * 1024 * 1024, 21))];
    const bytes = writeCompoundFile({ version: 3, children });
    const h = header(bytes);
    const dataSectors = 16384 + 1; // the stream and one directory sector
    expect(h.fatSectors).toBe(Math.ceil((dataSectors + h.fatSectors + h.difatSectors) / 128));
    expect(h.fatSectors).toBe(130);
    expect(h.difatSectors).toBe(1);
    expect(h.headerFat).toEqual(Array.from({ length: 109 }, (_, i) => dataSectors + i));
    expect(h.firstDifat).toBe(dataSectors + 130);
    const f = readCompoundFile(bytes);
    expect(f.fat[dataSectors]).toBe(FATSECT);
    expect(f.fat[dataSectors + 129]).toBe(FATSECT);
    expect(f.fat[dataSectors + 130]).toBe(DIFSECT);
    const dv = new DataView(bytes.buffer);
    const difat = 512 * (h.firstDifat + 1);
    expect(dv.getUint32(difat, true)).toBe(dataSectors + 109);
    expect(dv.getUint32(difat + 20 * 4, true)).toBe(dataSectors + 129);
    expect(dv.getUint32(difat + 21 * 4, true)).toBe(FREE);
    expect(dv.getUint32(difat + 127 * 4, true)).toBe(END);
    expect(bytes.length).toBe(512 * (1 + dataSectors + 131));
    expectReadersAgree(bytes, children);
  });
});

describe("writeCompoundFile: directory order and sibling trees", () => {
  it("orders names by length first, then case-folded unit by unit", () => {
    const names = ["referenced properties", "properties", "Header-2", "MetaDictionary-1"];
    expect([...names].sort(compareCfbNames)).toEqual(["Header-2", "properties", "MetaDictionary-1", "referenced properties"]);
    expect(compareCfbNames("abc", "ABD")).toBe(-1);
    expect(compareCfbNames("ABC", "abc")).toBe(0);
    expect(compareCfbNames("zz", "aaa")).toBe(-1);
    expect(compareCfbNames("é", "É")).toBe(0);
  });

  it("numbers entries in pre-order with sorted children", () => {
    const f = readCompoundFile(
      writeCompoundFile([
        storage("b", [stream("y", pattern(1)), stream("x", pattern(1))]),
        stream("a", pattern(1)),
        storage("cc", [stream("z", pattern(1))]),
      ]),
    );
    expect(f.entries.slice(0, 7).map((e) => e.name)).toEqual(["Root Entry", "a", "b", "x", "y", "cc", "z"]);
    // Deeper than the numbering's first stack.
    let deep: CfbNode = stream("leaf", pattern(3));
    for (let d = 99; d >= 0; d--) deep = storage(`d${d}`, [deep, stream("s", pattern(1, d + 1))]);
    const g = readCompoundFile(writeCompoundFile([deep]));
    expect(g.entries.slice(1, 5).map((e) => e.name)).toEqual(["d0", "s", "d1", "s"]);
    expect(g.entries.filter((e) => e.type !== 0).at(-1)!.name).toBe("leaf");
  });

  it("builds a complete tree of five children rooted at the fourth with the last level red", () => {
    const children = ["e", "d", "c", "b", "a"].map((n) => stream(n, pattern(1)));
    const f = readCompoundFile(writeCompoundFile(children));
    const e = (name: string) => f.entries.find((x) => x.name === name)!;
    expect(f.entries[0].child).toBe(e("d").id);
    expect([e("d").left, e("d").right]).toEqual([e("b").id, e("e").id]);
    expect([e("b").left, e("b").right]).toEqual([e("a").id, e("c").id]);
    expect(["a", "b", "c", "d", "e"].map((n) => e(n).color)).toEqual([0, 1, 0, 1, 1]);
  });

  it("keeps every tree size a valid red-black tree that both readers walk", () => {
    expect([1, 2, 3, 4, 5, 6, 7, 8].map(completeTreeRoot)).toEqual([0, 1, 1, 2, 3, 3, 3, 4]);
    for (const k of [1, 2, 3, 7, 8, 15, 40]) {
      const children = Array.from({ length: k }, (_, i) => stream(`s${i}`, pattern(i + 1, i + 1)));
      const f = readCompoundFile(writeCompoundFile(children));
      const colours = f.entries.slice(1, k + 1).map((x) => x.color);
      if (((k + 1) & k) === 0) expect(colours.every((c) => c === 1)).toBe(true);
      else expect(colours.filter((c) => c === 0).length).toBe(k - (2 ** Math.floor(Math.log2(k)) - 1));
      expect(f.root.children.map((c) => c.name)).toEqual([...children.map((c) => c.name)].sort(compareCfbNames));
    }
    const wide = Array.from({ length: 40 }, (_, i) => stream(`s${i}`, pattern(5, i + 1)));
    expectReadersAgree(writeCompoundFile({ version: 4, children: [storage("w", wide)] }), [storage("w", wide)]);
  });

  it("sorts children however they come: in order, nearly in order, reversed, and refuses an equal name in each", () => {
    const names = Array.from({ length: 120 }, (_, i) => `Item{${i.toString(16)}}`);
    const nearly = [...names.slice(3), "properties", ...names.slice(0, 3).reverse(), "Item index"];
    const reversed = [...names].reverse();
    for (const order of [names, nearly, reversed, reversed.slice(0, 12)]) {
      const children = order.map((n, i) => stream(n, pattern(3, i + 1)));
      const f = readCompoundFile(writeCompoundFile([storage("s", children)]));
      expect(childOf(f.root, "s").children.map((c) => c.name)).toEqual([...order].sort(compareCfbNames));
      const twice = [...children, stream(order[order.length >> 1].toUpperCase(), pattern(1))];
      expect(() => writeUnchecked([storage("s", twice)])).toThrow(
        `duplicate entry name "${order[order.length >> 1].toUpperCase()}" in storage "s"`,
      );
    }
  });

  it("writes a tree built entry by entry exactly as the same nodes, grafted parts and item names included", () => {
    const clsid = Uint8Array.from({ length: 16 }, (_, i) => i + 1);
    const nodes: CfbNode[] = [
      {
        kind: "storage",
        name: "Part",
        clsid,
        stateBits: 7,
        children: [stream("properties", pattern(70, 2)), stream("big", pattern(5000, 3))],
      },
      storage("List", [
        stream("L{0}", pattern(1, 4)),
        stream("L{a}", pattern(2, 5)),
        stream("L{1f}", pattern(3, 6)),
        stream("properties", pattern(4, 7)),
      ]),
    ];
    const part = new CfbTree();
    const p = part.storage(clsid, 7);
    part.attach(p, part.streamOf(pattern(70, 2)), "properties");
    part.attach(p, part.streamOf(pattern(5000, 3)), "big");
    const tree = new CfbTree(2, 16);
    tree.attach(0, tree.graft(part, p), "Part");
    const list = tree.storage();
    tree.attach(0, list, "List");
    [0, 0xa, 0x1f].forEach((i, k) => tree.attachItem(list, tree.streamOf(pattern(k + 1, k + 4)), "L", i));
    tree.attach(list, tree.streamOf(pattern(4, 7)), "properties");
    tree.storage(); // never attached: left out
    expect(sha256(writeUnchecked({ version: 4, children: tree }))).toBe(sha256(writeUnchecked({ version: 4, children: nodes })));
    expect(tree.toNode(0)).toEqual({ kind: "storage", name: "Root Entry", children: nodes });
  });

  it("stores storage CLSIDs and state bits and leaves streams' zero", () => {
    const clsid = Uint8Array.from({ length: 16 }, (_, i) => 0xa0 + i);
    const nodes: CfbNode[] = [{ kind: "storage", name: "S", clsid, stateBits: 0x1234, children: [stream("t", pattern(2))] }];
    const f = readCompoundFile(writeCompoundFile(nodes));
    const s: ReadNode = childOf(f.root, "S");
    expect(s.clsid).toEqual(clsid);
    expect(s.entry.stateBits).toBe(0x1234);
    expect(childOf(s, "t").clsid.every((b) => b === 0)).toBe(true);
  });
});

describe("writeCompoundFile: bad input", () => {
  const bad = (opts: CfbOptions | CfbNode[]) => {
    try {
      writeCompoundFile(opts);
    } catch (e) {
      expect(e).toBeInstanceOf(CfbWriteError);
      expect((e as CfbWriteError).name).toBe("CfbWriteError");
      expect((e as CfbWriteError).code).toBe("BAD_INPUT");
      return (e as Error).message;
    }
    throw new Error("no error");
  };
  it.each<[string, CfbOptions | CfbNode[], string]>([
    ["root clsid", { clsid: new Uint8Array(15), children: [] }, "root entry clsid must be 16 bytes, got 15"],
    ["file clsid", { fileClsid: new Uint8Array(17), children: [] }, "file header clsid must be 16 bytes, got 17"],
    ["storage clsid", [storage("Stor", [], new Uint8Array(4))], "Stor clsid must be 16 bytes, got 4"],
    ["duplicate", [stream("abc", pattern(1)), stream("ABC", pattern(1))], 'duplicate entry name "ABC" in storage "Root Entry"'],
    ["nested duplicate", [storage("P", [stream("x", pattern(1)), storage("X", [])])], 'duplicate entry name "X" in storage "P"'],
    ["empty name", [stream("", pattern(1))], "entry name must not be empty"],
    ["long name", [stream("n".repeat(32), pattern(1))], `entry name "${"n".repeat(32)}" is 32 UTF-16 units, max 31`],
  ])("%s", (_, opts, message) => {
    expect(bad(opts)).toBe(message);
  });
  it("accepts a name of exactly 31 units", () => {
    expect(() => writeCompoundFile([stream("n".repeat(31), pattern(1))])).not.toThrow();
  });
});

describe("verifyCompoundFile", () => {
  // Damaged on purpose, so kept out of the independent readers' run.
  const base = () =>
    writeUnchecked({
      version: 3,
      children: [stream("big", pattern(9000, 2)), storage("s", [stream("a", pattern(100, 3)), stream("b", pattern(200, 4))])],
    });
  const u32set = (b: Uint8Array, o: number, v: number) => new DataView(b.buffer).setUint32(o, v, true);
  it("passes the writer's output and reports each kind of damage", () => {
    expect(verifyCompoundFile(base())).toEqual([]);
    const cases: [string, (b: Uint8Array) => void, RegExp][] = [
      ["FAT count", (b) => u32set(b, 44, 2), /FAT sector/],
      ["DIFAT count", (b) => u32set(b, 72, 1), /DIFAT/],
      ["broken chain", (b) => u32set(b, 512 * (1 + readCompoundFile(b).header.getUint32(76, true)) + 4 * 3, 0xfffffffe), /chain of/],
      ["looping chain", (b) => u32set(b, 512 * (1 + readCompoundFile(b).header.getUint32(76, true)) + 4 * 3, 0), /already used|longer/],
      ["v3 directory count", (b) => u32set(b, 40, 1), /directory sector count/],
      [
        "tree order",
        (b) => {
          // Swap the names "a" and "b" so the in-order walk of "s" is descending.
          const f = readCompoundFile(b);
          const dir = 512 * (1 + header(b).firstDir);
          const a = f.entries.find((e) => e.name === "a")!;
          const bb = f.entries.find((e) => e.name === "b")!;
          new DataView(b.buffer).setUint16(dir + a.id * 128, 0x62, true);
          new DataView(b.buffer).setUint16(dir + bb.id * 128, 0x61, true);
        },
        /out of order/,
      ],
      [
        "two reds",
        (b) => {
          const f = readCompoundFile(b);
          const dir = 512 * (1 + header(b).firstDir);
          for (const e of f.entries.filter((x) => x.name === "s" || x.name === "big")) b[dir + e.id * 128 + 67] = 0;
        },
        /red|black/,
      ],
    ];
    for (const [what, damage, want] of cases) {
      const b = base();
      damage(b);
      const problems = verifyCompoundFile(b);
      expect(problems.join("; "), what).toMatch(want);
    }
  });
});
