// AAF objects in structured storage: one storage per object, holding a
// "properties" stream, a child storage per strongly referenced object and an
// index stream per collection.

import { CfbTree } from "../cfb/tree";
import { CfbWriteError, type CfbStorage } from "../cfb/writer";
import * as encode from "./encode";

// Local copies of the byte helpers used for every property: loaded through a
// module transform (as in tests and benchmarks), each use of an import is a
// property lookup.
const { ByteWriter, auidBytes, put16, put32, put64, putUtf16, withRoom } = encode;

export type AafProperty =
  | { form: "data"; data: Uint8Array }
  | { form: "weakRef"; index: number; key: string }
  | { form: "strongRef"; name: string; child: AafObject }
  | { form: "strongVector"; name: string; items: AafObject[] }
  | { form: "strongSet"; name: string; items: AafObject[]; keys: Uint8Array[]; keyPid: number }
  | { form: "weakVector"; name: string; index: number; keys: string[] };

export type AafObject = { classAuid: string; props: Map<number, AafProperty> };

export const SF_DATA = 0x82;
export const SF_WEAK_REF = 0x02;
export const SF_STRONG_REF = 0x22;
export const SF_STRONG_VECTOR = 0x32;
export const SF_STRONG_SET = 0x3a;
export const SF_WEAK_VECTOR = 0x12;

/** Every weak reference and weak vector names its key by property id 5. */
const WEAK_KEY_PID = 5;
const MAX_VALUE_BYTES = 0xffff;

/** Tags of the root's "referenced properties" table. */
export const TAG_CLASS_DEFS = 0;
export const TAG_TYPE_DEFS = 1;
export const TAG_DATA_DEFS = 2;
export const TAG_OPERATION_DEFS = 3;

/**
 * Storage name of a property: the name, "-" and the local id in hex. The
 * whole must fit 31 units for strong references and leave room for an item
 * suffix or " index" (22) for collections, so long names keep their two ends.
 */
export function aafPropertyStorageName(name: string, pid: number, collection: boolean): string {
  const hex = pid.toString(16);
  const n = (collection ? 22 : 31) - hex.length - 2;
  let part = name;
  if (part.length > n) {
    const head = Math.floor(n / 2);
    part = `${name.slice(0, head)}-${name.slice(name.length - (n - head - 1))}`;
  }
  return `${part}-${hex}`;
}

const itemName = (base: string, i: number) => `${base}{${i.toString(16)}}`;

const storageNames = new Map<string, string>();
function storageName(name: string, pid: number, collection: boolean): string {
  const k = collection ? `${name} ${pid} c` : `${name} ${pid}`;
  let v = storageNames.get(k);
  if (v === undefined) {
    v = aafPropertyStorageName(name, pid, collection);
    if (storageNames.size < 4096) storageNames.set(k, v);
  }
  return v;
}

/** A stored object: its storage's entry in the file's tree. */
export type AafRef = number;

/**
 * Writes AAF objects straight into a compound-file tree. Objects are built
 * bottom up, one at a time: `begin`, the properties in the order they are
 * stored, `end`. Each value is encoded into one reused buffer and the
 * properties stream is cut from the tree's pool at `end`; an object's
 * storage is named when the object that references it is written.
 */
export class AafEncoder {
  readonly tree: CfbTree;
  private open = -1;
  private count = 0;
  private index = new Uint8Array(6 * 32);
  private values = new Uint8Array(1024);
  private valuesLength = 0;
  private tooLong: string | null = null;
  /** Class AUIDs by their number in the tree. */
  private readonly classes = new Map<string, number>();
  /** The last weak reference's value: runs of objects name the same definition. */
  private lastKey = "";
  private lastTag = -1;
  private lastRef: Uint8Array = new Uint8Array(0);
  /** Objects with a value too long to store, by storage, with what to say once their name is known. */
  private readonly refused = new Map<number, string>();

  constructor(tree = new CfbTree()) {
    this.tree = tree;
  }

