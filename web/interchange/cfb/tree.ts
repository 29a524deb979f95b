// A compound file's entries while it is being built, as flat arrays: an
// entry is made detached and gets its name when it is attached to a storage,
// and every stream's bytes go into one growing pool. Writers that make many
// small entries build this directly instead of a tree of objects.

export const CFB_ROOT = 5;
export const CFB_STORAGE = 1;
export const CFB_STREAM = 2;

import type { CfbNode, CfbStorage } from "./nodes";

const NONE = -1;

export class CfbTree {
  /** Entries made so far; entry 0 is the root. */
  count = 1;
  type: Uint8Array;
  parent: Int32Array;
  firstChild: Int32Array;
  lastChild: Int32Array;
  nextSibling: Int32Array;
  /** A stream's bytes: `dataLen` bytes of `pool` from `dataAt`. */
  dataAt: Int32Array;
  dataLen: Int32Array;
  stateBits: Uint32Array;
  /** A name's UTF-16 units: `nameLength` units of `units` from `nameAt`. */
  nameAt: Int32Array;
  nameLength: Int32Array;
  units: Uint16Array;
  unitsLength = 0;
  /** A storage's CLSID as an index into `clsidTable` (0: none). */
  clsid: Int32Array;
  readonly clsidTable: Array<Uint8Array | undefined> = [undefined];
  private readonly clsidIndex = new Map<Uint8Array, number>();
  pool: Uint8Array;
  poolLength = 0;

  constructor(entries = 256, poolBytes = 1 << 16) {
    const n = Math.max(entries, 2);
    this.type = new Uint8Array(n);
    this.parent = new Int32Array(n);
    this.firstChild = new Int32Array(n);
    this.lastChild = new Int32Array(n);
    this.nextSibling = new Int32Array(n);
    this.dataAt = new Int32Array(n);
    this.dataLen = new Int32Array(n);
    this.stateBits = new Uint32Array(n);
    this.pool = new Uint8Array(poolBytes - (poolBytes % 4));
    this.nameAt = new Int32Array(n);
    this.nameLength = new Int32Array(n);
    this.clsid = new Int32Array(n);
    this.units = new Uint16Array(n * 12);
    this.setName(0, "Root Entry");
    this.type[0] = CFB_ROOT;
    this.parent[0] = NONE;
    this.firstChild[0] = this.lastChild[0] = this.nextSibling[0] = NONE;
  }

  private add(type: number): number {
    const id = this.count;
    if (id === this.type.length) this.growEntries(id * 2);
    this.count = id + 1;
    this.type[id] = type;
    this.parent[id] = NONE;
    this.firstChild[id] = this.lastChild[id] = this.nextSibling[id] = NONE;
    return id;
  }

  private growEntries(n: number): void {
    const grow = <T extends Uint8Array | Int32Array | Uint32Array>(a: T): T => {
      const b = new (a.constructor as new (n: number) => T)(n);
      b.set(a);
      return b;
    };
    this.type = grow(this.type);
    this.parent = grow(this.parent);
    this.firstChild = grow(this.firstChild);
    this.lastChild = grow(this.lastChild);
    this.nextSibling = grow(this.nextSibling);
    this.dataAt = grow(this.dataAt);
    this.dataLen = grow(this.dataLen);
    this.stateBits = grow(this.stateBits);
    this.nameAt = grow(this.nameAt);
    this.nameLength = grow(this.nameLength);
    this.clsid = grow(this.clsid);
  }

  private unitRoom(n: number): number {
    const at = this.unitsLength;
    if (at + n > this.units.length) {
      const next = new Uint16Array(Math.max(this.units.length * 2, at + n + 1024));
      next.set(this.units.subarray(0, at));
      this.units = next;
    }
    this.unitsLength = at + n;
    return at;
  }

  private setName(id: number, name: string): void {
    const at = this.unitRoom(name.length);
    const u = this.units;
    for (let i = 0; i < name.length; i++) u[at + i] = name.charCodeAt(i);
    this.nameAt[id] = at;
    this.nameLength[id] = name.length;
  }

  /** An entry's name as text. */
  name(id: number): string {
    const at = this.nameAt[id];
    let s = "";
    for (let i = 0; i < this.nameLength[id]; i++) s += String.fromCharCode(this.units[at + i]);
    return s;
  }

  /**
   * Room for `n` more bytes in the pool; returns where they start, a multiple
   * of 4 (the bytes up to the next one stay zero, so streams can be copied
   * out in whole words). `pool` may be replaced.
   */
  reserve(n: number): number {
    const at = this.poolLength;
    const end = at + ((n + 3) & ~3);
    if (end > this.pool.length) {
      const size = Math.max(this.pool.length * 2, end + 4096);
      const next = new Uint8Array(size - (size % 4));
      next.set(this.pool.subarray(0, at));
      this.pool = next;
    }
    this.poolLength = end;
    return at;
  }

  storage(clsid?: Uint8Array, stateBits = 0): number {
    return this.storageOf(clsid === undefined ? 0 : this.clsidNumber(clsid), stateBits);
  }

  /** A storage whose CLSID is `clsidNumber(clsid)`. */
  storageOf(clsid: number, stateBits = 0): number {
    const id = this.add(CFB_STORAGE);
    this.clsid[id] = clsid;
    this.stateBits[id] = stateBits >>> 0;
    return id;
  }

