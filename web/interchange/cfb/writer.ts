// Compound File Binary writer: a tree of named storages and streams becomes
// the bytes of a version 3 (512-byte sectors) or version 4 (4,096-byte
// sectors) compound file, built in one pass into one array. Nothing is read
// back or patched; the finished bytes are checked by verifyCompoundFile
// before they are handed out.

import {
  CFB_SIGNATURE, DIFSECT, DIR_ENTRY_SIZE, ENDOFCHAIN, FATSECT, FREESECT, HEADER_FAT_SLOTS,
  MAX_NAME_UNITS, MINI_SECTOR_SIZE, MINI_STREAM_CUTOFF, NOSTREAM, compareCfbNames,
} from "./constants";
import { verifyCompoundFile } from "./verify";

export { compareCfbNames } from "./constants";

export type CfbStorage = {
  kind: "storage";
  name: string;
  children: CfbNode[];
  clsid?: Uint8Array;
  stateBits?: number;
};

export type CfbStream = { kind: "stream"; name: string; data: Uint8Array };

export type CfbNode = CfbStorage | CfbStream;

export type CfbOptions = {
  version?: 3 | 4;
  clsid?: Uint8Array;
  fileClsid?: Uint8Array;
  children: CfbNode[];
};

export type CfbErrorCode = "BAD_INPUT" | "SELF_CHECK";

export class CfbWriteError extends Error {
  readonly code: CfbErrorCode;
  constructor(code: CfbErrorCode, message: string) {
    super(message);
    this.name = "CfbWriteError";
    this.code = code;
  }
}

const ROOT_NAME = "Root Entry";
const ZERO_CLSID = new Uint8Array(16);

/** The directory, entry by entry in directory order, as flat arrays (entry 0 is the root). */
type Directory = {
  count: number;
  name: string[];
  type: Uint8Array;
  color: Uint8Array;
  left: Uint32Array;
  right: Uint32Array;
  child: Uint32Array;
  clsid: Uint8Array[];
  stateBits: Uint32Array;
  start: Uint32Array;
  size: Float64Array;
  data: Array<Uint8Array | null>;
};

function checkClsid(what: string, clsid: Uint8Array | undefined): Uint8Array {
  if (clsid === undefined) return ZERO_CLSID;
  if (!(clsid instanceof Uint8Array) || clsid.length !== 16) {
    const got = clsid instanceof Uint8Array ? clsid.length : typeof clsid;
    throw new CfbWriteError("BAD_INPUT", `${what} clsid must be 16 bytes, got ${got}`);
  }
  return clsid;
}

function checkName(name: string): void {
  if (name.length === 0) throw new CfbWriteError("BAD_INPUT", "entry name must not be empty");
  if (name.length > MAX_NAME_UNITS) {
    throw new CfbWriteError(
      "BAD_INPUT",
      `entry name "${name}" is ${name.length} UTF-16 units, max ${MAX_NAME_UNITS}`,
    );
  }
}

/** Root position inside a range of k entries so that the tree is complete. */
export function completeTreeRoot(k: number): number {
  const h = Math.floor(Math.log2(k + 1));
  const r = k - (2 ** h - 1);
  const half = 2 ** (h - 1);
  return half - 1 + Math.min(r, half);
}

// Links the sorted children into a complete binary tree; the nodes of an
// unfinished last level are red, everything else black, which keeps the tree
// a valid red-black tree for readers that check it.
function linkSiblings(dir: Directory, ids: number[]): number {
  const k = ids.length;
  if (k === 0) return NOSTREAM;
  if (k === 1) {
    // Most storages hold one stream: a lone black node.
    dir.color[ids[0]] = 1;
    return ids[0];
  }
  const full = ((k + 1) & k) === 0;
  const redDepth = full ? -1 : Math.floor(Math.log2(k));
  const build = (lo: number, n: number, depth: number): number => {
    if (n === 0) return NOSTREAM;
    const at = completeTreeRoot(n);
    const id = ids[lo + at];
    dir.color[id] = depth === redDepth ? 0 : 1;
    dir.left[id] = build(lo, at, depth + 1);
    dir.right[id] = build(lo + at + 1, n - at - 1, depth + 1);
    return id;
  };
  return build(0, k, 0);
}

/** The children sorted by name, stable; a list already in order is returned as it is. */
function inDirectoryOrder(kids: CfbNode[]): CfbNode[] {
  let ordered = true;
  for (let i = 1; i < kids.length && ordered; i++) ordered = compareCfbNames(kids[i - 1].name, kids[i].name) < 0;
  if (ordered) return kids;
  const order = kids.map((_, i) => i);
  order.sort((a, b) => compareCfbNames(kids[a].name, kids[b].name) || a - b);
  return order.map((i) => kids[i]);
}

function countNodes(kids: CfbNode[]): number {
  let n = kids.length;
  for (const k of kids) if (k.kind === "storage") n += countNodes(k.children);
  return n;
}

