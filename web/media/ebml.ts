// EBML, Matroska's binary element format: a buffered reader over a source and its variable-size numbers.
import type { ByteSource } from "./byteSource";
import { MATROSKA_LABEL, MediaImportError } from "./mediaImportError";

export const CHUNK_SIZE = 262144;

/** Read-ahead buffer over a source, so nearby element headers cost one range read. */
export class ChunkedReader {
  private buffer = new Uint8Array(0);
  private bufferStart = 0;
  /** Range reads issued so far, for tests and benchmarks. */
  reads = 0;
  bytesRead = 0;

  constructor(
    readonly source: ByteSource,
    readonly chunkSize = CHUNK_SIZE,
  ) {}

  get size(): number {
    return this.source.size;
  }

  /** A view of the bytes offset..min(offset + length, size); empty when nothing is there. */
  async read(offset: number, length: number): Promise<Uint8Array> {
    const end = Math.min(offset + length, this.source.size);
    if (end <= offset || offset < 0) return new Uint8Array(0);
    const bufEnd = this.bufferStart + this.buffer.length;
    if (offset < this.bufferStart || end > bufEnd) {
      const fillEnd = Math.min(Math.max(end, offset + this.chunkSize), this.source.size);
      // A refill replaces the buffer, so views handed out earlier stay valid.
      this.buffer = new Uint8Array(await this.source.slice(offset, fillEnd).arrayBuffer());
      this.bufferStart = offset;
      this.reads++;
      this.bytesRead += this.buffer.length;
      if (this.buffer.length < fillEnd - offset) {
        // A short read: hand out what is there.
        const have = Math.max(0, Math.min(end, offset + this.buffer.length) - offset);
        return this.buffer.subarray(0, have);
      }
    }
    return this.buffer.subarray(offset - this.bufferStart, end - this.bufferStart);
  }
}

/** Length of a variable-size number from its first byte (0 when the byte is 0). */
function vintLength(first: number): number {
  if (first === 0) return 0;
  let len = 1;
  for (let mask = 0x80; (first & mask) === 0; mask >>= 1) len++;
  return len;
}

export function readEbmlId(bytes: Uint8Array, at: number): { id: number; length: number } | null {
  if (at >= bytes.length) return null;
  const len = vintLength(bytes[at]);
  if (len === 0 || len > 4 || at + len > bytes.length) return null;
  let id = 0;
  for (let i = 0; i < len; i++) id = id * 256 + bytes[at + i];
  return { id, length: len };
}

/** A size-style number: the marker bit is cleared; all value bits set means "unknown". */
export function readEbmlSize(bytes: Uint8Array, at: number, maxLength = 8): { value: number; length: number; unknown: boolean } | null {
  if (at >= bytes.length) return null;
  const len = vintLength(bytes[at]);
  if (len === 0 || len > maxLength || at + len > bytes.length) return null;
  const valueMask = 0xff >> len;
  let value = bytes[at] & valueMask;
  let allOnes = value === valueMask;
  for (let i = 1; i < len; i++) {
    const b = bytes[at + i];
    value = value * 256 + b;
    if (b !== 0xff) allOnes = false;
  }
  return { value, length: len, unknown: allOnes };
}

export interface ElementHeader {
  id: number;
  payloadStart: number;
  payloadSize: number;
  end: number;
}

interface RawHeader {
  id: number;
  payloadStart: number;
  /** null when the size is unknown. */
  size: number | null;
}

export const ID = {
  EBML: 0x1a45dfa3,
  Segment: 0x18538067,
  Info: 0x1549a966,
  TimecodeScale: 0x2ad7b1,
  Duration: 0x4489,
  Tracks: 0x1654ae6b,
  TrackEntry: 0xae,
  TrackNumber: 0xd7,
  TrackType: 0x83,
  CodecID: 0x86,
  CodecPrivate: 0x63a2,
  DefaultDuration: 0x23e383,
  Video: 0xe0,
  Audio: 0xe1,
  PixelWidth: 0xb0,
  PixelHeight: 0xba,
  DisplayWidth: 0x54b0,
  DisplayHeight: 0x54ba,
  DisplayUnit: 0x54b2,
  SamplingFrequency: 0xb5,
  Channels: 0x9f,
  Cluster: 0x1f43b675,
  Timecode: 0xe7,
  SimpleBlock: 0xa3,
  BlockGroup: 0xa0,
  Block: 0xa1,
  ReferenceBlock: 0xfb,
  Cues: 0x1c53bb6b,
  Tags: 0x1254c367,
  Attachments: 0x1941a469,
  Chapters: 0x1043a770,
  SeekHead: 0x114d9b74,
} as const;

