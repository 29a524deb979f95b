// Builders of the AAF objects the writer stores: definitions, mobs, slots,
// segments and essence descriptors, each with its properties in the order
// they are written.

import { reduceRational } from "../time";
import type { ExportMediaMeta } from "../types";
import {
  encAuid, encBoolean, encInt32, encInt64, encRational, encString, encTimeStamp, encUInt16, encUInt32, encUInt8,
  auidBytes, ByteWriter,
} from "./encode";
import { CLASS } from "./metaClasses";
import { TAG_DATA_DEFS, TAG_OPERATION_DEFS, type AafObject, type AafProperty } from "./storage";

export const DATA_DEF = {
  Picture: "01030202-0100-0000-060e-2b3404010101",
  Sound: "01030202-0200-0000-060e-2b3404010101",
  Timecode: "01030201-0100-0000-060e-2b3404010101",
} as const;
export type DataKind = keyof typeof DATA_DEF;

export const OPERATION_DEF = {
  VideoDissolve: "0c3bea40-fc05-11d2-8a29-0050040ef7d2",
  MonoAudioDissolve: "0c3bea41-fc05-11d2-8a29-0050040ef7d2",
} as const;

/** The AAF Edit Protocol operational pattern. */
export const EDIT_PROTOCOL = "0d011201-0100-0000-060e-2b3404010105";
/** This program's own product id (ProductID and GenerationAUID). */
export const PRODUCT_UUID = "5c7e2a91-3b64-4d0f-8e15-a2b9c6d4f038";

const MOB_ID_LABEL = [0x06, 0x0a, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0f, 0x20];

/**
 * 32-byte MobID: the SMPTE UMID label, then a material number that is either
 * the media's own UMID material (32 hex digits) or an FNV-1a hash of the key
 * over UTF-16 code units in four seeded lanes, so ids are stable per key.
 */
export function aafMobId(key: string, umid?: string): Uint8Array {
  const out = new Uint8Array(32);
  out.set(MOB_ID_LABEL, 0);
  out[12] = 0x13;
  if (umid !== undefined && /^[0-9a-fA-F]{32}$/.test(umid)) {
    for (let i = 0; i < 16; i++) out[16 + i] = parseInt(umid.slice(i * 2, i * 2 + 2), 16);
    return out;
  }
  const dv = new DataView(out.buffer);
  for (let lane = 0; lane < 4; lane++) {
    let h = (0x811c9dc5 ^ Math.imul(lane, 0x9e3779b9)) >>> 0;
    for (let i = 0; i < key.length; i++) h = Math.imul(h ^ key.charCodeAt(i), 16777619) >>> 0;
    dv.setUint32(16 + lane * 4, h, true);
  }
  return out;
}

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;

/** A native path as the file URL of a NetworkLocator; URLs stay as they are. */
export function aafLocatorUrl(path: string): string {
  if (SCHEME.test(path)) return path;
  const joined = path.replace(/\\/g, "/").split("/").map(encodeURIComponent).join("/");
  return `file://${joined.startsWith("/") ? "" : "/"}${joined}`;
}

const data = (d: Uint8Array): AafProperty => ({ form: "data", data: d });
const obj = (classAuid: string, entries: Array<[number, AafProperty]>): AafObject => ({ classAuid, props: new Map(entries) });
// Every component names its data kind: one shared reference per kind (properties are only read).
const DATA_DEF_REFS = Object.fromEntries(
  (Object.keys(DATA_DEF) as DataKind[]).map((k) => [k, { form: "weakRef", index: TAG_DATA_DEFS, key: DATA_DEF[k] }]),
) as Record<DataKind, AafProperty>;
const dataDefRef = (kind: DataKind): AafProperty => DATA_DEF_REFS[kind];

export function dataDefinition(kind: DataKind): AafObject {
  return obj(CLASS.DataDefinition, [
    [0x1b01, data(encAuid(DATA_DEF[kind]))],
    [0x1b02, data(encString(kind))],
    [0x1b03, data(encString(`${kind} data`))],
  ]);
}

export function operationDefinition(op: keyof typeof OPERATION_DEF): AafObject {
  const name = op === "VideoDissolve" ? "Video Dissolve" : "Mono Audio Dissolve";
  return obj(CLASS.OperationDefinition, [
    [0x1b01, data(encAuid(OPERATION_DEF[op]))],
    [0x1b02, data(encString(name))],
    [0x1b03, data(encString(`${name} transition`))],
    [0x1e01, dataDefRef(op === "VideoDissolve" ? "Picture" : "Sound")],
    [0x1e02, data(encBoolean(false))],
    [0x1e07, data(encInt32(2))],
  ]);
}

export function dictionary(): AafObject {
  const kinds: DataKind[] = ["Picture", "Sound", "Timecode"];
  const ops = ["VideoDissolve", "MonoAudioDissolve"] as const;
  return obj(CLASS.Dictionary, [
    [0x2605, {
      form: "strongSet", name: "DataDefinitions", keyPid: 0x1b01,
      items: kinds.map(dataDefinition), keys: kinds.map((k) => auidBytes(DATA_DEF[k])),
    }],
    [0x2603, {
      form: "strongSet", name: "OperationDefinitions", keyPid: 0x1b01,
      items: ops.map(operationDefinition), keys: ops.map((k) => auidBytes(OPERATION_DEF[k])),
    }],
  ]);
}

