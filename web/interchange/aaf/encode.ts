// Byte encodings of AAF property values (little-endian throughout).

export class ByteWriter {
  private buf = new Uint8Array(64);
  private view = new DataView(this.buf.buffer);
  length = 0;

  private room(n: number): number {
    const at = this.length;
    if (at + n > this.buf.length) {
      const next = new Uint8Array(Math.max(this.buf.length * 2, at + n));
      next.set(this.buf.subarray(0, at));
      this.buf = next;
      this.view = new DataView(next.buffer);
    }
    this.length = at + n;
    return at;
  }
  // room() may replace the buffer, so it runs before the view is read.
  u8(v: number): this { const at = this.room(1); this.view.setUint8(at, v); return this; }
  u16(v: number): this { const at = this.room(2); this.view.setUint16(at, v, true); return this; }
  u32(v: number): this { const at = this.room(4); this.view.setUint32(at, v >>> 0, true); return this; }
  i32(v: number): this { const at = this.room(4); this.view.setInt32(at, Math.trunc(v) | 0, true); return this; }
  i64(v: number): this {
    const at = this.room(8);
    this.view.setBigInt64(at, BigInt.asIntN(64, BigInt(Math.trunc(v))), true);
    return this;
  }
  bytes(b: Uint8Array): this { const at = this.room(b.length); this.buf.set(b, at); return this; }
  /** UTF-16LE code units and a 16-bit zero. */
  str(s: string): this {
    for (let i = 0; i < s.length; i++) this.u16(s.charCodeAt(i));
    return this.u16(0);
  }
  done(): Uint8Array { return this.buf.slice(0, this.length); }
}

const build = (f: (w: ByteWriter) => void): Uint8Array => {
  const w = new ByteWriter();
  f(w);
  return w.done();
};

export const encUInt8 = (v: number) => build((w) => w.u8(v));
export const encUInt16 = (v: number) => build((w) => w.u16(v));
export const encUInt32 = (v: number) => build((w) => w.u32(v));
export const encInt32 = (v: number) => build((w) => w.i32(v));
export const encInt64 = (v: number) => build((w) => w.i64(v));
export const encBoolean = (v: boolean) => encUInt8(v ? 1 : 0);
export const encString = (s: string) => build((w) => w.str(s));
export const encStringArray = (list: readonly string[]) => build((w) => list.forEach((s) => w.str(s)));
export const encRational = (num: number, den: number) => build((w) => w.i32(num).i32(den));

/** AUID text (32 hex digits, hyphens ignored) in the GUID byte layout. */
export function auidBytes(text: string): Uint8Array {
  const hex = text.replace(/-/g, "");
  if (!/^[0-9a-fA-F]{32}$/.test(hex)) throw new RangeError(`bad AUID "${text}"`);
  const b = Uint8Array.from({ length: 16 }, (_, i) => parseInt(hex.slice(i * 2, i * 2 + 2), 16));
  return Uint8Array.from([b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6], ...b.subarray(8)]);
}

export const encAuid = auidBytes;
export const encAuidArray = (list: readonly string[]) => build((w) => list.forEach((a) => w.bytes(auidBytes(a))));

/** Date-time text to the 8-byte TimeStamp; zone and fractions are ignored. */
export function encTimeStamp(text: string): Uint8Array {
  const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})/.exec(text);
  const [y, mo, d, h, mi, s] = m ? m.slice(1).map(Number) : [0, 1, 1, 0, 0, 0];
  return build((w) => w.u16(y).u8(mo).u8(d).u8(h).u8(mi).u8(s).u8(0));
}