  begin(classAuid: string): this {
    if (this.open !== -1) throw new Error("an AAF object is already being written");
    let k = this.classes.get(classAuid);
    if (k === undefined) this.classes.set(classAuid, (k = this.tree.clsidNumber(auidBytes(classAuid))));
    this.open = this.tree.storageOf(k);
    this.count = 0;
    this.valuesLength = 0;
    this.tooLong = null;
    return this;
  }

  /** Room for a property's value of `n` bytes; returns where it starts in `values`. */
  private value(pid: number, form: number, n: number): number {
    if (this.open === -1) throw new Error("no AAF object is being written");
    if (n > MAX_VALUE_BYTES && this.tooLong === null)
      this.tooLong = `property 0x${pid.toString(16)} of "%s" is ${n} bytes, max ${MAX_VALUE_BYTES}`;
    const i = this.count * 6;
    this.index = withRoom(this.index, i, 6);
    put16(this.index, i, pid);
    put16(this.index, i + 2, form);
    put16(this.index, i + 4, n);
    this.count++;
    const at = this.valuesLength;
    this.values = withRoom(this.values, at, n);
    this.valuesLength = at + n;
    return at;
  }

  data(pid: number, bytes: Uint8Array): this {
    return this.bytesOf(pid, SF_DATA, bytes);
  }
  int64(pid: number, n: number): this {
    put64(this.values, this.value(pid, SF_DATA, 8), n);
    return this;
  }
  uint32(pid: number, n: number): this {
    put32(this.values, this.value(pid, SF_DATA, 4), n);
    return this;
  }
  int32(pid: number, n: number): this {
    put32(this.values, this.value(pid, SF_DATA, 4), Math.trunc(n) | 0);
    return this;
  }
  uint16(pid: number, n: number): this {
    put16(this.values, this.value(pid, SF_DATA, 2), n);
    return this;
  }
  uint8(pid: number, n: number): this {
    this.values[this.value(pid, SF_DATA, 1)] = n & 0xff;
    return this;
  }
  boolean(pid: number, b: boolean): this {
    return this.uint8(pid, b ? 1 : 0);
  }
  string(pid: number, s: string): this {
    putUtf16(this.values, this.value(pid, SF_DATA, s.length * 2 + 2), s);
    return this;
  }
  rational(pid: number, num: number, den: number): this {
    const at = this.value(pid, SF_DATA, 8);
    put32(this.values, at, Math.trunc(num) | 0);
    put32(this.values, at + 4, Math.trunc(den) | 0);
    return this;
  }
  auid(pid: number, text: string): this {
    return this.data(pid, auidBytes(text));
  }

  /** A weak reference: the referenced set's tag, the key's property id, the key's size and the key. */
  weakRef(pid: number, tag: number, key: string): this {
    if (key !== this.lastKey || tag !== this.lastTag) {
      this.lastKey = key;
      this.lastTag = tag;
      this.lastRef = weakRefBytes(tag, key);
    }
    return this.bytesOf(pid, SF_WEAK_REF, this.lastRef);
  }
  private bytesOf(pid: number, form: number, bytes: Uint8Array): this {
    const n = bytes.length;
    const at = this.value(pid, form, n);
    const v = this.values;
    if (n > 16) v.set(bytes, at);
    else for (let i = 0; i < n; i++) v[at + i] = bytes[i];
    return this;
  }

  private name(pid: number, form: number, name: string): this {
    putUtf16(this.values, this.value(pid, form, name.length * 2 + 2), name);
    return this;
  }

  /** Names a finished object and puts it under the object being written (or any storage). */
  attach(parent: number, child: AafRef, name: string): void {
    this.checkStorable(child, () => name);
    this.tree.attach(parent, child, name);
  }

  private attachItem(child: AafRef, base: string, i: number): void {
    this.checkStorable(child, () => itemName(base, i));
    this.tree.attachItem(this.open, child, base, i);
  }

