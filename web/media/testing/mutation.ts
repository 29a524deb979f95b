// Test-only: seeded damage to media files and interchange text. Besides blind
// damage (truncation, bit flips, zeroed runs) each container gets damage that
// knows its structure: box and element sizes and the counts in the first
// fields of a box set to extremes, element sizes made unknown, element ids
// swapped for others of the same length.
import { listTopBoxes } from "../mp4Boxes";
import { MemorySource } from "./memorySource";

/** mulberry32: small, fast and good enough to pick mutations. */
export function prng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A header the structured mutations aim at. */
export interface Field {
  /** Where the header starts. */
  at: number;
  /** MP4: the box type; Matroska: the element id's length in bytes. */
  kind: string;
  /** Matroska only: where the size field starts and how long it is. */
  sizeAt?: number;
  sizeLength?: number;
  /** Where the payload starts and ends. */
  payload: [number, number];
  /** Matroska: a block or block group, of which a file holds hundreds. */
  block?: boolean;
}

export interface Original {
  bytes: Uint8Array;
  /** Ranges the probe reads: where blind damage matters. */
  hot: Array<[number, number]>;
  format: "mp4" | "ebml" | "text" | "head";
  fields: Field[];
}

// Boxes whose children are boxes right after their header (stsd after its count).
const MP4_CONTAINERS = new Set(["moov", "trak", "edts", "mdia", "minf", "stbl", "mvex", "moof", "traf", "udta", "dinf", "gmhd", "stsd"]);

function mp4Fields(bytes: Uint8Array, start: number, end: number, out: Field[]): void {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = start;
  while (end - at >= 8) {
    let size = view.getUint32(at);
    const type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
    let head = 8;
    if (size === 1 && end - at >= 16) {
      size = view.getUint32(at + 8) * 2 ** 32 + view.getUint32(at + 12);
      head = 16;
    } else if (size === 0) size = end - at;
    if (size < head || at + size > end) return;
    out.push({ at, kind: type, payload: [at + head, at + size] });
    if (MP4_CONTAINERS.has(type)) mp4Fields(bytes, at + head + (type === "stsd" ? 8 : 0), at + size, out);
    // Sample entries: children after the visual (78) or sound (28) header.
    if (/^(avc1|hvc1|hev1|vp09|av01|mp4a|Opus)$/.test(type)) {
      mp4Fields(bytes, at + head + (type === "mp4a" || type === "Opus" ? 28 : 78), at + size, out);
    }
    at += size;
  }
}

const EBML_MASTERS = new Set([0x1a45dfa3, 0x18538067, 0x1549a966, 0x1654ae6b, 0xae, 0xe0, 0xe1, 0x1f43b675, 0xa0]);

function vint(bytes: Uint8Array, at: number, max: number): { length: number; value: number; all: boolean } | null {
  const first = bytes[at];
  if (first === undefined || first === 0) return null;
  let length = 1;
  while (!(first & (0x80 >> (length - 1)))) length++;
  if (length > max || at + length > bytes.length) return null;
  const mask = 0xff >> length;
  let value = first & mask;
  let all = value === mask;
  for (let i = 1; i < length; i++) {
    value = value * 256 + bytes[at + i];
    if (bytes[at + i] !== 0xff) all = false;
  }
  return { length, value, all };
}

function ebmlFields(bytes: Uint8Array, start: number, end: number, out: Field[]): void {
  let at = start;
  while (end - at >= 2) {
    const id = vint(bytes, at, 4);
    if (!id) return;
    const size = vint(bytes, at + id.length, 8);
    if (!size) return;
    let idValue = 0;
    for (let i = 0; i < id.length; i++) idValue = idValue * 256 + bytes[at + i];
    const payloadStart = at + id.length + size.length;
    const payloadEnd = size.all ? end : Math.min(end, payloadStart + size.value);
    const block = idValue === 0xa3 || idValue === 0xa0 || idValue === 0xa1;
    out.push({ at, kind: String(id.length), sizeAt: at + id.length, sizeLength: size.length, payload: [payloadStart, payloadEnd], block });
    if (EBML_MASTERS.has(idValue)) ebmlFields(bytes, payloadStart, payloadEnd, out);
    if (size.all) return;
    at = payloadEnd;
  }
}