/** Level-1 elements that end a Cluster of unknown size. */
const CLUSTER_ENDERS: ReadonlySet<number> = new Set([
  ID.Cluster,
  ID.Info,
  ID.Tracks,
  ID.Cues,
  ID.Tags,
  ID.Attachments,
  ID.Chapters,
  ID.SeekHead,
]);

async function readRawHeader(reader: ChunkedReader, position: number, parentEnd: number): Promise<RawHeader | null> {
  if (parentEnd - position < 2) return null;
  const bytes = await reader.read(position, Math.min(12, parentEnd - position));
  const id = readEbmlId(bytes, 0);
  if (!id) return null;
  const size = readEbmlSize(bytes, id.length);
  if (!size) return null;
  return {
    id: id.id,
    payloadStart: position + id.length + size.length,
    size: size.unknown ? null : size.value,
  };
}

/** Elements that hold other elements: only they may leave their size unknown. */
const MASTERS: ReadonlySet<number> = new Set([
  ID.EBML,
  ID.Segment,
  ID.Info,
  ID.Tracks,
  ID.TrackEntry,
  ID.Video,
  ID.Audio,
  ID.Cluster,
  ID.BlockGroup,
  ID.Cues,
  ID.Tags,
  ID.Attachments,
  ID.Chapters,
  ID.SeekHead,
]);

const NAMES: ReadonlyMap<number, string> = new Map(Object.entries(ID).map(([name, id]) => [id, name]));

/** An element's name for messages: its Matroska name, or its id in hexadecimal. */
export function elementName(id: number): string {
  return NAMES.get(id) ?? `element ${id.toString(16).toUpperCase()}`;
}

export function malformedElement(id: number, position: number, what: string): MediaImportError {
  return new MediaImportError(
    "malformed",
    MATROSKA_LABEL,
    `this Matroska/WebM file is malformed (${elementName(id)} at byte ${position} ${what}).`,
  );
}

/**
 * The element at `position` inside a parent that ends at `parentEnd`. A size
 * past the parent, or an unknown size on an element that holds a value, is
 * malformed; `inFile` says that the parent is the file itself, whose end a
 * cut-off Segment may pass.
 */
export async function readElement(
  reader: ChunkedReader,
  position: number,
  parentEnd: number,
  inFile = false,
): Promise<ElementHeader | null> {
  const raw = await readRawHeader(reader, position, parentEnd);
  if (!raw) return null;
  let payloadSize: number;
  if (raw.size !== null) {
    payloadSize = raw.size;
    const end = raw.payloadStart + payloadSize;
    if (end > parentEnd && !inFile)
      throw malformedElement(raw.id, position, `claims ${payloadSize} bytes, past the end of its parent at byte ${parentEnd}`);
  } else if (!MASTERS.has(raw.id)) {
    throw malformedElement(raw.id, position, "has an unknown size, which only elements that hold others may have");
  } else if (raw.id === ID.Cluster) payloadSize = (await findClusterEnd(reader, raw.payloadStart, parentEnd)) - raw.payloadStart;
  else payloadSize = Math.max(0, parentEnd - raw.payloadStart);
  return { id: raw.id, payloadStart: raw.payloadStart, payloadSize, end: raw.payloadStart + payloadSize };
}

/** Where a Cluster of unknown size ends: at the next level-1 element, or the parent's end. */
export async function findClusterEnd(reader: ChunkedReader, start: number, parentEnd: number): Promise<number> {
  let pos = start;
  while (pos < parentEnd) {
    const child = await readRawHeader(reader, pos, parentEnd);
    if (!child) return parentEnd;
    if (CLUSTER_ENDERS.has(child.id)) return pos;
    if (child.size === null) return parentEnd;
    pos = child.payloadStart + child.size;
  }
  return parentEnd;
}

/** The widest unsigned integer or float an element may hold. */
export const MAX_NUMBER_BYTES = 8;

export function readUint(bytes: Uint8Array): number {
  let v = 0;
  for (const b of bytes) v = v * 256 + b;
  return v;
}

export function readFloat(bytes: Uint8Array): number {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length === 4) return view.getFloat32(0);
  if (bytes.length === 8) return view.getFloat64(0);
  return readUint(bytes);
}

export function readText(bytes: Uint8Array): string {
  return new TextDecoder().decode(bytes).replace(/\0+$/, "");
}