  private checkStorable(child: AafRef, name: () => string): void {
    if (this.refused.size === 0) return;
    const why = this.refused.get(child);
    if (why !== undefined) throw new CfbWriteError("BAD_INPUT", why.replace("%s", name));
  }

  strongRef(pid: number, name: string, child: AafRef): this {
    const base = storageName(name, pid, false);
    this.attach(this.open, child, base);
    return this.name(pid, SF_STRONG_REF, base);
  }

  strongVector(pid: number, name: string, items: readonly AafRef[]): this {
    const base = storageName(name, pid, true);
    for (let i = 0; i < items.length; i++) this.attachItem(items[i], base, i);
    const n = items.length;
    const t = this.tree;
    const idx = t.stream(12 + n * 4);
    const p = t.pool;
    let at = t.dataAt[idx];
    put32(p, at, n);
    put32(p, at + 4, n);
    put32(p, at + 8, 0xffffffff);
    at += 12;
    for (let i = 0; i < n; i++, at += 4) put32(p, at, i);
    t.attach(this.open, idx, `${base} index`);
    return this.name(pid, SF_STRONG_VECTOR, base);
  }

  strongSet(pid: number, name: string, items: readonly AafRef[], keys: readonly Uint8Array[], keyPid: number): this {
    const base = storageName(name, pid, true);
    if (keys.length !== items.length) {
      throw new CfbWriteError("BAD_INPUT", `set "${base}" has ${items.length} items and ${keys.length} keys`);
    }
    for (let i = 0; i < items.length; i++) this.attachItem(items[i], base, i);
    const n = items.length;
    const keyBytes = n > 0 ? keys[0].length : 16;
    const t = this.tree;
    const idx = t.stream(15 + n * (8 + keyBytes));
    const p = t.pool;
    let at = t.dataAt[idx];
    put32(p, at, n);
    put32(p, at + 4, n);
    put32(p, at + 8, 0xffffffff);
    put16(p, at + 12, keyPid);
    p[at + 14] = keyBytes;
    at += 15;
    for (let i = 0; i < n; i++) {
      put32(p, at, i);
      put32(p, at + 4, 1);
      p.set(keys[i], at + 8);
      at += 8 + keyBytes;
    }
    t.attach(this.open, idx, `${base} index`);
    return this.name(pid, SF_STRONG_SET, base);
  }

  weakVector(pid: number, name: string, tag: number, keys: readonly string[]): this {
    const base = storageName(name, pid, true);
    const t = this.tree;
    const idx = t.stream(9 + keys.length * 16);
    const p = t.pool;
    const at = t.dataAt[idx];
    put32(p, at, keys.length);
    put16(p, at + 4, tag);
    put16(p, at + 6, WEAK_KEY_PID);
    p[at + 8] = 16;
    keys.forEach((k, i) => p.set(auidBytes(k), at + 9 + i * 16));
    t.attach(this.open, idx, `${base} index`);
    return this.name(pid, SF_WEAK_VECTOR, base);
  }

  /** Finishes the object: its properties stream goes into its storage. */
  end(): AafRef {
    const id = this.open;
    if (id === -1) throw new Error("no AAF object is being written");
    const t = this.tree;
    const n = this.count;
    const ix = n * 6;
    const vn = this.valuesLength;
    const s = t.stream(4 + ix + vn);
    const p = t.pool;
    let at = t.dataAt[s];
    p[at] = 0x4c;
    p[at + 1] = 0x20;
    put16(p, at + 2, n);
    at += 4;
    const index = this.index;
    if (ix > 24) p.set(index.subarray(0, ix), at);
    else for (let i = 0; i < ix; i++) p[at + i] = index[i];
    at += ix;
    const values = this.values;
    if (vn > 24) p.set(values.subarray(0, vn), at);
    else for (let i = 0; i < vn; i++) p[at + i] = values[i];
    t.attach(id, s, "properties");
    if (this.tooLong !== null) this.refused.set(id, this.tooLong);
    this.open = -1;
    return id;
  }
}