/** A seed file with what the mutations aim at; "head" for the first bytes that sniffing reads. */
export async function original(bytes: Uint8Array, kind?: "head"): Promise<Original> {
  const head: [number, number] = [0, Math.min(bytes.length, 4096)];
  const fields: Field[] = [];
  if (kind === "head") return { bytes, hot: [[0, Math.min(bytes.length, 16)]], format: "head", fields };
  if (bytes[0] === 0x1a) {
    ebmlFields(bytes, 0, bytes.length, fields);
    // Element headers are where Matroska damage matters.
    return { bytes, hot: [head], format: "ebml", fields };
  }
  if (bytes[0] === 0x3c) return { bytes, hot: [[0, bytes.length]], format: "text", fields };
  const boxes = await listTopBoxes(new MemorySource(bytes));
  mp4Fields(bytes, 0, bytes.length, fields);
  const hot = boxes.filter((b) => b.type === "moov" || b.type === "moof").map((b): [number, number] => [b.start, b.start + b.size]);
  return { bytes, hot: [head, ...hot], format: "mp4", fields };
}

// Values a damaged count or size takes: the extremes, and numbers near the true one.
const EXTREMES = [0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0x10000001, 0x00ffffff];

export interface Mutant {
  bytes: Uint8Array;
  what: string;
}

/** Blind damage: a cut, flipped bits or a zeroed run, mostly where the parser reads. */
export function mutate(source: Original, seed: number): Mutant {
  const rand = prng(seed);
  const int = (n: number): number => Math.floor(rand() * n);
  const size = source.bytes.length;
  const spot = (): number => {
    if (rand() < 0.25) return int(size);
    const [a, b] = source.hot[int(source.hot.length)];
    return a + int(Math.max(1, b - a));
  };
  const kind = int(3);
  if (kind === 0) {
    const cut = spot();
    return { bytes: source.bytes.slice(0, cut), what: `truncate at ${cut}` };
  }
  const bytes = source.bytes.slice();
  if (kind === 1) {
    const flips = 1 + int(8);
    const at: number[] = [];
    for (let i = 0; i < flips; i++) {
      const p = Math.min(size - 1, spot());
      bytes[p] ^= 1 << int(8);
      at.push(p);
    }
    return { bytes, what: `flip bits at ${at.join(",")}` };
  }
  const start = spot();
  const length = 1 + int(256);
  bytes.fill(source.format === "text" ? 0x3c : 0, start, Math.min(size, start + length));
  return { bytes, what: `${source.format === "text" ? "overwrite with '<'" : "zero"} ${length} bytes at ${start}` };
}

/**
 * Damage that knows the container: sizes, counts and ids (blind damage for
 * text). The first inputs sweep the fields that hold counts and lengths one
 * by one (`index` is the input's place in the run); later ones pick at random.
 */
export function mutateStructure(source: Original, seed: number, index = Infinity): Mutant {
  if (source.fields.length === 0) return mutate(source, seed);
  const rand = prng(seed ^ 0x5bd1e995);
  const int = (n: number): number => Math.floor(rand() * n);
  if (source.format === "mp4") {
    const tables = source.fields.filter((f) => COUNTED.has(f.kind));
    if (index < 4 * tables.length) {
      const box = tables[index % tables.length];
      const slot = 1 + Math.floor(index / tables.length);
      // The fourth pass sets all three at once: some damage needs two fields.
      return setBoxFields(source, box, slot === 4 ? [1, 2, 3] : [slot], () => HUGE[int(HUGE.length)]);
    }
    return mutateBox(source, int);
  }
  // The headers, and the first blocks: a block is where a cluster's times are read.
  const headers = source.fields.filter((f, i) => !f.block || source.fields.findIndex((g) => g.block) + 3 > i);
  if (index < 2 * headers.length)
    return index < headers.length ? unknownSize(source, headers[index]) : swapId(source, headers[index - headers.length], int);
  return mutateElement(source, int);
}

/** Boxes whose first fields are counts or lengths. */
const COUNTED = new Set([
  "stsz",
  "stz2",
  "stts",
  "ctts",
  "stsc",
  "stco",
  "co64",
  "stss",
  "sgpd",
  "sbgp",
  "trun",
  "sidx",
  "elst",
  "stsd",
  "dref",
  "tfhd",
  "trex",
]);
const HUGE = [0x7fffffff, 0x80000000, 0xffffffff, 0x10000001, 0x00ffffff];

function setBoxFields(source: Original, box: Field, slots: number[], value: () => number): Mutant {
  const bytes = source.bytes.slice();
  const view = new DataView(bytes.buffer);
  const changes: string[] = [];
  for (const slot of slots) {
    const at = box.payload[0] + 4 * slot;
    if (at + 4 > box.payload[1]) continue;
    const old = view.getUint32(at);
    const next = value();
    view.setUint32(at, next);
    changes.push(`+${4 * slot} ${old} -> ${next}`);
  }
  return { bytes, what: `${box.kind}@${box.at} field ${changes.join(", ") || "unchanged"}` };
}

