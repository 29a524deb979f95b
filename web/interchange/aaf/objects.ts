// Builders of the AAF objects the writer stores: definitions, mobs, slots,
// segments and essence descriptors, each with its properties in the order
// they are written.

import { reduceRational } from "../time";
import type { ExportMediaMeta } from "../types";
import { auidBytes, ByteWriter } from "./encode";
import * as metaClasses from "./metaClasses";
import * as storage from "./storage";
import type { AafEncoder, AafRef } from "./storage";

// Local copies for the builders run per clip (see storage.ts).
const { CLASS } = metaClasses;
const { TAG_DATA_DEFS, TAG_OPERATION_DEFS } = storage;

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

export function dataDefinition(e: AafEncoder, kind: DataKind): AafRef {
  return e.begin(CLASS.DataDefinition).auid(0x1b01, DATA_DEF[kind]).string(0x1b02, kind).string(0x1b03, `${kind} data`).end();
}

export function operationDefinition(e: AafEncoder, op: keyof typeof OPERATION_DEF): AafRef {
  const name = op === "VideoDissolve" ? "Video Dissolve" : "Mono Audio Dissolve";
  return e
    .begin(CLASS.OperationDefinition)
    .auid(0x1b01, OPERATION_DEF[op])
    .string(0x1b02, name)
    .string(0x1b03, `${name} transition`)
    .weakRef(0x1e01, TAG_DATA_DEFS, DATA_DEF[op === "VideoDissolve" ? "Picture" : "Sound"])
    .boolean(0x1e02, false)
    .int32(0x1e07, 2)
    .end();
}

export function dictionary(e: AafEncoder): AafRef {
  const kinds: DataKind[] = ["Picture", "Sound", "Timecode"];
  const ops = ["VideoDissolve", "MonoAudioDissolve"] as const;
  const dataDefs = kinds.map((k) => dataDefinition(e, k));
  const opDefs = ops.map((k) => operationDefinition(e, k));
  return e
    .begin(CLASS.Dictionary)
    .strongSet(
      0x2605,
      "DataDefinitions",
      dataDefs,
      kinds.map((k) => auidBytes(DATA_DEF[k])),
      0x1b01,
    )
    .strongSet(
      0x2603,
      "OperationDefinitions",
      opDefs,
      ops.map((k) => auidBytes(OPERATION_DEF[k])),
      0x1b01,
    )
    .end();
}

export function timecodeSegment(e: AafEncoder, length: number, start: number, fps: number, drop: boolean): AafRef {
  return e
    .begin(CLASS.Timecode)
    .weakRef(0x0201, TAG_DATA_DEFS, DATA_DEF.Timecode)
    .int64(0x0202, length)
    .int64(0x1501, start)
    .uint16(0x1502, fps)
    .boolean(0x1503, drop)
    .end();
}

export function sourceClip(e: AafEncoder, kind: DataKind, length: number, start: number, sourceId: Uint8Array, slotId = 1): AafRef {
  return e
    .begin(CLASS.SourceClip)
    .weakRef(0x0201, TAG_DATA_DEFS, DATA_DEF[kind])
    .int64(0x0202, length)
    .int64(0x1201, start)
    .data(0x1101, sourceId)
    .uint32(0x1102, slotId)
    .end();
}

export function filler(e: AafEncoder, kind: DataKind, length: number): AafRef {
  return e.begin(CLASS.Filler).weakRef(0x0201, TAG_DATA_DEFS, DATA_DEF[kind]).int64(0x0202, length).end();
}

export function sequence(e: AafEncoder, kind: DataKind, length: number, components: readonly AafRef[]): AafRef {
  return e
    .begin(CLASS.Sequence)
    .weakRef(0x0201, TAG_DATA_DEFS, DATA_DEF[kind])
    .int64(0x0202, length)
    .strongVector(0x1001, "Components", components)
    .end();
}

export function transition(e: AafEncoder, kind: DataKind, length: number, cutPoint: number): AafRef {
  const group = e
    .begin(CLASS.OperationGroup)
    .weakRef(0x0201, TAG_DATA_DEFS, DATA_DEF[kind])
    .int64(0x0202, length)
    .weakRef(0x0b01, TAG_OPERATION_DEFS, kind === "Picture" ? OPERATION_DEF.VideoDissolve : OPERATION_DEF.MonoAudioDissolve)
    .end();
  return e
    .begin(CLASS.Transition)
    .weakRef(0x0201, TAG_DATA_DEFS, DATA_DEF[kind])
    .int64(0x0202, length)
    .int64(0x1802, cutPoint)
    .strongRef(0x1801, "OperationGroup", group)
    .end();
}

export function timelineSlot(
  e: AafEncoder,
  slotId: number,
  name: string,
  rate: { num: number; den: number },
  segment: AafRef,
  physicalTrack?: number,
): AafRef {
  const r = reduceRational(rate.num, rate.den);
  e.begin(CLASS.TimelineMobSlot).uint32(0x4801, slotId);
  if (name !== "") e.string(0x4802, name);
  e.rational(0x4b01, r.num, r.den).int64(0x4b02, 0);
  if (physicalTrack !== undefined) e.uint32(0x4804, physicalTrack);
  return e.strongRef(0x4803, "Segment", segment).end();
}

export type MobKind = "CompositionMob" | "MasterMob" | "SourceMob";