/** Writes an object described as data, and everything it strongly references; returns its storage. */
export function encodeObject(e: AafEncoder, object: AafObject): AafRef {
  // Referenced objects are finished before their referrer begins.
  const children = new Map<number, AafRef | AafRef[]>();
  object.props.forEach((p, pid) => {
    if (p.form === "strongRef") children.set(pid, encodeObject(e, p.child));
    else if (p.form === "strongVector" || p.form === "strongSet")
      children.set(
        pid,
        p.items.map((i) => encodeObject(e, i)),
      );
  });
  e.begin(object.classAuid);
  object.props.forEach((p, pid) => {
    switch (p.form) {
      case "data":
        e.data(pid, p.data);
        break;
      case "weakRef":
        e.weakRef(pid, p.index, p.key);
        break;
      case "strongRef":
        e.strongRef(pid, p.name, children.get(pid) as AafRef);
        break;
      case "strongVector":
        e.strongVector(pid, p.name, children.get(pid) as AafRef[]);
        break;
      case "strongSet":
        e.strongSet(pid, p.name, children.get(pid) as AafRef[], p.keys, p.keyPid);
        break;
      case "weakVector":
        e.weakVector(pid, p.name, p.index, p.keys);
        break;
    }
  });
  return e.end();
}

/** The storage of one object and, below it, of everything it strongly references. */
export function aafObjectStorage(name: string, object: AafObject): CfbStorage {
  const e = new AafEncoder();
  const id = encodeObject(e, object);
  e.attach(0, id, name);
  return e.tree.toNode(id) as CfbStorage;
}

// Weak references' values by tag and key; the few keys a file uses recur on every object.
const weakRefCache = new Map<number, Map<string, Uint8Array>>();
function weakRefBytes(tag: number, key: string): Uint8Array {
  let byKey = weakRefCache.get(tag);
  if (byKey === undefined) weakRefCache.set(tag, (byKey = new Map()));
  let b = byKey.get(key);
  if (b === undefined) {
    b = new ByteWriter(21).u16(tag).u16(WEAK_KEY_PID).u8(16).bytes(auidBytes(key)).done();
    if (byKey.size < 4096) byKey.set(key, b);
  }
  return b;
}

/** Paths (local ids from the root) of the sets weak references point into, by tag. */
const REFERENCED_PATHS: number[][] = [
  [1, 3],
  [1, 4],
  [2, 0x3b04, 0x2605],
  [2, 0x3b04, 0x2603],
];

export function referencedPropertiesStream(): Uint8Array {
  const words = REFERENCED_PATHS.reduce((n, p) => n + p.length + 1, 0);
  const w = new ByteWriter().u8(0x4c).u16(REFERENCED_PATHS.length).u32(words);
  for (const path of REFERENCED_PATHS) {
    for (const pid of path) w.u16(pid);
    w.u16(0);
  }
  return w.done();
}

export const AAF_ROOT_CLSID = "b3b398a5-1c90-11d4-8053-080036210804";
export const AAF_FILE_CLSID = "0d010201-0200-0000-060e-2b3403020101";

export const META_DICTIONARY_STORAGE = "MetaDictionary-1";

/** The root of an AAF file: the meta-dictionary (the same in every file), the header and the root's own streams. */
export function aafFileRoot(e: AafEncoder, metaDictionary: AafRef, header: AafRef): void {
  const meta = META_DICTIONARY_STORAGE;
  const head = "Header-2";
  const props = new ByteWriter().u8(0x4c).u8(0x20).u16(2);
  props
    .u16(1)
    .u16(SF_STRONG_REF)
    .u16((meta.length + 1) * 2);
  props
    .u16(2)
    .u16(SF_STRONG_REF)
    .u16((head.length + 1) * 2);
  props.str(meta).str(head);
  e.attach(0, metaDictionary, meta);
  e.attach(0, header, head);
  const t = e.tree;
  t.attach(0, t.streamOf(referencedPropertiesStream()), "referenced properties");
  t.attach(0, t.streamOf(props.done()), "properties");
}