  /** The index of a CLSID in `clsidTable`, added on first use. */
  clsidNumber(clsid: Uint8Array): number {
    let k = this.clsidIndex.get(clsid);
    if (k === undefined) {
      k = this.clsidTable.length;
      this.clsidTable.push(clsid);
      this.clsidIndex.set(clsid, k);
    }
    return k;
  }

  clsidOf(id: number): Uint8Array | undefined {
    return this.clsidTable[this.clsid[id]];
  }

  /** A stream of `length` bytes, zeroed, to be written at `pool[dataAt[id]]`. */
  stream(length: number): number {
    const id = this.add(CFB_STREAM);
    this.dataAt[id] = this.reserve(length);
    this.dataLen[id] = length;
    return id;
  }

  /** A stream holding a copy of `bytes`. */
  streamOf(bytes: Uint8Array): number {
    const id = this.stream(bytes.length);
    this.pool.set(bytes, this.dataAt[id]);
    return id;
  }

  /** Names `child` and makes it the last child of `parent`. */
  attach(parent: number, child: number, name: string): void {
    this.link(parent, child);
    // Runs of entries share a name ("properties"): they share its units too.
    if (name === this.lastName) {
      this.nameAt[child] = this.lastNameAt;
      this.nameLength[child] = name.length;
      return;
    }
    this.setName(child, name);
    this.lastName = name;
    this.lastNameAt = this.nameAt[child];
  }
  private lastName = "";
  private lastNameAt = 0;

  /** Names `child` "`base`{`i` in hex}" (a collection's item) and makes it the last child of `parent`. */
  attachItem(parent: number, child: number, base: string, i: number): void {
    this.link(parent, child);
    let digits = 1;
    while (i >>> (digits * 4) !== 0 && digits < 8) digits++;
    const n = base.length + digits + 2;
    const at = this.unitRoom(n);
    const u = this.units;
    for (let k = 0; k < base.length; k++) u[at + k] = base.charCodeAt(k);
    let p = at + base.length;
    u[p++] = 0x7b;
    for (let d = digits - 1; d >= 0; d--) {
      const v = (i >>> (d * 4)) & 15;
      u[p++] = v < 10 ? 0x30 + v : 0x57 + v;
    }
    u[p] = 0x7d;
    this.nameAt[child] = at;
    this.nameLength[child] = n;
  }

  private link(parent: number, child: number): void {
    if (this.parent[child] !== NONE || child === 0) throw new Error(`entry ${child} is already attached`);
    if (this.type[parent] === CFB_STREAM) throw new Error(`stream "${this.name(parent)}" cannot hold entries`);
    this.parent[child] = parent;
    const last = this.lastChild[parent];
    if (last === NONE) this.firstChild[parent] = child;
    else this.nextSibling[last] = child;
    this.lastChild[parent] = child;
  }

  /** Copies `entry` of `from` and everything below it in as a detached entry of this tree; returns its id. */
  graft(from: CfbTree, entry: number): number {
    const base = this.count;
    // The subtree's entries in pre-order, so parents come before their children.
    const ids: number[] = [];
    const stack = [entry];
    while (stack.length > 0) {
      const e = stack.pop()!;
      ids.push(e);
      const kids: number[] = [];
      for (let c = from.firstChild[e]; c !== NONE; c = from.nextSibling[c]) kids.push(c);
      for (let i = kids.length - 1; i >= 0; i--) stack.push(kids[i]);
    }
    const map = new Map<number, number>();
    ids.forEach((e, i) => map.set(e, base + i));
    let bytes = 0;
    for (const e of ids) if (from.type[e] === CFB_STREAM) bytes += (from.dataLen[e] + 3) & ~3;
    let at = this.reserve(bytes);
    for (const e of ids) {
      const id = from.type[e] === CFB_STREAM ? this.add(CFB_STREAM) : this.storage(from.clsidOf(e), from.stateBits[e]);
      if (from.type[e] === CFB_STREAM) {
        const n = from.dataLen[e];
        this.pool.set(from.pool.subarray(from.dataAt[e], from.dataAt[e] + n), at);
        this.dataAt[id] = at;
        this.dataLen[id] = n;
        at += (n + 3) & ~3;
      }
      if (e !== entry) {
        this.link(map.get(from.parent[e])!, id);
        const n = from.nameLength[e];
        const to = this.unitRoom(n);
        this.units.set(from.units.subarray(from.nameAt[e], from.nameAt[e] + n), to);
        this.nameAt[id] = to;
        this.nameLength[id] = n;
      }
    }
    return base;
  }

  /** The children of a storage, in the order they were attached. */
  childrenOf(id: number): number[] {
    const out: number[] = [];
    for (let c = this.firstChild[id]; c !== NONE; c = this.nextSibling[c]) out.push(c);
    return out;
  }

  /** An entry and everything below it as nodes (streams' bytes are views into the pool). */
  toNode(id: number): CfbNode {
    if (this.type[id] === CFB_STREAM) return { kind: "stream", name: this.name(id), data: this.data(id) };
    const node: CfbStorage = { kind: "storage", name: this.name(id), children: this.childrenOf(id).map((c) => this.toNode(c)) };
    const clsid = this.clsidOf(id);
    if (clsid !== undefined) node.clsid = clsid;
    if (this.stateBits[id] !== 0) node.stateBits = this.stateBits[id];
    return node;
  }

  /** A stream's bytes (a view into the pool). */
  data(id: number): Uint8Array {
    return this.pool.subarray(this.dataAt[id], this.dataAt[id] + this.dataLen[id]);
  }
}
