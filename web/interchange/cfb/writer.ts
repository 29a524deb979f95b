// Compound File Binary writer: a tree of named storages and streams (nodes,
// or a CfbTree built entry by entry) becomes the bytes of a version 3
// (512-byte sectors) or version 4 (4,096-byte sectors) compound file, built
// in one pass into one array. Nothing is read back or patched: reading a
// finished file back cost the AAF export as much as laying it out, so the
// structural check (verifyCompoundFile) runs over the writer's output in
// the tests, where every file they read back goes through it.

import * as constants from "./constants";
import * as treeModule from "./tree";
import { CfbTree } from "./tree";

// Local copies of what runs per entry: loaded through a module transform (as
// in tests and benchmarks), each use of an import is a property lookup.
const {
  CFB_SIGNATURE,
  DIFSECT,
  DIR_ENTRY_SIZE,
  ENDOFCHAIN,
  FATSECT,
  FREESECT,
  HEADER_FAT_SLOTS,
  MAX_NAME_UNITS,
  MINI_SECTOR_SIZE,
  MINI_STREAM_CUTOFF,
  NOSTREAM,
  upperUnit,
} = constants;
const { CFB_STREAM } = treeModule;

export { compareCfbNames } from "./constants";

import type { CfbNode } from "./nodes";

export type { CfbNode, CfbStorage, CfbStream } from "./nodes";

export type CfbOptions = {
  version?: 3 | 4;
  clsid?: Uint8Array;
  fileClsid?: Uint8Array;
  /** The root's children, as nodes or as a built tree (whose root entry is the file's root). */
  children: CfbNode[] | CfbTree;
};

export type CfbErrorCode = "BAD_INPUT";

export class CfbWriteError extends Error {
  readonly code: CfbErrorCode;
  constructor(code: CfbErrorCode, message: string) {
    super(message);
    this.name = "CfbWriteError";
    this.code = code;
  }
}

const ZERO_CLSID = new Uint8Array(16);
const LITTLE_ENDIAN = new Uint8Array(Uint16Array.of(1).buffer)[0] === 1;

/** The directory in directory order (entry 0 is the root): each entry's tree entry and its links. */
type Directory = {
  count: number;
  /** Directory entry -> tree entry. */
  order: Int32Array;
  color: Uint8Array;
  left: Uint32Array;
  right: Uint32Array;
  child: Uint32Array;
  start: Uint32Array;
  size: Float64Array;
};

function checkClsid(what: string, clsid: Uint8Array | undefined): Uint8Array {
  if (clsid === undefined) return ZERO_CLSID;
  if (!(clsid instanceof Uint8Array) || clsid.length !== 16) {
    const got = clsid instanceof Uint8Array ? clsid.length : typeof clsid;
    throw new CfbWriteError("BAD_INPUT", `${what} clsid must be 16 bytes, got ${got}`);
  }
  return clsid;
}

function checkName(tree: CfbTree, id: number): void {
  const n = tree.nameLength[id];
  if (n === 0) throw new CfbWriteError("BAD_INPUT", "entry name must not be empty");
  if (n > MAX_NAME_UNITS) {
    throw new CfbWriteError("BAD_INPUT", `entry name "${tree.name(id)}" is ${n} UTF-16 units, max ${MAX_NAME_UNITS}`);
  }
}

/** Directory order of two entries' names: shorter first, then unit by unit, case folded per unit. */
function compareEntryNames(tree: CfbTree, a: number, b: number): number {
  const n = tree.nameLength[a];
  if (n !== tree.nameLength[b]) return n < tree.nameLength[b] ? -1 : 1;
  const u = tree.units;
  const pa = tree.nameAt[a];
  const pb = tree.nameAt[b];
  for (let i = 0; i < n; i++) {
    const x = u[pa + i];
    const y = u[pb + i];
    if (x === y) continue;
    const ux = upperUnit(x);
    const uy = upperUnit(y);
    if (ux !== uy) return ux < uy ? -1 : 1;
  }
  return 0;
}

/** Root position inside a range of k entries so that the tree is complete. */
export function completeTreeRoot(k: number): number {
  const h = 31 - Math.clz32(k + 1);
  const r = k - ((1 << h) - 1);
  const half = 1 << (h - 1);
  return half - 1 + (r < half ? r : half);
}

function buildComplete(dir: Directory, ids: Int32Array, lo: number, n: number, depth: number, redDepth: number): number {
  if (n === 0) return NOSTREAM;
  const at = completeTreeRoot(n);
  const id = ids[lo + at];
  dir.color[id] = depth === redDepth ? 0 : 1;
  dir.left[id] = buildComplete(dir, ids, lo, at, depth + 1, redDepth);
  dir.right[id] = buildComplete(dir, ids, lo + at + 1, n - at - 1, depth + 1, redDepth);
  return id;
}

