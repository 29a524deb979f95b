// Tests-only reader of compound files: the raw header, FAT, directory
// entries and a tree of storages with their streams' bytes. It looks at what
// the writer produced and checks little itself: every file it reads goes
// through verifyCompoundFile first, and one with a fault is refused.

import { verifyCompoundFile } from "../verify";

export type RawEntry = {
  id: number;
  name: string;
  type: number;
  color: number;
  left: number;
  right: number;
  child: number;
  clsid: Uint8Array;
  stateBits: number;
  start: number;
  size: number;
};

export type ReadNode = {
  name: string;
  type: "root" | "storage" | "stream";
  clsid: Uint8Array;
  entry: RawEntry;
  children: ReadNode[]; // in sibling-tree (in-order) order
  data: Uint8Array; // empty for storages
};

export type ReadFile = {
  header: DataView;
  sectorSize: number;
  fat: number[];
  miniFat: number[];
  entries: RawEntry[];
  root: ReadNode;
};

const END = 0xfffffffe;
const NONE = 0xffffffff;

export function readCompoundFile(bytes: Uint8Array): ReadFile {
  const problems = verifyCompoundFile(bytes);
  if (problems.length > 0) throw new Error(`not a sound compound file: ${problems.join("; ")}`);
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u32 = (o: number) => dv.getUint32(o, true);
  const S = 1 << dv.getUint16(30, true);
  const C = S / 4;
  const at = (s: number) => S * (s + 1);
  const fatSectors: number[] = [];
  const nFat = u32(44);
  for (let i = 0; i < Math.min(109, nFat); i++) fatSectors.push(u32(76 + i * 4));
  for (let d = u32(68); d !== END && fatSectors.length < nFat; d = u32(at(d) + (C - 1) * 4)) {
    for (let j = 0; j < C - 1 && fatSectors.length < nFat; j++) fatSectors.push(u32(at(d) + j * 4));
  }
  const fat: number[] = [];
  for (const s of fatSectors) for (let j = 0; j < C; j++) fat.push(u32(at(s) + j * 4));
  const chain = (start: number, table: number[]): number[] => {
    const out: number[] = [];
    for (let s = start; s !== END && s !== NONE; s = table[s]) {
      if (out.length > table.length) throw new Error("chain loops");
      out.push(s);
    }
    return out;
  };
  const readChain = (start: number, size: number): Uint8Array => {
    const out = new Uint8Array(size);
    let off = 0;
    for (const s of chain(start, fat)) {
      const n = Math.min(S, size - off);
      if (n <= 0) break;
      out.set(bytes.subarray(at(s), at(s) + n), off);
      off += n;
    }
    return out;
  };
  const dirSecs = chain(u32(48), fat);
  const entries: RawEntry[] = [];
  for (const s of dirSecs) {
    for (let k = 0; k < S / 128; k++) {
      const o = at(s) + k * 128;
      const len = dv.getUint16(o + 64, true);
      let name = "";
      for (let u = 0; u < Math.max(0, len / 2 - 1); u++) name += String.fromCharCode(dv.getUint16(o + u * 2, true));
      entries.push({
        id: entries.length,
        name,
        type: bytes[o + 66],
        color: bytes[o + 67],
        left: u32(o + 68),
        right: u32(o + 72),
        child: u32(o + 76),
        clsid: bytes.slice(o + 80, o + 96),
        stateBits: u32(o + 96),
        start: u32(o + 116),
        size: u32(o + 120) + u32(o + 124) * 2 ** 32,
      });
    }
  }
  const miniFatBytes = readChain(u32(60), u32(64) * S);
  const mdv = new DataView(miniFatBytes.buffer);
  const miniFat: number[] = [];
  for (let i = 0; i < miniFatBytes.length / 4; i++) miniFat.push(mdv.getUint32(i * 4, true));
  const rootEntry = entries[0];
  const miniStream = readChain(rootEntry.start, rootEntry.size);
  const streamData = (e: RawEntry): Uint8Array => {
    if (e.size === 0) return new Uint8Array(0);
    if (e.size >= 4096) return readChain(e.start, e.size);
    const out = new Uint8Array(e.size);
    let off = 0;
    for (const m of chain(e.start, miniFat)) {
      const n = Math.min(64, e.size - off);
      out.set(miniStream.subarray(m * 64, m * 64 + n), off);
      off += n;
    }
    return out;
  };
  const node = (e: RawEntry): ReadNode => {
    const children: ReadNode[] = [];
    const inorder = (id: number) => {
      if (id === NONE) return;
      inorder(entries[id].left);
      children.push(node(entries[id]));
      inorder(entries[id].right);
    };
    if (e.type !== 2) inorder(e.child);
    return {
      name: e.name,
      type: e.type === 5 ? "root" : e.type === 1 ? "storage" : "stream",
      clsid: e.clsid,
      entry: e,
      children,
      data: e.type === 2 ? streamData(e) : new Uint8Array(0),
    };
  };
  return { header: new DataView(bytes.buffer, bytes.byteOffset, 512), sectorSize: S, fat, miniFat, entries, root: node(rootEntry) };
}

/** The child of a storage by name; throws when missing so tests fail loudly. */
export function childOf(n: ReadNode, name: string): ReadNode {
  const c = n.children.find((x) => x.name === name);
  if (!c) throw new Error(`no "${name}" in "${n.name}" (has ${n.children.map((x) => x.name).join(", ")})`);
  return c;
}