export function timecodeSegment(length: number, start: number, fps: number, drop: boolean): AafObject {
  return obj(CLASS.Timecode, [
    [0x0201, dataDefRef("Timecode")],
    [0x0202, data(encInt64(length))],
    [0x1501, data(encInt64(start))],
    [0x1502, data(encUInt16(fps))],
    [0x1503, data(encBoolean(drop))],
  ]);
}

// One per clip: the map is filled in place, without a list of pairs first.
export function sourceClip(kind: DataKind, length: number, start: number, sourceId: Uint8Array, slotId = 1): AafObject {
  const props = new Map<number, AafProperty>()
    .set(0x0201, dataDefRef(kind))
    .set(0x0202, data(encInt64(length)))
    .set(0x1201, data(encInt64(start)))
    .set(0x1101, data(sourceId))
    .set(0x1102, data(encUInt32(slotId)));
  return { classAuid: CLASS.SourceClip, props };
}

export function filler(kind: DataKind, length: number): AafObject {
  const props = new Map<number, AafProperty>().set(0x0201, dataDefRef(kind)).set(0x0202, data(encInt64(length)));
  return { classAuid: CLASS.Filler, props };
}

export function sequence(kind: DataKind, length: number, components: AafObject[]): AafObject {
  return obj(CLASS.Sequence, [
    [0x0201, dataDefRef(kind)],
    [0x0202, data(encInt64(length))],
    [0x1001, { form: "strongVector", name: "Components", items: components }],
  ]);
}

export function transition(kind: DataKind, length: number, cutPoint: number): AafObject {
  const group = obj(CLASS.OperationGroup, [
    [0x0201, dataDefRef(kind)],
    [0x0202, data(encInt64(length))],
    [0x0b01, {
      form: "weakRef", index: TAG_OPERATION_DEFS,
      key: kind === "Picture" ? OPERATION_DEF.VideoDissolve : OPERATION_DEF.MonoAudioDissolve,
    }],
  ]);
  return obj(CLASS.Transition, [
    [0x0201, dataDefRef(kind)],
    [0x0202, data(encInt64(length))],
    [0x1802, data(encInt64(cutPoint))],
    [0x1801, { form: "strongRef", name: "OperationGroup", child: group }],
  ]);
}

export function timelineSlot(
  slotId: number,
  name: string,
  rate: { num: number; den: number },
  segment: AafObject,
  physicalTrack?: number,
): AafObject {
  const r = reduceRational(rate.num, rate.den);
  const entries: Array<[number, AafProperty]> = [[0x4801, data(encUInt32(slotId))]];
  if (name !== "") entries.push([0x4802, data(encString(name))]);
  entries.push([0x4b01, data(encRational(r.num, r.den))], [0x4b02, data(encInt64(0))]);
  if (physicalTrack !== undefined) entries.push([0x4804, data(encUInt32(physicalTrack))]);
  entries.push([0x4803, { form: "strongRef", name: "Segment", child: segment }]);
  return obj(CLASS.TimelineMobSlot, entries);
}

export type MobKind = "CompositionMob" | "MasterMob" | "SourceMob";

/** Mob::UsageCode value that marks the composition readers open first. */
export const USAGE_TOP_LEVEL = "0d010102-0101-0700-060e-2b3404010101";

export function mob(kind: MobKind, mobId: Uint8Array, name: string, now: string, slots: AafObject[], descriptor?: AafObject): AafObject {
  const entries: Array<[number, AafProperty]> = [
    [0x4401, data(mobId)],
    [0x4402, data(encString(name))],
    [0x4405, data(encTimeStamp(now))],
    [0x4404, data(encTimeStamp(now))],
    [0x4403, { form: "strongVector", name: "Slots", items: slots }],
  ];
  if (kind === "CompositionMob") entries.push([0x4408, data(encAuid(USAGE_TOP_LEVEL))]);
  if (descriptor) entries.push([0x4701, { form: "strongRef", name: "EssenceDescription", child: descriptor }]);
  return obj(CLASS[kind], entries);
}

export const importDescriptor = (): AafObject => obj(CLASS.ImportDescriptor, []);

const locatorProp = (path: string): [number, AafProperty] => [
  0x2f01,
  { form: "strongVector", name: "Locator", items: [obj(CLASS.NetworkLocator, [[0x4001, data(encString(aafLocatorUrl(path)))]])] },
];