// Links the sorted children ids[lo, lo + k) into a complete binary tree; the
// nodes of an unfinished last level are red, everything else black, which
// keeps the tree a valid red-black tree for readers that check it.
function linkSiblings(dir: Directory, ids: Int32Array, lo: number, k: number): number {
  if (k === 0) return NOSTREAM;
  if (k === 1) {
    // Most storages hold one stream: a lone black node.
    dir.color[ids[lo]] = 1;
    return ids[lo];
  }
  const full = ((k + 1) & k) === 0;
  return buildComplete(dir, ids, lo, k, 0, full ? -1 : 31 - Math.clz32(k));
}

/** Converts a tree of nodes into the flat form the writer lays out. */
function treeOf(children: CfbNode[]): CfbTree {
  const tree = new CfbTree(1 + countNodes(children));
  const add = (parent: number, kids: CfbNode[]): void => {
    for (const node of kids) {
      if (node.kind === "storage") {
        const id = tree.storage(checkClsid(node.name, node.clsid), node.stateBits ?? 0);
        tree.attach(parent, id, node.name);
        add(id, node.children);
      } else {
        tree.attach(parent, tree.streamOf(node.data), node.name);
      }
    }
  };
  add(0, children);
  return tree;
}

function countNodes(kids: CfbNode[]): number {
  let n = kids.length;
  for (const k of kids) if (k.kind === "storage") n += countNodes(k.children);
  return n;
}

/**
 * Sorts the `n` children of storage `s` at `kids[from]` into directory order,
 * keeping equal names in their order, and refuses equal names. Children
 * mostly come nearly in order, so they are inserted one by one with a binary
 * search; a list far from its order goes to the general sort.
 */
function sortChildren(tree: CfbTree, s: number, kids: Int32Array, from: number, n: number): void {
  const end = from + n;
  let descents = 0;
  for (let i = from + 1; i < end && descents <= 8; i++) if (compareEntryNames(tree, kids[i - 1], kids[i]) >= 0) descents++;
  if (descents === 0) return;
  const duplicate = (id: number): never => {
    throw new CfbWriteError("BAD_INPUT", `duplicate entry name "${tree.name(id)}" in storage "${tree.name(s)}"`);
  };
  if (descents > 8 && n > 32) {
    const list = Array.from(kids.subarray(from, end));
    list.sort((a, b) => compareEntryNames(tree, a, b) || a - b);
    kids.set(list, from);
    for (let i = from + 1; i < end; i++) if (compareEntryNames(tree, kids[i - 1], kids[i]) === 0) duplicate(kids[i]);
    return;
  }
  for (let i = from + 1; i < end; i++) {
    const x = kids[i];
    const c = compareEntryNames(tree, kids[i - 1], x);
    if (c < 0) continue;
    if (c === 0) duplicate(x);
    // The first of kids[from, i) that sorts after x.
    let lo = from;
    let hi = i - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (compareEntryNames(tree, kids[mid], x) > 0) hi = mid;
      else lo = mid + 1;
    }
    if (lo > from && compareEntryNames(tree, kids[lo - 1], x) === 0) duplicate(x);
    kids.copyWithin(lo + 1, lo, i);
    kids[lo] = x;
  }
}

/**
 * Numbers the entries in pre-order with each storage's children in directory
 * order (stable for equal names, which are refused), and links each storage's
 * children into its sibling tree.
 */
