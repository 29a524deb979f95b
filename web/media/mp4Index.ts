// The index boxes as mp4box gets them. mp4box takes every declared count and
// length at face value: a constant-size stsz of 268 million samples builds
// an array of that many entries, a sample-group box asks for gigabytes. So
// before it sees a box: every box must fit its parent, every table's count
// must fit the bytes that hold it (or, for tables without entries, the file),
// and boxes the probe never reads are turned into "free" boxes of the same
// size, which it skips.
import { MediaImportError, MP4_LABEL } from "./mediaImportError";

/** What the probe reads, container by container; everything else is blanked. */
const KEPT: Readonly<Record<string, ReadonlySet<string>>> = {
  moov: new Set(["mvhd", "trak", "mvex"]),
  trak: new Set(["tkhd", "edts", "mdia"]),
  edts: new Set(["elst"]),
  mdia: new Set(["mdhd", "hdlr", "minf"]),
  minf: new Set(["stbl"]),
  stbl: new Set(["stsd", "stts", "ctts", "stsc", "stsz", "stz2", "stco", "co64", "stss"]),
  mvex: new Set(["mehd", "trex"]),
  moof: new Set(["mfhd", "traf"]),
  traf: new Set(["tfhd", "tfdt", "trun"]),
};

/** Bytes per entry of the tables whose entry count follows the version and flags. */
const ENTRY_BYTES: Readonly<Record<string, number>> = { stts: 8, ctts: 8, stsc: 12, stco: 4, co64: 8, stss: 4 };

function malformed(path: string, at: number, what: string): MediaImportError {
  return new MediaImportError("malformed", MP4_LABEL, `this MP4/MOV file is malformed (${path} at byte ${at}: ${what}).`);
}

interface Walk {
  bytes: Uint8Array;
  view: DataView;
  /** File position of bytes[0]. */
  fileStart: number;
  fileSize: number;
  /** Default sample sizes of the movie's tracks (trex), by track id. */
  defaults: Map<number, number>;
}

/**
 * Checks one top-level index box (moov or moof) in place and blanks what the
 * probe never reads. `defaults` carries the movie's trex sizes to its fragments.
 */
export function checkIndexBox(bytes: Uint8Array, fileStart: number, fileSize: number, defaults = new Map<number, number>()): void {
  const walk: Walk = { bytes, view: new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength), fileStart, fileSize, defaults };
  children(walk, 0, bytes.length, "", true);
}

function children(w: Walk, start: number, end: number, parent: string, top = false): void {
  let at = start;
  while (end - at >= 8) {
    let size = w.view.getUint32(at);
    const type = String.fromCharCode(w.bytes[at + 4], w.bytes[at + 5], w.bytes[at + 6], w.bytes[at + 7]);
    const path = parent ? `${parent}/${type}` : type;
    let head = 8;
    if (size === 1) {
      if (end - at < 16) throw malformed(path, w.fileStart + at, "its 64-bit size is cut off");
      size = w.view.getUint32(at + 8) * 2 ** 32 + w.view.getUint32(at + 12);
      head = 16;
    } else if (size === 0) size = end - at;
    if (size < head) throw malformed(path, w.fileStart + at, `a size of ${size} bytes cannot hold its own header`);
    if (size > end - at)
      throw malformed(path, w.fileStart + at, `it claims ${size} bytes but only ${end - at} are left in ${parent || "the box"}`);
    const container = top ? null : parent.slice(parent.lastIndexOf("/") + 1);
    if (container !== null && !KEPT[container]?.has(type)) {
      // Not read by the probe: "free", which mp4box passes over.
      w.bytes.set([0x66, 0x72, 0x65, 0x65], at + 4);
    } else if (KEPT[type]) {
      children(w, at + head, at + size, path);
    } else {
      checkTable(w, type, path, at, at + head, at + size);
    }
    at += size;
  }
}

function checkTable(w: Walk, type: string, path: string, box: number, from: number, to: number): void {
  const length = to - from;
  const u32 = (offset: number): number => (from + offset + 4 <= to ? w.view.getUint32(from + offset) : 0);
  const flags = u32(0) & 0xffffff;
  const version = w.bytes[from];
  const at = w.fileStart + box;
  const needs = (bytes: number, what: string) => {
    if (bytes > length) throw malformed(path, at, `${what} need ${bytes} bytes but the box holds ${length}`);
  };
  const fitsFile = (count: number, each: number, what: string) => {
    // Entries the box does not list still each take bytes of the file.
    if (count * Math.max(1, each) > w.fileSize) {
      throw malformed(path, at, `${count} ${what} of ${each} bytes cannot fit in a file of ${w.fileSize} bytes`);
    }
  };
  if (type in ENTRY_BYTES) {
    const count = u32(4);
    needs(8 + count * ENTRY_BYTES[type], `${count} entries`);
  } else if (type === "stsz") {
    needs(12, "the sample size and count");
    const sampleSize = u32(4);
    const count = u32(8);
    if (sampleSize === 0) needs(12 + 4 * count, `${count} sample sizes`);
    else fitsFile(count, sampleSize, "samples");
  } else if (type === "stz2") {
    needs(12, "the field size and count");
    const fieldBits = w.bytes[from + 7];
    needs(12 + Math.ceil((u32(8) * fieldBits) / 8), `${u32(8)} sample sizes`);
  } else if (type === "elst") {
    const count = u32(4);
    needs(8 + count * (version === 1 ? 20 : 12), `${count} edits`);
  } else if (type === "stsd") {
    const count = u32(4);
    needs(8 + 8 * count, `${count} sample descriptions`);
  } else if (type === "trex") {
    w.defaults.set(u32(4), u32(12));
  } else if (type === "tfhd") {
    // The fragment's own default sample size overrides the movie's.
    const track = u32(4);
    const offset = 8 + (flags & 0x1 ? 8 : 0) + (flags & 0x2 ? 4 : 0) + (flags & 0x8 ? 4 : 0);
    w.defaults.set(-1, flags & 0x10 ? u32(offset) : (w.defaults.get(track) ?? 0));
  } else if (type === "trun") {
    const count = u32(4);
    const perSample = 4 * [0x100, 0x200, 0x400, 0x800].filter((bit) => flags & bit).length;
    const head = 8 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0);
    if (perSample > 0) needs(head + count * perSample, `${count} samples`);
    else fitsFile(count, w.defaults.get(-1) ?? 0, "samples");
  }
}
