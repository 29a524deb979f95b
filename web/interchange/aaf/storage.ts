// AAF objects in structured storage: one storage per object, holding a
// "properties" stream, a child storage per strongly referenced object and an
// index stream per collection.

import { CfbWriteError, type CfbNode, type CfbStorage } from "../cfb/writer";
import { ByteWriter, auidBytes, encString, slab } from "./encode";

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

/** The storage of one object and, below it, of everything it strongly references. */
export function aafObjectStorage(name: string, object: AafObject): CfbStorage {
  const children: CfbNode[] = [];
  const entries: Array<{ pid: number; form: number; value: Uint8Array }> = [];
  const entry = (pid: number, form: number, value: Uint8Array) => {
    if (value.length > MAX_VALUE_BYTES) {
      throw new CfbWriteError(
        "BAD_INPUT",
        `property 0x${pid.toString(16)} of "${name}" is ${value.length} bytes, max ${MAX_VALUE_BYTES}`,
      );
    }
    entries.push({ pid, form, value });
  };
  object.props.forEach((p, pid) => {
    switch (p.form) {
      case "data":
        entry(pid, SF_DATA, p.data);
        break;
      case "weakRef":
        entry(pid, SF_WEAK_REF, weakRefBytes(p.index, p.key));
        break;
      case "strongRef": {
        const base = aafPropertyStorageName(p.name, pid, false);
        children.push(aafObjectStorage(base, p.child));
        entry(pid, SF_STRONG_REF, encString(base));
        break;
      }
      case "strongVector": {
        const base = aafPropertyStorageName(p.name, pid, true);
        p.items.forEach((item, i) => children.push(aafObjectStorage(itemName(base, i), item)));
        const idx = new ByteWriter(slab(12 + p.items.length * 4)).u32(p.items.length).u32(p.items.length).u32(0xffffffff);
        for (let i = 0; i < p.items.length; i++) idx.u32(i);
        children.push({ kind: "stream", name: `${base} index`, data: idx.done() });
        entry(pid, SF_STRONG_VECTOR, encString(base));
        break;
      }
      case "strongSet": {
        const base = aafPropertyStorageName(p.name, pid, true);
        if (p.keys.length !== p.items.length) {
          throw new CfbWriteError("BAD_INPUT", `set "${base}" has ${p.items.length} items and ${p.keys.length} keys`);
        }
        p.items.forEach((item, i) => children.push(aafObjectStorage(itemName(base, i), item)));
        const keyBytes = p.keys.length > 0 ? p.keys[0].length : 16;
        const idx = new ByteWriter(slab(15 + p.keys.length * (8 + keyBytes))).u32(p.items.length).u32(p.items.length).u32(0xffffffff);
        idx.u16(p.keyPid).u8(keyBytes);
        p.keys.forEach((k, i) => idx.u32(i).u32(1).bytes(k));
        children.push({ kind: "stream", name: `${base} index`, data: idx.done() });
        entry(pid, SF_STRONG_SET, encString(base));
        break;
      }
      case "weakVector": {
        const base = aafPropertyStorageName(p.name, pid, true);
        const idx = new ByteWriter(slab(9 + p.keys.length * 16)).u32(p.keys.length).u16(p.index).u16(WEAK_KEY_PID).u8(16);
        for (const k of p.keys) idx.bytes(auidBytes(k));
        children.push({ kind: "stream", name: `${base} index`, data: idx.done() });
        entry(pid, SF_WEAK_VECTOR, encString(base));
        break;
      }
    }
  });
  children.push({ kind: "stream", name: "properties", data: propertiesStream(entries) });
  return { kind: "storage", name, clsid: auidBytes(object.classAuid), children };
}

// A weak reference's value: the referenced set's tag, the key's property id, the key's size and the key.
const weakRefCache = new Map<string, Uint8Array>();
function weakRefBytes(index: number, key: string): Uint8Array {
  const k = index + " " + key;
  let b = weakRefCache.get(k);
  if (b === undefined) {
    b = new ByteWriter(21).u16(index).u16(WEAK_KEY_PID).u8(16).bytes(auidBytes(key)).done();
    if (weakRefCache.size < 4096) weakRefCache.set(k, b);
  }
  return b;
}

function propertiesStream(entries: Array<{ pid: number; form: number; value: Uint8Array }>): Uint8Array {
  let size = 4 + entries.length * 6;
  for (const e of entries) size += e.value.length;
  const w = new ByteWriter(slab(size)).u8(0x4c).u8(0x20).u16(entries.length);
  for (const e of entries) w.u16(e.pid).u16(e.form).u16(e.value.length);
  for (const e of entries) w.bytes(e.value);
  return w.done();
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

/** The children of an AAF file's root entry, over the meta-dictionary's storage (the same in every file). */
export function aafFileRoot(metaDictionary: CfbStorage, header: AafObject): CfbNode[] {
  const meta = metaDictionary.name;
  const head = "Header-2";
  const props = new ByteWriter().u8(0x4c).u8(0x20).u16(2);
  props.u16(1).u16(SF_STRONG_REF).u16((meta.length + 1) * 2);
  props.u16(2).u16(SF_STRONG_REF).u16((head.length + 1) * 2);
  props.str(meta).str(head);
  return [
    metaDictionary,
    aafObjectStorage(head, header),
    { kind: "stream", name: "referenced properties", data: referencedPropertiesStream() },
    { kind: "stream", name: "properties", data: props.done() },
  ];
}