function numberEntries(rootClsid: Uint8Array, children: CfbNode[]): Directory {
  const count = 1 + countNodes(children);
  const dir: Directory = {
    count,
    name: new Array<string>(count),
    type: new Uint8Array(count),
    color: new Uint8Array(count),
    left: new Uint32Array(count).fill(NOSTREAM),
    right: new Uint32Array(count).fill(NOSTREAM),
    child: new Uint32Array(count).fill(NOSTREAM),
    clsid: new Array<Uint8Array>(count),
    stateBits: new Uint32Array(count),
    start: new Uint32Array(count).fill(ENDOFCHAIN),
    size: new Float64Array(count),
    data: new Array<Uint8Array | null>(count),
  };
  dir.name[0] = ROOT_NAME;
  dir.type[0] = 5;
  dir.color[0] = 1;
  dir.clsid[0] = rootClsid;
  dir.data[0] = null;
  let next = 1;
  const visit = (parent: number, kids: CfbNode[]): void => {
    const sorted = inDirectoryOrder(kids);
    for (let i = 1; i < sorted.length; i++) {
      if (compareCfbNames(sorted[i - 1].name, sorted[i].name) === 0) {
        throw new CfbWriteError(
          "BAD_INPUT",
          `duplicate entry name "${sorted[i].name}" in storage "${dir.name[parent]}"`,
        );
      }
    }
    const ids: number[] = [];
    for (const node of sorted) {
      const id = next++;
      ids.push(id);
      dir.name[id] = node.name;
      dir.color[id] = 1;
      if (node.kind === "storage") {
        dir.type[id] = 1;
        dir.clsid[id] = checkClsid(node.name, node.clsid);
        dir.stateBits[id] = (node.stateBits ?? 0) >>> 0;
        dir.data[id] = null;
        visit(id, node.children);
      } else {
        dir.type[id] = 2;
        dir.clsid[id] = ZERO_CLSID;
        dir.size[id] = node.data.length;
        dir.data[id] = node.data;
      }
    }
    dir.child[parent] = linkSiblings(dir, ids);
  };
  visit(0, children);
  return dir;
}

/** Copies a stream's bytes; short ones byte by byte, which beats the call for a handful of bytes. */
function copyInto(out: Uint8Array, data: Uint8Array, at: number): void {
  if (data.length > 48) {
    out.set(data, at);
    return;
  }
  for (let i = 0; i < data.length; i++) out[at + i] = data[i];
}

function put32(out: Uint8Array, at: number, v: number): void {
  out[at] = v & 0xff;
  out[at + 1] = (v >>> 8) & 0xff;
  out[at + 2] = (v >>> 16) & 0xff;
  out[at + 3] = (v >>> 24) & 0xff;
}