/** Mostly a field that holds a count or a length: a table box, or a Matroska element outside the blocks. */
function pick(fields: readonly Field[], likely: (f: Field) => boolean, int: (n: number) => number): Field {
  const preferred = fields.filter(likely);
  const from = preferred.length > 0 && int(5) > 0 ? preferred : fields;
  return from[int(from.length)];
}

function mutateBox(source: Original, int: (n: number) => number): Mutant {
  const bytes = source.bytes.slice();
  const view = new DataView(bytes.buffer);
  const box = pick(source.fields, (f) => !MP4_CONTAINERS.has(f.kind), int);
  const [from, to] = box.payload;
  const value = EXTREMES[int(EXTREMES.length)];
  if (int(4) === 0) {
    view.setUint32(box.at, value);
    return { bytes, what: `${box.kind}@${box.at} size = ${value}` };
  }
  // A 32-bit field among the first ones of the payload: counts and default
  // sizes mostly sit in the three after the version and flags.
  const slots = Math.max(1, Math.floor((to - from) / 4));
  const slot = int(5) > 0 ? 1 + int(3) : int(6);
  const at = from + 4 * Math.min(slot, slots - 1);
  if (at + 4 > bytes.length || at + 4 > to) return { bytes, what: `${box.kind}@${box.at} unchanged` };
  const old = view.getUint32(at);
  const next = int(3) === 0 ? (old + 1 + int(16)) >>> 0 : value;
  view.setUint32(at, next);
  return { bytes, what: `${box.kind}@${box.at} field +${at - from} ${old} -> ${next}` };
}

/** Unknown size: every value bit set, same length. */
function unknownSize(source: Original, el: Field): Mutant {
  const bytes = source.bytes.slice();
  const length = el.sizeLength!;
  bytes[el.sizeAt!] = 0xff >> (length - 1);
  for (let i = 1; i < length; i++) bytes[el.sizeAt! + i] = 0xff;
  return { bytes, what: `element@${el.at} size unknown` };
}

function swapId(source: Original, el: Field, int: (n: number) => number): Mutant {
  const bytes = source.bytes.slice();
  const idLength = Number(el.kind);
  const ids = IDS_BY_LENGTH[idLength] ?? [];
  const id = ids[int(ids.length)] ?? 0;
  for (let i = 0; i < idLength; i++) bytes[el.at + i] = (id >> (8 * (idLength - 1 - i))) & 0xff;
  return { bytes, what: `element@${el.at} id -> ${id.toString(16)}` };
}

// Element ids by length, so that a swapped id keeps the file's layout.
const IDS_BY_LENGTH: Record<number, number[]> = {
  1: [0xae, 0xd7, 0x83, 0x86, 0xe0, 0xe1, 0xb0, 0xba, 0xb5, 0x9f, 0xe7, 0xa3, 0xa0, 0xa1, 0xfb],
  2: [0x4489, 0x63a2, 0x54b0, 0x54ba, 0x54b2],
  3: [0x2ad7b1, 0x23e383],
  4: [0x1a45dfa3, 0x18538067, 0x1549a966, 0x1654ae6b, 0x1f43b675, 0x1c53bb6b],
};

function mutateElement(source: Original, int: (n: number) => number): Mutant {
  const bytes = source.bytes.slice();
  const el = pick(source.fields, (f) => !f.block, int);
  const sizeAt = el.sizeAt!;
  const length = el.sizeLength!;
  const choice = int(4);
  if (choice === 0) return unknownSize(source, el);
  if (choice === 1) return swapId(source, el, int);
  if (choice === 2) {
    // The largest known size of that length, or one that runs a little past the parent.
    const marker = 0x80 >> (length - 1);
    if (int(2) === 0) {
      bytes[sizeAt] = marker | ((0xff >> length) - (length === 1 ? 1 : 0));
      for (let i = 1; i < length; i++) bytes[sizeAt + i] = i === length - 1 ? 0xfe : 0xff;
      return { bytes, what: `element@${el.at} size huge` };
    }
    bytes[sizeAt + length - 1] = (bytes[sizeAt + length - 1] + 1 + int(8)) & 0xff;
    return { bytes, what: `element@${el.at} size nudged` };
  }
  // A wider size field: a payload byte count the element's type cannot hold.
  const [from, to] = el.payload;
  if (to > from) bytes.fill(0xff, from, Math.min(to, from + 1 + int(8)));
  return { bytes, what: `element@${el.at} payload set to 0xff` };
}
