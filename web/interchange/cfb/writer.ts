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

type Entry = {
  name: string;
  type: 1 | 2 | 5;
  color: 0 | 1;
  left: number;
  right: number;
  child: number;
  clsid: Uint8Array;
  stateBits: number;
  start: number;
  size: number;
  data: Uint8Array | null;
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
function linkSiblings(entries: Entry[], ids: number[]): number {
  const k = ids.length;
  if (k === 0) return NOSTREAM;
  const full = ((k + 1) & k) === 0;
  const redDepth = full ? -1 : Math.floor(Math.log2(k));
  const build = (lo: number, n: number, depth: number): number => {
    if (n === 0) return NOSTREAM;
    const at = completeTreeRoot(n);
    const id = ids[lo + at];
    const e = entries[id];
    e.color = depth === redDepth ? 0 : 1;
    e.left = build(lo, at, depth + 1);
    e.right = build(lo + at + 1, n - at - 1, depth + 1);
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

function numberEntries(root: Entry, children: CfbNode[]): Entry[] {
  const entries: Entry[] = [root];
  const visit = (parent: Entry, parentName: string, kids: CfbNode[]): void => {
    const sorted = inDirectoryOrder(kids);
    for (let i = 1; i < sorted.length; i++) {
      if (compareCfbNames(sorted[i - 1].name, sorted[i].name) === 0) {
        throw new CfbWriteError(
          "BAD_INPUT",
          `duplicate entry name "${sorted[i].name}" in storage "${parentName}"`,
        );
      }
    }
    const ids: number[] = [];
    for (const node of sorted) {
      const id = entries.length;
      ids.push(id);
      if (node.kind === "storage") {
        const e: Entry = {
          name: node.name, type: 1, color: 1, left: NOSTREAM, right: NOSTREAM, child: NOSTREAM,
          clsid: checkClsid(node.name, node.clsid), stateBits: (node.stateBits ?? 0) >>> 0,
          start: ENDOFCHAIN, size: 0, data: null,
        };
        entries.push(e);
        visit(e, node.name, node.children);
      } else {
        entries.push({
          name: node.name, type: 2, color: 1, left: NOSTREAM, right: NOSTREAM, child: NOSTREAM,
          clsid: ZERO_CLSID, stateBits: 0, start: ENDOFCHAIN, size: node.data.length,
          data: node.data,
        });
      }
    }
    parent.child = linkSiblings(entries, ids);
  };
  visit(root, ROOT_NAME, children);
  return entries;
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

  const root: Entry = {
    name: ROOT_NAME, type: 5, color: 1, left: NOSTREAM, right: NOSTREAM, child: NOSTREAM,
    clsid: rootClsid, stateBits: 0, start: ENDOFCHAIN, size: 0, data: null,
  };
  const entries = numberEntries(root, opts.children);
  for (let i = 1; i < entries.length; i++) checkName(entries[i].name);

  // Mini stream: small streams in entry order, each padded to whole mini sectors.
  const miniFat: number[] = [];
  const small: Entry[] = [];
  const large: Entry[] = [];
  for (const e of entries) {
    if (e.type !== 2 || e.size === 0) continue;
    if (e.size >= MINI_STREAM_CUTOFF) {
      large.push(e);
      continue;
    }
    small.push(e);
    const n = Math.ceil(e.size / MINI_SECTOR_SIZE);
    e.start = miniFat.length;
    for (let i = 0; i < n; i++) miniFat.push(i === n - 1 ? ENDOFCHAIN : miniFat.length + 1);
  }
  const miniSize = miniFat.length * MINI_SECTOR_SIZE;

  // Regular sectors, handed out as consecutive chained runs.
  const fat: number[] = [];
  const run = (n: number): number => {
    if (n === 0) return ENDOFCHAIN;
    const first = fat.length;
    for (let i = 0; i < n; i++) fat.push(i === n - 1 ? ENDOFCHAIN : fat.length + 1);
    return first;
  };
  for (const e of large) e.start = run(Math.ceil(e.size / S));
  const miniStreamStart = run(Math.ceil(miniSize / S));
  const miniFatSectors = Math.ceil((miniFat.length * 4) / S);
  const miniFatStart = run(miniFatSectors);
  const dirSectors = Math.ceil((entries.length * DIR_ENTRY_SIZE) / S);
  const dirStart = run(dirSectors);
  root.start = miniStreamStart;
  root.size = miniSize;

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
  for (const e of large) out.set(e.data as Uint8Array, sectorAt(e.start));
  if (miniSize > 0) {
    let at = sectorAt(miniStreamStart);
    for (const e of small) {
      out.set(e.data as Uint8Array, at);
      at += Math.ceil(e.size / MINI_SECTOR_SIZE) * MINI_SECTOR_SIZE;
    }
  }
  if (miniFatSectors > 0) {
    const base = sectorAt(miniFatStart);
    const slots = (miniFatSectors * S) / 4;
    for (let i = 0; i < slots; i++) {
      dv.setUint32(base + i * 4, i < miniFat.length ? miniFat[i] : FREESECT, true);
    }
  }
  for (let i = 0; i < fat.length; i++) {
    dv.setUint32(sectorAt(fatStart + Math.floor(i / C)) + (i % C) * 4, fat[i], true);
  }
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
    const e = entries[i];
    if (e === undefined) {
      dv.setUint32(at + 68, NOSTREAM, true);
      dv.setUint32(at + 72, NOSTREAM, true);
      dv.setUint32(at + 76, NOSTREAM, true);
      continue;
    }
    for (let u = 0; u < e.name.length; u++) dv.setUint16(at + u * 2, e.name.charCodeAt(u), true);
    dv.setUint16(at + 64, (e.name.length + 1) * 2, true);
    out[at + 66] = e.type;
    out[at + 67] = e.color;
    dv.setUint32(at + 68, e.left, true);
    dv.setUint32(at + 72, e.right, true);
    dv.setUint32(at + 76, e.child, true);
    out.set(e.clsid, at + 80);
    dv.setUint32(at + 96, e.stateBits, true);
    dv.setUint32(at + 116, e.start, true);
    dv.setUint32(at + 120, e.size % 0x100000000, true);
    dv.setUint32(at + 124, Math.floor(e.size / 0x100000000), true);
  }

  const problems = verifyCompoundFile(out);
  if (problems.length > 0) {
    throw new CfbWriteError("SELF_CHECK", `compound file failed its own check: ${problems[0]}`);
  }
  return out;
}