/** Writes a compound file. Throws CfbWriteError on bad input. */
export function writeCompoundFile(input: CfbOptions | CfbNode[]): Uint8Array {
  const opts: CfbOptions = Array.isArray(input) ? { children: input } : input;
  const version = opts.version ?? 3;
  if (version !== 3 && version !== 4) {
    throw new CfbWriteError("BAD_INPUT", `version must be 3 or 4, got ${String(version)}`);
  }
  const S = version === 4 ? 4096 : 512;
  const C = S / 4;
  const rootClsid = checkClsid("root entry", opts.clsid);
  const fileClsid = checkClsid("file header", opts.fileClsid);

  const dir = numberEntries(rootClsid, opts.children);
  for (let i = 1; i < dir.count; i++) checkName(dir.name[i]);

  // Mini stream: small streams in entry order, each padded to whole mini sectors.
  const small: number[] = [];
  const large: number[] = [];
  let miniSectors = 0;
  for (let id = 1; id < dir.count; id++) {
    const size = dir.size[id];
    if (dir.type[id] !== 2 || size === 0) continue;
    if (size >= MINI_STREAM_CUTOFF) {
      large.push(id);
      continue;
    }
    small.push(id);
    dir.start[id] = miniSectors;
    miniSectors += Math.ceil(size / MINI_SECTOR_SIZE);
  }
  const miniSize = miniSectors * MINI_SECTOR_SIZE;

  // Regular sectors, handed out as consecutive chained runs.
  const fat: number[] = [];
  const run = (n: number): number => {
    if (n === 0) return ENDOFCHAIN;
    const first = fat.length;
    for (let i = 0; i < n; i++) fat.push(i === n - 1 ? ENDOFCHAIN : fat.length + 1);
    return first;
  };
  for (const id of large) dir.start[id] = run(Math.ceil(dir.size[id] / S));
  const miniStreamStart = run(Math.ceil(miniSize / S));
  const miniFatSectors = Math.ceil((miniSectors * 4) / S);
  const miniFatStart = run(miniFatSectors);
  const dirSectors = Math.ceil((dir.count * DIR_ENTRY_SIZE) / S);
  const dirStart = run(dirSectors);
  dir.start[0] = miniStreamStart;
  dir.size[0] = miniSize;

  // FAT and DIFAT sizes depend on each other: iterate to the fixed point.
  const T = fat.length;
  let I = 1;
  let N = 0;
  for (;;) {
    const nextI = Math.max(1, Math.ceil((T + I + N) / C));
    const nextN = nextI <= HEADER_FAT_SLOTS ? 0 : Math.ceil((nextI - HEADER_FAT_SLOTS) / (C - 1));
    if (nextI === I && nextN === N) break;
    I = nextI;
    N = nextN;
  }
  const fatStart = fat.length;
  for (let i = 0; i < I; i++) fat.push(FATSECT);
  const difatStart = fat.length;
  for (let i = 0; i < N; i++) fat.push(DIFSECT);
  const totalSectors = fat.length;
  while (fat.length < I * C) fat.push(FREESECT);

  const out = new Uint8Array(S * (1 + totalSectors));
  const dv = new DataView(out.buffer);
  const sectorAt = (n: number): number => S * (n + 1);

  // Header.
  out.set(CFB_SIGNATURE, 0);
  out.set(fileClsid, 8);
  dv.setUint16(24, 0x003e, true);
  dv.setUint16(26, version, true);
  dv.setUint16(28, 0xfffe, true);
  dv.setUint16(30, version === 4 ? 12 : 9, true);
  dv.setUint16(32, 6, true);
  dv.setUint32(40, version === 4 ? dirSectors : 0, true);
  dv.setUint32(44, I, true);
  dv.setUint32(48, dirStart, true);
  dv.setUint32(52, 0, true);
  dv.setUint32(56, MINI_STREAM_CUTOFF, true);
  dv.setUint32(60, miniFatSectors === 0 ? ENDOFCHAIN : miniFatStart, true);
  dv.setUint32(64, miniFatSectors, true);
  dv.setUint32(68, N === 0 ? ENDOFCHAIN : difatStart, true);
  dv.setUint32(72, N, true);
  for (let i = 0; i < HEADER_FAT_SLOTS; i++) {
    dv.setUint32(76 + i * 4, i < I ? fatStart + i : FREESECT, true);
  }

  // Contents.
  for (const id of large) out.set(dir.data[id] as Uint8Array, sectorAt(dir.start[id]));
  if (miniSize > 0) {
    let at = sectorAt(miniStreamStart);
    for (const id of small) {
      copyInto(out, dir.data[id] as Uint8Array, at);
      at += Math.ceil(dir.size[id] / MINI_SECTOR_SIZE) * MINI_SECTOR_SIZE;
    }
  }
  if (miniFatSectors > 0) {
    // Each small stream's mini sectors are one chain; the slots past the last are free.
    const base = sectorAt(miniFatStart);
    const slots = (miniFatSectors * S) / 4;
    for (const id of small) {
      const first = dir.start[id];
      const last = first + Math.ceil(dir.size[id] / MINI_SECTOR_SIZE) - 1;
      for (let m = first; m < last; m++) put32(out, base + m * 4, m + 1);
      put32(out, base + last * 4, ENDOFCHAIN);
    }
    for (let i = miniSectors; i < slots; i++) put32(out, base + i * 4, FREESECT);
  }
  // The FAT sectors are one consecutive run.
  const fatBase = sectorAt(fatStart);
  for (let i = 0; i < fat.length; i++) put32(out, fatBase + i * 4, fat[i]);
  for (let d = 0; d < N; d++) {
    const base = sectorAt(difatStart + d);
    for (let j = 0; j < C - 1; j++) {
      const k = HEADER_FAT_SLOTS + d * (C - 1) + j;
      dv.setUint32(base + j * 4, k < I ? fatStart + k : FREESECT, true);
    }
    dv.setUint32(base + (C - 1) * 4, d + 1 < N ? difatStart + d + 1 : ENDOFCHAIN, true);
  }

  // Directory.
  const dirBase = sectorAt(dirStart);
  const dirSlots = (dirSectors * S) / DIR_ENTRY_SIZE;
  for (let i = 0; i < dirSlots; i++) {
    const at = dirBase + i * DIR_ENTRY_SIZE;
    if (i >= dir.count) {
      put32(out, at + 68, NOSTREAM);
      put32(out, at + 72, NOSTREAM);
      put32(out, at + 76, NOSTREAM);
      continue;
    }
    const name = dir.name[i];
    for (let u = 0; u < name.length; u++) {
      const c = name.charCodeAt(u);
      out[at + u * 2] = c & 0xff;
      out[at + u * 2 + 1] = c >>> 8;
    }
    const nameBytes = (name.length + 1) * 2;
    out[at + 64] = nameBytes;
    out[at + 66] = dir.type[i];
    out[at + 67] = dir.color[i];
    put32(out, at + 68, dir.left[i]);
    put32(out, at + 72, dir.right[i]);
    put32(out, at + 76, dir.child[i]);
    copyInto(out, dir.clsid[i], at + 80);
    put32(out, at + 96, dir.stateBits[i]);
    put32(out, at + 116, dir.start[i]);
    const size = dir.size[i];
    put32(out, at + 120, size % 0x100000000);
    put32(out, at + 124, Math.floor(size / 0x100000000));
  }

  const problems = verifyCompoundFile(out);
  if (problems.length > 0) {
    throw new CfbWriteError("SELF_CHECK", `compound file failed its own check: ${problems[0]}`);
  }
  return out;
}