function numberEntries(tree: CfbTree): Directory {
  const count = tree.count;
  const dir: Directory = {
    count,
    order: new Int32Array(count),
    color: new Uint8Array(count),
    left: new Uint32Array(count).fill(NOSTREAM),
    right: new Uint32Array(count).fill(NOSTREAM),
    child: new Uint32Array(count).fill(NOSTREAM),
    start: new Uint32Array(count).fill(ENDOFCHAIN),
    size: new Float64Array(count),
  };
  // Each storage's children, sorted, as one run of `kids` from `kidsAt`.
  const kids = new Int32Array(count);
  const kidsAt = new Int32Array(count);
  const kidsN = new Int32Array(count);
  const type = tree.type;
  const firstChild = tree.firstChild;
  const nextSibling = tree.nextSibling;
  let fill = 0;
  for (let s = 0; s < count; s++) {
    if (type[s] === CFB_STREAM || (s !== 0 && tree.parent[s] === -1)) continue;
    const from = fill;
    for (let c = firstChild[s]; c !== -1; c = nextSibling[c]) kids[fill++] = c;
    kidsAt[s] = from;
    kidsN[s] = fill - from;
    if (fill - from > 1) sortChildren(tree, s, kids, from, fill - from);
  }
  // Pre-order numbering: an entry, then everything below it, then its next sibling.
  const newId = new Int32Array(count);
  dir.order[0] = 0;
  let next = 1;
  let stackS = new Int32Array(64);
  let stackI = new Int32Array(64);
  let depth = 1;
  while (depth > 0) {
    const s = stackS[depth - 1];
    const i = stackI[depth - 1];
    if (i === kidsN[s]) {
      depth--;
      continue;
    }
    stackI[depth - 1] = i + 1;
    const c = kids[kidsAt[s] + i];
    newId[c] = next;
    dir.order[next++] = c;
    if (type[c] !== CFB_STREAM && kidsN[c] > 0) {
      if (depth === stackS.length) {
        const s2 = new Int32Array(depth * 2);
        const i2 = new Int32Array(depth * 2);
        s2.set(stackS);
        i2.set(stackI);
        stackS = s2;
        stackI = i2;
      }
      stackS[depth] = c;
      stackI[depth] = 0;
      depth++;
    }
  }
  // Entries made but never attached stay out of the file.
  dir.count = next;
  for (let i = 0; i < count; i++) kids[i] = newId[kids[i]];
  dir.color.fill(1);
  for (let d = 0; d < dir.count; d++) {
    const t = dir.order[d];
    if (tree.type[t] === CFB_STREAM) dir.size[d] = tree.dataLen[t];
    else dir.child[d] = linkSiblings(dir, kids, kidsAt[t], kidsN[t]);
  }
  return dir;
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

  const tree = opts.children instanceof CfbTree ? opts.children : treeOf(opts.children);
  const dir = numberEntries(tree);
  // Each CLSID once: storages refer to it by index.
  const clsids = tree.clsidTable.map((c) => c ?? ZERO_CLSID);
  const checked = new Uint8Array(clsids.length);
  for (let i = 1; i < dir.count; i++) {
    const t = dir.order[i];
    checkName(tree, t);
    const k = tree.clsid[t];
    if (k !== 0 && checked[k] === 0) {
      checkClsid(tree.name(t), tree.clsidTable[k]);
      checked[k] = 1;
    }
  }

  // Mini stream: small streams in entry order, each padded to whole mini sectors.
  const small: number[] = [];
  const large: number[] = [];
  let miniSectors = 0;
  for (let id = 1; id < dir.count; id++) {
    const size = dir.size[id];
    if (size === 0) continue;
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
  const pool = tree.pool;
  for (const id of large) {
    const from = tree.dataAt[dir.order[id]];
    out.set(pool.subarray(from, from + dir.size[id]), sectorAt(dir.start[id]));
  }
  if (miniSize > 0) {
    // Pool streams start on 4-byte boundaries with zeros up to the next one,
    // and mini sectors are 64 bytes: small streams are copied as whole words.
    const src = new Uint32Array(pool.buffer, pool.byteOffset, pool.length >> 2);
    const dst = new Uint32Array(out.buffer);
    let at = sectorAt(miniStreamStart) >> 2;
    for (const id of small) {
      const n = dir.size[id];
      const from = tree.dataAt[dir.order[id]] >> 2;
      const words = (n + 3) >> 2;
      for (let i = 0; i < words; i++) dst[at + i] = src[from + i];
      at += Math.ceil(n / MINI_SECTOR_SIZE) * (MINI_SECTOR_SIZE >> 2);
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
  const { units, nameAt, nameLength, type, stateBits } = tree;
  const { order, color, left, right, child, start, size } = dir;
  const entryClsid = tree.clsid;
  // Entries start on 128-byte boundaries: on a little-endian machine (every
  // one the page runs on) names and links go in as whole units and words.
  const words = LITTLE_ENDIAN ? new Uint32Array(out.buffer) : null;
  const halves = LITTLE_ENDIAN ? new Uint16Array(out.buffer) : null;
  for (let i = 0; i < dirSlots; i++) {
    const at = dirBase + i * DIR_ENTRY_SIZE;
    if (i >= dir.count) {
      dv.setUint32(at + 68, NOSTREAM, true);
      dv.setUint32(at + 72, NOSTREAM, true);
      dv.setUint32(at + 76, NOSTREAM, true);
      continue;
    }
    const t = order[i];
    const from = nameAt[t];
    const n = nameLength[t];
    if (halves !== null && words !== null) {
      const h = at >> 1;
      for (let u = 0; u < n; u++) halves[h + u] = units[from + u];
      const w = at >> 2;
      words[w + 17] = left[i];
      words[w + 18] = right[i];
      words[w + 19] = child[i];
      words[w + 29] = start[i];
    } else {
      for (let u = 0; u < n; u++) dv.setUint16(at + u * 2, units[from + u], true);
      dv.setUint32(at + 68, left[i], true);
      dv.setUint32(at + 72, right[i], true);
      dv.setUint32(at + 76, child[i], true);
      dv.setUint32(at + 116, start[i], true);
    }
    out[at + 64] = (n + 1) * 2;
    out[at + 66] = type[t];
    out[at + 67] = color[i];
    // The rest of an entry is mostly zeros, which the new array already holds.
    const k = i === 0 ? -1 : entryClsid[t];
    if (k !== 0) out.set(k === -1 ? rootClsid : clsids[k], at + 80);
    if (type[t] !== CFB_STREAM && stateBits[t] !== 0) dv.setUint32(at + 96, stateBits[t], true);
    const bytes = size[i];
    if (bytes !== 0) {
      dv.setUint32(at + 120, bytes % 0x100000000, true);
      if (bytes >= 0x100000000) dv.setUint32(at + 124, Math.floor(bytes / 0x100000000), true);
    }
  }

  return out;
}
