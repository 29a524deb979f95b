// Test-only: a minimal Matroska writer for what ffmpeg's muxer never writes
// (laced blocks). Sizes are written as 8-byte numbers to keep it simple.

export type Lacing = "xiph" | "ebml" | "fixed";

function concat(parts: readonly Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

function idBytes(id: number): Uint8Array {
  const bytes: number[] = [];
  for (let v = id; v > 0; v = Math.floor(v / 256)) bytes.unshift(v & 0xff);
  return new Uint8Array(bytes);
}

function size8(n: number): Uint8Array {
  const out = new Uint8Array(8);
  out[0] = 0x01;
  let v = n;
  for (let i = 7; i >= 1; i--) {
    out[i] = v & 0xff;
    v = Math.floor(v / 256);
  }
  return out;
}

export function el(id: number, payload: Uint8Array | Uint8Array[]): Uint8Array {
  const body = Array.isArray(payload) ? concat(payload) : payload;
  return concat([idBytes(id), size8(body.length), body]);
}

export function uint(id: number, value: number): Uint8Array {
  const bytes: number[] = [];
  let v = value;
  do {
    bytes.unshift(v & 0xff);
    v = Math.floor(v / 256);
  } while (v > 0);
  return el(id, new Uint8Array(bytes));
}

export function float64(id: number, value: number): Uint8Array {
  const b = new Uint8Array(8);
  new DataView(b.buffer).setFloat64(0, value);
  return el(id, b);
}

export function text(id: number, value: string): Uint8Array {
  return el(id, new TextEncoder().encode(value));
}

/** A signed lace-size difference as a 2-byte EBML number. */
function signed2(diff: number): Uint8Array {
  const v = diff + (2 ** 13 - 1);
  return new Uint8Array([0x40 | (v >> 8), v & 0xff]);
}

function unsignedVint(value: number): Uint8Array {
  if (value < 127) return new Uint8Array([0x80 | value]);
  return new Uint8Array([0x40 | (value >> 8), value & 0xff]);
}

export function lacedBlock(trackNumber: number, relTime: number, frames: readonly Uint8Array[], lacing: Lacing): Uint8Array {
  const code = { xiph: 1, fixed: 2, ebml: 3 }[lacing];
  const head = [0x80 | trackNumber, (relTime >> 8) & 0xff, relTime & 0xff, 0x80 | (code << 1), frames.length - 1];
  const sizes: number[] = [];
  const lastIndex = frames.length - 1;
  if (lacing === "xiph") {
    for (let i = 0; i < lastIndex; i++) {
      let s = frames[i].length;
      while (s >= 255) {
        sizes.push(255);
        s -= 255;
      }
      sizes.push(s);
    }
  }
  const parts: Uint8Array[] = [new Uint8Array(head), new Uint8Array(sizes)];
  if (lacing === "ebml" && frames.length > 1) {
    parts.push(unsignedVint(frames[0].length));
    for (let i = 1; i < lastIndex; i++) parts.push(signed2(frames[i].length - frames[i - 1].length));
  }
  if (lacing === "fixed" && frames.some((f) => f.length !== frames[0].length)) throw new Error("fixed lacing needs equal frames");
  return el(0xa3, [...parts, ...frames]);
}

const EBML_HEADER = el(0x1a45dfa3, [
  uint(0x4286, 1),
  uint(0x42f7, 1),
  uint(0x42f2, 4),
  uint(0x42f3, 8),
  text(0x4282, "matroska"),
  uint(0x4287, 4),
  uint(0x4285, 2),
]);

/** A mono Opus file whose blocks each hold `perBlock` frames of 20 ms, laced. */
export function lacedOpusFile(frames: readonly Uint8Array[], lacing: Lacing, perBlock: number): Uint8Array {
  const opusHead = new Uint8Array([...new TextEncoder().encode("OpusHead"), 1, 1, 0x38, 0x01, 0x80, 0xbb, 0x00, 0x00, 0, 0, 0]);
  const blocks: Uint8Array[] = [];
  for (let i = 0; i < frames.length; i += perBlock) {
    blocks.push(lacedBlock(1, i * 20, frames.slice(i, i + perBlock), lacing));
  }
  const segment = el(0x18538067, [
    el(0x1549a966, [uint(0x2ad7b1, 1_000_000), float64(0x4489, frames.length * 20), text(0x4d80, "t"), text(0x5741, "t")]),
    el(0x1654ae6b, [
      el(0xae, [
        uint(0xd7, 1),
        uint(0x73c5, 1),
        uint(0x83, 2),
        text(0x86, "A_OPUS"),
        el(0x63a2, opusHead),
        uint(0x23e383, 20_000_000),
        el(0xe1, [float64(0xb5, 48000), uint(0x9f, 1)]),
      ]),
    ]),
    el(0x1f43b675, [uint(0xe7, 0), ...blocks]),
  ]);
  return concat([EBML_HEADER, segment]);
}
