// A compound file's entries while it is being built, as flat arrays: an
// entry is made detached and gets its name when it is attached to a storage,
// and every stream's bytes go into one growing pool. Writers that make many
// small entries build this directly instead of a tree of objects.

export const CFB_ROOT = 5;
export const CFB_STORAGE = 1;
export const CFB_STREAM = 2;

import type { CfbNode, CfbStorage } from "./writer";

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
  names: string[];
  clsids: Array<Uint8Array | undefined>;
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
    // Filled up front: pushing one by one costs more than the entries themselves.
    this.names = new Array<string>(n).fill("");
    this.clsids = new Array<Uint8Array | undefined>(n).fill(undefined);
    this.names[0] = "Root Entry";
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
    for (let i = this.names.length; i < n; i++) {
      this.names.push("");
      this.clsids.push(undefined);
    }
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
    const id = this.add(CFB_STORAGE);
    this.clsids[id] = clsid;
    this.stateBits[id] = stateBits >>> 0;
    return id;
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
    if (this.parent[child] !== NONE || child === 0) throw new Error(`entry ${child} is already attached`);
    if (this.type[parent] === CFB_STREAM) throw new Error(`stream "${this.names[parent]}" cannot hold entries`);
    this.names[child] = name;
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
      const id = from.type[e] === CFB_STREAM ? this.add(CFB_STREAM) : this.storage(from.clsids[e], from.stateBits[e]);
      if (from.type[e] === CFB_STREAM) {
        const n = from.dataLen[e];
        this.pool.set(from.pool.subarray(from.dataAt[e], from.dataAt[e] + n), at);
        this.dataAt[id] = at;
        this.dataLen[id] = n;
        at += (n + 3) & ~3;
      }
      if (e !== entry) this.attach(map.get(from.parent[e])!, id, from.names[e]);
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
    if (this.type[id] === CFB_STREAM) return { kind: "stream", name: this.names[id], data: this.data(id) };
    const node: CfbStorage = { kind: "storage", name: this.names[id], children: this.childrenOf(id).map((c) => this.toNode(c)) };
    if (this.clsids[id] !== undefined) node.clsid = this.clsids[id];
    if (this.stateBits[id] !== 0) node.stateBits = this.stateBits[id];
    return node;
  }

  /** A stream's bytes (a view into the pool). */
  data(id: number): Uint8Array {
    return this.pool.subarray(this.dataAt[id], this.dataAt[id] + this.dataLen[id]);
  }
}
