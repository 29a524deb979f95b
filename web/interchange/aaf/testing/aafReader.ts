// Tests-only reader of AAF structured storage: turns the storages of a
// compound file back into objects with their raw property values, following
// strong references, vectors and sets through their index streams.

import { npmCfbTree } from "../../cfb/testing/independent";
import { childOf, readCompoundFile, type ReadNode } from "../../cfb/testing/reader";

export type ReadProp = {
  pid: number;
  form: number;
  value: Uint8Array;
  child?: ReadObject; // strong reference
  items?: ReadObject[]; // strong vector or set, in index order
  index?: Uint8Array; // the collection's index stream
};

export type ReadObject = { storage: string; classAuid: string; props: Map<number, ReadProp> };

/** AUID bytes (GUID layout) back to text. */
export function auidText(b: Uint8Array): string {
  const h = (i: number) => b[i].toString(16).padStart(2, "0");
  const d1 = h(3) + h(2) + h(1) + h(0);
  const d2 = h(5) + h(4);
  const d3 = h(7) + h(6);
  const rest = Array.from(b.subarray(8), (x) => x.toString(16).padStart(2, "0")).join("");
  return `${d1}-${d2}-${d3}-${rest.slice(0, 4)}-${rest.slice(4)}`;
}

export function utf16(b: Uint8Array): string {
  const dv = new DataView(b.buffer, b.byteOffset, b.byteLength);
  let s = "";
  for (let i = 0; i + 1 < b.length; i += 2) {
    const u = dv.getUint16(i, true);
    if (u === 0) break;
    s += String.fromCharCode(u);
  }
  return s;
}

export function readObject(node: ReadNode): ReadObject {
  const ps = childOf(node, "properties").data;
  const dv = new DataView(ps.buffer, ps.byteOffset, ps.byteLength);
  if (ps[0] !== 0x4c || ps[1] !== 0x20) throw new Error(`bad properties header in ${node.name}`);
  const n = dv.getUint16(2, true);
  let off = 4 + n * 6;
  const props = new Map<number, ReadProp>();
  for (let i = 0; i < n; i++) {
    const pid = dv.getUint16(4 + i * 6, true);
    const form = dv.getUint16(6 + i * 6, true);
    const len = dv.getUint16(8 + i * 6, true);
    const value = ps.slice(off, off + len);
    off += len;
    const prop: ReadProp = { pid, form, value };
    if (form === 0x22) prop.child = readObject(childOf(node, utf16(value)));
    if (form === 0x32 || form === 0x3a) {
      const base = utf16(value);
      const idx = childOf(node, `${base} index`).data;
      const iv = new DataView(idx.buffer, idx.byteOffset, idx.byteLength);
      const count = iv.getUint32(0, true);
      prop.index = idx;
      const keys: number[] = [];
      if (form === 0x32) for (let k = 0; k < count; k++) keys.push(iv.getUint32(12 + k * 4, true));
      else {
        const keyLen = idx[14];
        for (let k = 0; k < count; k++) keys.push(iv.getUint32(15 + k * (8 + keyLen), true));
      }
      prop.items = keys.map((k) => readObject(childOf(node, `${base}{${k.toString(16)}}`)));
    }
    if (form === 0x12) prop.index = childOf(node, `${utf16(value)} index`).data;
    if (props.has(pid)) throw new Error(`property ${pid} twice in ${node.name}`);
    props.set(pid, prop);
  }
  if (off !== ps.length) throw new Error(`properties stream of ${node.name} has ${ps.length - off} stray bytes`);
  return { storage: node.name, classAuid: auidText(node.clsid), props };
}

export type AafFile = { meta: ReadObject; header: ReadObject; root: ReadNode };

export function readAafFile(bytes: Uint8Array): AafFile {
  return readAafRoot(readCompoundFile(bytes).root);
}

/** The same objects read through the npm `cfb` package instead of the project's own compound-file reader. */
export function readAafFileWithCfb(bytes: Uint8Array): AafFile {
  return readAafRoot(npmCfbTree(bytes));
}

function readAafRoot(root: ReadNode): AafFile {
  return { meta: readObject(childOf(root, "MetaDictionary-1")), header: readObject(childOf(root, "Header-2")), root };
}

// Value readers for tests.
const view = (b: Uint8Array) => new DataView(b.buffer, b.byteOffset, b.byteLength);

export function prop(o: ReadObject, pid: number): ReadProp {
  const p = o.props.get(pid);
  if (!p) throw new Error(`no property 0x${pid.toString(16)} on ${o.storage} (${[...o.props.keys()].map((k) => k.toString(16))})`);
  return p;
}
export const u8 = (o: ReadObject, pid: number) => prop(o, pid).value[0];
export const u16 = (o: ReadObject, pid: number) => view(prop(o, pid).value).getUint16(0, true);
export const u32 = (o: ReadObject, pid: number) => view(prop(o, pid).value).getUint32(0, true);
export const i32 = (o: ReadObject, pid: number) => view(prop(o, pid).value).getInt32(0, true);
export const i64 = (o: ReadObject, pid: number) => Number(view(prop(o, pid).value).getBigInt64(0, true));
export const str = (o: ReadObject, pid: number) => utf16(prop(o, pid).value);
export const auid = (o: ReadObject, pid: number) => auidText(prop(o, pid).value);
export const hex = (o: ReadObject, pid: number) => Buffer.from(prop(o, pid).value).toString("hex");
export function rational(o: ReadObject, pid: number): [number, number] {
  const v = view(prop(o, pid).value);
  return [v.getInt32(0, true), v.getInt32(4, true)];
}
/** Weak reference: [tag, key AUID]. */
export function weak(o: ReadObject, pid: number): [number, string] {
  const p = prop(o, pid);
  if (p.form !== 0x02) throw new Error(`0x${pid.toString(16)} is not a weak reference`);
  return [view(p.value).getUint16(0, true), auidText(p.value.subarray(5, 21))];
}
export const child = (o: ReadObject, pid: number) => prop(o, pid).child as ReadObject;
export const items = (o: ReadObject, pid: number) => prop(o, pid).items as ReadObject[];