/** Mob::UsageCode value that marks the composition readers open first. */
export const USAGE_TOP_LEVEL = "0d010102-0101-0700-060e-2b3404010101";

export function mob(
  e: AafEncoder,
  kind: MobKind,
  mobId: Uint8Array,
  name: string,
  now: Uint8Array,
  slots: readonly AafRef[],
  descriptor?: AafRef,
): AafRef {
  e.begin(CLASS[kind]).data(0x4401, mobId).string(0x4402, name).data(0x4405, now).data(0x4404, now).strongVector(0x4403, "Slots", slots);
  if (kind === "CompositionMob") e.auid(0x4408, USAGE_TOP_LEVEL);
  if (descriptor !== undefined) e.strongRef(0x4701, "EssenceDescription", descriptor);
  return e.end();
}

export const importDescriptor = (e: AafEncoder): AafRef => e.begin(CLASS.ImportDescriptor).end();

function locator(e: AafEncoder, path: string): AafRef {
  return e.begin(CLASS.NetworkLocator).string(0x4001, aafLocatorUrl(path)).end();
}

const ZERO_PAIR = new Uint8Array(8);

function pictureDescriptor(e: AafEncoder, meta: ExportMediaMeta, frames: number, locators?: AafRef[]): AafRef {
  const info = meta.info;
  const r = reduceRational(info.frameRate.num, info.frameRate.den);
  const aspect = info.height === 0 ? { num: 16, den: 9 } : reduceRational(info.width, info.height);
  e.begin(CLASS.CDCIDescriptor)
    .rational(0x3001, r.num, r.den)
    .int64(0x3002, frames)
    .uint32(0x3203, info.width)
    .uint32(0x3202, info.height)
    .uint8(0x320c, 0)
    .data(0x320d, ZERO_PAIR)
    .rational(0x320e, aspect.num, aspect.den)
    .uint32(0x3301, 8)
    .uint32(0x3302, 2);
  if (locators) e.strongVector(0x2f01, "Locator", locators);
  return e.end();
}

function soundDescriptor(e: AafEncoder, meta: ExportMediaMeta, frames: number, audioRate: number, locators?: AafRef[]): AafRef {
  const r = reduceRational(meta.info.frameRate.num, meta.info.frameRate.den);
  // Sound essence is counted in samples at its sampling rate, not in frames.
  e.begin(CLASS.PCMDescriptor)
    .rational(0x3001, audioRate, 1)
    .int64(0x3002, Math.round((frames * audioRate * r.den) / r.num))
    .rational(0x3d03, audioRate, 1)
    .uint32(0x3d01, 24)
    .uint32(0x3d07, 2)
    .uint32(0x3d09, audioRate * 6)
    .uint16(0x3d0a, 6);
  if (locators) e.strongVector(0x2f01, "Locator", locators);
  return e.end();
}

/**
 * A file mob's essence descriptor: CDCI for picture, PCM for sound. Media
 * with both get a file mob of each kind, so every reader finds the sound's
 * channels and rate on the mob its sound clips lead to.
 */
export function aafEssenceDescriptor(
  e: AafEncoder,
  meta: ExportMediaMeta,
  frames: number,
  audioRate: number,
  kind: DataKind = meta.info.hasVideo ? "Picture" : "Sound",
): AafRef {
  const locators = meta.path !== "" ? [locator(e, meta.path)] : undefined;
  return kind === "Picture" ? pictureDescriptor(e, meta, frames, locators) : soundDescriptor(e, meta, frames, audioRate, locators);
}

export function contentStorage(e: AafEncoder, mobs: ReadonlyArray<{ id: Uint8Array; mob: AafRef }>): AafRef {
  return e
    .begin(CLASS.ContentStorage)
    .strongSet(
      0x1901,
      "Mobs",
      mobs.map((m) => m.mob),
      mobs.map((m) => m.id),
      0x4401,
    )
    .strongSet(0x1902, "EssenceData", [], [], 0x2701)
    .end();
}

/** ProductVersion record: major, minor, tertiary, patch level (UInt16 each), release type (UInt8, 1 = released). */
function productVersion(major: number, minor: number, tertiary: number): Uint8Array {
  return new ByteWriter().u16(major).u16(minor).u16(tertiary).u16(0).u8(1).done();
}

export function identification(e: AafEncoder, generator: string, now: Uint8Array): AafRef {
  return e
    .begin(CLASS.Identification)
    .string(0x3c01, "Larkspurworks")
    .string(0x3c02, generator)
    .data(0x3c03, productVersion(1, 0, 0))
    .string(0x3c04, "1.0.0")
    .auid(0x3c05, PRODUCT_UUID)
    .data(0x3c06, now)
    .data(0x3c07, productVersion(1, 0, 0))
    .string(0x3c08, "Splicewright")
    .auid(0x3c09, PRODUCT_UUID)
    .end();
}

export function header(e: AafEncoder, dict: AafRef, content: AafRef, ident: AafRef, now: Uint8Array): AafRef {
  return e
    .begin(CLASS.Header)
    .strongRef(0x3b04, "Dictionary", dict)
    .strongRef(0x3b03, "Content", content)
    .auid(0x3b09, EDIT_PROTOCOL)
    .uint32(0x3b07, 1)
    .data(0x3b05, Uint8Array.from([1, 2]))
    .strongVector(0x3b06, "IdentificationList", [ident])
    .data(0x3b02, now)
    .uint16(0x3b01, 0x4949)
    .end();
}