function pictureDescriptor(meta: ExportMediaMeta, frames: number, linkedSlot?: number): AafObject {
  const info = meta.info;
  const r = reduceRational(info.frameRate.num, info.frameRate.den);
  const aspect = info.height === 0 ? { num: 16, den: 9 } : reduceRational(info.width, info.height);
  const entries: Array<[number, AafProperty]> = [[0x3001, data(encRational(r.num, r.den))], [0x3002, data(encInt64(frames))]];
  if (linkedSlot !== undefined) entries.push([0x3006, data(encUInt32(linkedSlot))]);
  entries.push(
    [0x3203, data(encUInt32(info.width))],
    [0x3202, data(encUInt32(info.height))],
    [0x320c, data(encUInt8(0))],
    [0x320d, data(new ByteWriter().i32(0).i32(0).done())],
    [0x320e, data(encRational(aspect.num, aspect.den))],
    [0x3301, data(encUInt32(8))],
    [0x3302, data(encUInt32(2))],
  );
  return obj(CLASS.CDCIDescriptor, entries);
}

function soundDescriptor(meta: ExportMediaMeta, frames: number, audioRate: number, linkedSlot?: number): AafObject {
  const r = reduceRational(meta.info.frameRate.num, meta.info.frameRate.den);
  // Sound essence is counted in samples at its sampling rate, not in frames.
  const entries: Array<[number, AafProperty]> = [
    [0x3001, data(encRational(audioRate, 1))],
    [0x3002, data(encInt64(Math.round((frames * audioRate * r.den) / r.num)))],
  ];
  if (linkedSlot !== undefined) entries.push([0x3006, data(encUInt32(linkedSlot))]);
  entries.push(
    [0x3d03, data(encRational(audioRate, 1))],
    [0x3d01, data(encUInt32(24))],
    [0x3d07, data(encUInt32(2))],
    [0x3d09, data(encUInt32(audioRate * 6))],
    [0x3d0a, data(encUInt16(6))],
  );
  return obj(CLASS.PCMDescriptor, entries);
}

/**
 * The file mob's essence descriptor for the slots it has: CDCI for picture
 * alone, PCM for sound alone, and for picture and sound a MultipleDescriptor
 * holding one of each, linked to its slot. The locator sits on the outer one.
 */
export function aafEssenceDescriptor(
  meta: ExportMediaMeta,
  frames: number,
  audioRate: number,
  slots: { Picture?: number; Sound?: number } = meta.info.hasVideo ? { Picture: 1 } : { Sound: 1 },
): AafObject {
  let d: AafObject;
  if (slots.Picture !== undefined && slots.Sound !== undefined) {
    const r = reduceRational(meta.info.frameRate.num, meta.info.frameRate.den);
    const subs = [pictureDescriptor(meta, frames, slots.Picture), soundDescriptor(meta, frames, audioRate, slots.Sound)];
    d = obj(CLASS.MultipleDescriptor, [
      [0x3001, data(encRational(r.num, r.den))],
      [0x3002, data(encInt64(frames))],
      [0x3f01, { form: "strongVector", name: "FileDescriptors", items: subs }],
    ]);
  } else {
    d = slots.Picture !== undefined ? pictureDescriptor(meta, frames) : soundDescriptor(meta, frames, audioRate);
  }
  if (meta.path !== "") d.props.set(...locatorProp(meta.path));
  return d;
}

export function contentStorage(mobs: Array<{ id: Uint8Array; mob: AafObject }>): AafObject {
  return obj(CLASS.ContentStorage, [
    [0x1901, { form: "strongSet", name: "Mobs", keyPid: 0x4401, items: mobs.map((m) => m.mob), keys: mobs.map((m) => m.id) }],
    [0x1902, { form: "strongSet", name: "EssenceData", keyPid: 0x2701, items: [], keys: [] }],
  ]);
}

/** ProductVersion record: major, minor, tertiary, patch level (UInt16 each), release type (UInt8, 1 = released). */
function productVersion(major: number, minor: number, tertiary: number): Uint8Array {
  return new ByteWriter().bytes(encUInt16(major)).bytes(encUInt16(minor)).bytes(encUInt16(tertiary)).bytes(encUInt16(0)).bytes(encUInt8(1)).done();
}

export function identification(generator: string, now: string): AafObject {
  return obj(CLASS.Identification, [
    [0x3c01, data(encString("Larkspurworks"))],
    [0x3c02, data(encString(generator))],
    [0x3c03, data(productVersion(1, 0, 0))],
    [0x3c04, data(encString("1.0.0"))],
    [0x3c05, data(encAuid(PRODUCT_UUID))],
    [0x3c06, data(encTimeStamp(now))],
    [0x3c07, data(productVersion(1, 0, 0))],
    [0x3c08, data(encString("Splicewright"))],
    [0x3c09, data(encAuid(PRODUCT_UUID))],
  ]);
}

export function header(dict: AafObject, content: AafObject, ident: AafObject, now: string): AafObject {
  return obj(CLASS.Header, [
    [0x3b04, { form: "strongRef", name: "Dictionary", child: dict }],
    [0x3b03, { form: "strongRef", name: "Content", child: content }],
    [0x3b09, data(encAuid(EDIT_PROTOCOL))],
    [0x3b07, data(encUInt32(1))],
    [0x3b05, data(Uint8Array.from([1, 2]))],
    [0x3b06, { form: "strongVector", name: "IdentificationList", items: [ident] }],
    [0x3b02, data(encTimeStamp(now))],
    [0x3b01, data(encUInt16(0x4949))],
  ]);
}
