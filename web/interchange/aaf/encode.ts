// Byte encodings of AAF property values (little-endian throughout).

const TWO32 = 0x100000000;

export class ByteWriter {
  private buf: Uint8Array;
  length = 0;

  constructor(capacity = 64) {
    this.buf = new Uint8Array(capacity);
  }

  private room(n: number): number {
    const at = this.length;
    this.buf = withRoom(this.buf, at, n);
    this.length = at + n;
    return at;
  }
  u8(v: number): this {
    const at = this.room(1);
    this.buf[at] = v & 0xff;
    return this;
  }
  u16(v: number): this {
    const at = this.room(2);
    put16(this.buf, at, v);
    return this;
  }
  u32(v: number): this {
    const at = this.room(4);
    put32(this.buf, at, v);
    return this;
  }
  i32(v: number): this {
    const at = this.room(4);
    put32(this.buf, at, Math.trunc(v) | 0);
    return this;
  }
  i64(v: number): this {
    const at = this.room(8);
    put64(this.buf, at, v);
    return this;
  }
  bytes(b: Uint8Array): this {
    const at = this.room(b.length);
    this.buf.set(b, at);
    return this;
  }
  /** UTF-16LE code units and a 16-bit zero. */
  str(s: string): this {
    const at = this.room(s.length * 2 + 2);
    putUtf16(this.buf, at, s);
    return this;
  }
  done(): Uint8Array {
    return this.length === this.buf.length ? this.buf : this.buf.slice(0, this.length);
  }
}

/** `buf`, or a copy of its first `used` bytes in one at least twice as large, with room for `n` more bytes. */
export function withRoom<T extends Uint8Array>(buf: T, used: number, n: number): T | Uint8Array<ArrayBuffer> {
  if (used + n <= buf.length) return buf;
  const next = new Uint8Array(Math.max(buf.length * 2, used + n));
  next.set(buf.subarray(0, used));
  return next;
}

export function put16(b: Uint8Array, at: number, v: number): void {
  b[at] = v & 0xff;
  b[at + 1] = (v >>> 8) & 0xff;
}

export function put32(b: Uint8Array, at: number, v: number): void {
  b[at] = v & 0xff;
  b[at + 1] = (v >>> 8) & 0xff;
  b[at + 2] = (v >>> 16) & 0xff;
  b[at + 3] = (v >>> 24) & 0xff;
}

/** A signed 64-bit integer; the value is truncated, and one past 2^53 goes through BigInt (which refuses NaN). */
export function put64(b: Uint8Array, at: number, v: number): void {
  const t = Math.trunc(v);
  if (Number.isSafeInteger(t)) {
    const lo = t % TWO32;
    put32(b, at, lo);
    put32(b, at + 4, Math.floor(t / TWO32));
    return;
  }
  const x = BigInt.asUintN(64, BigInt(t));
  put32(b, at, Number(x & 0xffffffffn));
  put32(b, at + 4, Number(x >> 32n));
}

/** UTF-16LE code units and a 16-bit zero, `s.length * 2 + 2` bytes. */
export function putUtf16(b: Uint8Array, at: number, s: string): void {
  for (let i = 0; i < s.length; i++) put16(b, at + i * 2, s.charCodeAt(i));
  put16(b, at + s.length * 2, 0);
}

export const encUInt8 = (v: number) => Uint8Array.of(v & 0xff);
export const encUInt16 = (v: number) => {
  const b = new Uint8Array(2);
  put16(b, 0, v);
  return b;
};
export const encUInt32 = (v: number) => {
  const b = new Uint8Array(4);
  put32(b, 0, v);
  return b;
};
export const encInt32 = (v: number) => {
  const b = new Uint8Array(4);
  put32(b, 0, Math.trunc(v) | 0);
  return b;
};
export const encInt64 = (v: number) => {
  const b = new Uint8Array(8);
  put64(b, 0, v);
  return b;
};
export const encBoolean = (v: boolean) => encUInt8(v ? 1 : 0);
export const encString = (s: string) => {
  const b = new Uint8Array(s.length * 2 + 2);
  putUtf16(b, 0, s);
  return b;
};
export const encStringArray = (list: readonly string[]) => {
  const w = new ByteWriter();
  for (const s of list) w.str(s);
  return w.done();
};
export const encRational = (num: number, den: number) => {
  const b = new Uint8Array(8);
  put32(b, 0, Math.trunc(num) | 0);
  put32(b, 4, Math.trunc(den) | 0);
  return b;
};

const AUID_TEXT = /^[0-9a-fA-F]{32}$/;
// GUID byte layout: the first three groups little-endian.
const AUID_ORDER = [3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15];
const auidCache = new Map<string, Uint8Array>();

/**
 * AUID text (32 hex digits, hyphens ignored) in the GUID byte layout. The
 * few AUIDs a file uses recur on every object, so each is parsed once; the
 * bytes returned are shared and must not be changed.
 */
export function auidBytes(text: string): Uint8Array {
  let b = auidCache.get(text);
  if (b === undefined) {
    const hex = text.replace(/-/g, "");
    if (!AUID_TEXT.test(hex)) throw new RangeError(`bad AUID "${text}"`);
    b = new Uint8Array(16);
    for (let i = 0; i < 16; i++) b[i] = parseInt(hex.slice(AUID_ORDER[i] * 2, AUID_ORDER[i] * 2 + 2), 16);
    if (auidCache.size < 4096) auidCache.set(text, b);
  }
  return b;
}

export const encAuidArray = (list: readonly string[]) => {
  const b = new Uint8Array(list.length * 16);
  list.forEach((a, i) => b.set(auidBytes(a), i * 16));
  return b;
};

/** Date-time text to the 8-byte TimeStamp; zone and fractions are ignored. */
export function encTimeStamp(text: string): Uint8Array {
  const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})/.exec(text);
  const [y, mo, d, h, mi, s] = m ? m.slice(1).map(Number) : [0, 1, 1, 0, 0, 0];
  return new ByteWriter(8).u16(y).u8(mo).u8(d).u8(h).u8(mi).u8(s).u8(0).done();
}
